// SPDX-License-Identifier: MIT
// A topic text read from a file or standard input, and the positions the
// commands take.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tagweft_tool {

// The longest text whose every position, up to the terminator's, fits in the
// library's 16-bit signed integers.
inline constexpr int kLongestText = 32766;

// The operand that names standard input.
inline constexpr std::string_view kStandardInput = "-";

// A problem with the input or the command line. The message is one line,
// without the program's or the command's name, with every file name and
// operand in it already escaped; the command ends with exit status 2.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Place {
    int line;   // from 1, counted at each line feed
    int column; // from 1, in bytes within the line
};

// The bytes of a file, or of standard input for "-", read as raw bytes.
// Throws Failure when it cannot be read or holds more than `limit` bytes;
// `too_long` says why that is too many. The message gives the file's size.
std::string read_input(const std::string &operand, std::size_t limit, std::string_view too_long);

// The bytes of a file of any length ("-": standard input).
std::string read_all(const std::string &operand);

// Throws Failure, with its place, when the bytes hold a NUL byte.
void refuse_nul(const std::string &name, const std::string &bytes);

// "NAME: N bytes, longer than the 32766 that the library's positions can
// address": why a text that long cannot be asked about.
std::string too_long_for_positions(const std::string &name, std::size_t size);

// An operand as messages show it: escaped as 'show' escapes text, so that no
// control byte reaches the terminal; standard input as "(standard input)".
std::string display_name(std::string_view operand);

class Topic {
public:
    // Reads the file as raw bytes ("-": standard input). Throws Failure when
    // it cannot be read, holds a NUL byte or is longer than kLongestText.
    static Topic load(const std::string &operand);
    // The bytes as a topic named by `operand`; throws Failure as load does.
    static Topic of(const std::string &operand, const std::string &bytes);

    // The operand as given, and as messages show it.
    const std::string &operand() const { return operand_; }
    const std::string &name() const { return name_; }
    // The text with its terminator, as the library takes it.
    const unsigned char *text() const { return bytes_.data(); }
    std::int16_t length() const { return static_cast<std::int16_t>(bytes_.size() - 1); }
    // The byte at a 1-based position from 1 to length() + 1 (the terminator).
    unsigned char at(int position) const { return bytes_[static_cast<std::size_t>(position - 1)]; }
    // The bytes at positions `from` to `to` - 1; empty when `to` <= `from`.
    std::string slice(int from, int to) const;
    // The whole text, without its terminator.
    std::string bytes() const { return slice(1, length() + 1); }

    Place place(int position) const { return place_in(bytes_.data(), position); }

private:
    static Place place_in(const unsigned char *bytes, int position);

    std::string operand_;
    std::string name_;
    std::vector<unsigned char> bytes_; // the text and its terminator
};

// A position operand as written on the command line: a byte position, or
// LINE:COLUMN as 'check' prints places.
struct PositionArg {
    std::string_view what; // its name in the usage line, e.g. "POSITION"
    std::string_view text;
    long long value; // the position, or the column after a line; saturated
                     // far beyond every text when too long to hold
    long long line = 0; // 0 for a byte position
};

// Throws Failure, naming the operand, when `text` is neither a decimal
// number nor LINE:COLUMN.
PositionArg parse_position(std::string_view what, std::string_view text);

// The operand as a position in the topic: 1 to length + 1. Throws Failure
// when it lies outside. A LINE:COLUMN names the byte at that column of that
// line; the column after a line's last byte names its line feed, or the end
// of the text on the last line.
std::int16_t position_in(const Topic &topic, const PositionArg &arg);

// "line L, column C" of a position.
std::string describe_place(const Topic &topic, int position);

// "position P (line L, column C)".
std::string describe_position(const Topic &topic, int position);

class Json;

// The position's place written as JSON ({"position": P, "line": L,
// "column": C}), or null when there is no position.
void json_place(Json &json, const Topic &topic, std::optional<int> position);

} // namespace tagweft_tool
