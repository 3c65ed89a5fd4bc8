// SPDX-License-Identifier: MIT
#include "topic.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <algorithm>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "json.hpp"
#include "render.hpp"

namespace tagweft_tool {

namespace {

// Lets read_input hold stdin and a file it opened in the same unique_ptr: stdin is not its own to
// close, so it is left open.
struct FileCloser {
    void operator()(std::FILE *f) const
    {
        if (f != stdin)
            std::fclose(f);
    }
};

} // namespace

// The escaping keeps control bytes in a file name from reaching the terminal through a message or
// header.
std::string display_name(std::string_view operand)
{
    return operand == kStandardInput ? "(standard input)" : escape_bytes(operand);
}

// Reads to the end before the limit is tested, so the message can give the real size. The limit is
// inclusive: exactly that many bytes still pass.
std::string read_input(const std::string &operand, std::size_t limit, std::string_view too_long)
{
    const std::string name = display_name(operand);
    std::unique_ptr<std::FILE, FileCloser> file;
    if (operand == kStandardInput) {
#ifdef _WIN32
        // Raw bytes: no CR LF folded into LF, no byte 26 ending the input.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file.reset(stdin);
    } else {
        file.reset(std::fopen(operand.c_str(), "rb"));
    }
    if (!file)
        throw Failure(name + ": cannot open: " + std::strerror(errno));

    std::string bytes;
    char buffer[16384];
    for (;;) {
        // A short read, as from a pipe, does not mean the end of the input. The loop goes on until
        // nothing comes, and ferror then tells a failed read from the end.
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (std::ferror(file.get()))
        throw Failure(name + ": cannot read: " + std::strerror(errno));
    if (bytes.size() > limit)
        throw Failure(name + ": " + std::to_string(bytes.size()) + " bytes, longer than " + std::to_string(limit) +
                      ", " + std::string(too_long));
    return bytes;
}

// npos is the largest std::size_t, so the limit test cannot fail and its message is not needed.
std::string read_all(const std::string &operand) { return read_input(operand, std::string::npos, ""); }

std::string too_long_for_positions(const std::string &name, std::size_t size)
{
    return name + ": " + std::to_string(size) + " bytes, longer than " + std::to_string(kLongestText) +
           ", more than the library's positions can address";
}

Topic Topic::load(const std::string &operand) { return of(operand, read_all(operand)); }

Topic Topic::of(const std::string &operand, const std::string &bytes)
{
    Topic topic;
    topic.operand_ = operand;
    topic.name_ = display_name(operand);
    if (bytes.size() > static_cast<std::size_t>(kLongestText))
        throw Failure(too_long_for_positions(topic.name_, bytes.size()));
    refuse_nul(topic.name_, bytes);
    topic.bytes_.assign(bytes.begin(), bytes.end());
    // With the terminator a text of 32766 bytes takes 32767, so even the terminator's position
    // fits in a std::int16_t.
    topic.bytes_.push_back(0);
    return topic;
}

void refuse_nul(const std::string &name, const std::string &bytes)
{
    const void *nul = std::memchr(bytes.data(), 0, bytes.size());
    if (!nul)
        return;
    std::size_t before = static_cast<std::size_t>(static_cast<const char *>(nul) - bytes.data());
    std::size_t line_start = bytes.rfind('\n', before);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before), '\n'));
    std::size_t column = line_start == std::string::npos ? before + 1 : before - line_start;
    throw Failure(name + ": NUL byte at position " + std::to_string(before + 1) + " (line " + std::to_string(line) +
                  ", column " + std::to_string(column) + "); topic text cannot hold one");
}

// Takes 1-based positions, with `to` left out: slice(2, 4) of "abcd" is "bc". An empty or reversed
// range gives an empty string, but the ends are not checked against the text, so the caller has to
// keep them inside it.
std::string Topic::slice(int from, int to) const
{
    if (to <= from)
        return {};
    return std::string(reinterpret_cast<const char *>(text()) + (from - 1), static_cast<std::size_t>(to - from));
}

// Reads just the bytes before `position`, so the position itself may be the terminator's. A line
// feed counts on the line it ends.
Place Topic::place_in(const unsigned char *bytes, int position)
{
    Place p{1, 1};
    for (int i = 0; i < position - 1; ++i) {
        if (bytes[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

namespace {

// A decimal number with an optional sign, saturated far beyond every text;
// none when `text` is not one.
std::optional<long long> number_in(std::string_view text, bool signed_ok)
{
    std::string_view digits = text;
    if (signed_ok && !digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    long long value = 0;
    // from_chars takes no leading '+', so it gets the digits without the sign, which is applied
    // below. The digits are already checked, which leaves overflow as the one possible error.
    auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)rest;
    if (error == std::errc::result_out_of_range)
        value = 1LL << 62; // reported as out of range
    return text.front() == '-' ? -value : value;
}

} // namespace

// A colon decides the form, and then both halves must be plain digits: "3:-1" is refused here,
// while "-1" parses and is left for position_in to reject as out of range.
PositionArg parse_position(std::string_view what, std::string_view arg)
{
    if (std::size_t colon = arg.find(':'); colon != std::string_view::npos) {
        std::optional<long long> line = number_in(arg.substr(0, colon), false);
        std::optional<long long> column = number_in(arg.substr(colon + 1), false);
        if (line && column)
            return {what, arg, *column, std::max(*line, 0LL)};
    } else if (std::optional<long long> value = number_in(arg, true)) {
        return {what, arg, *value};
    }
    throw Failure(std::string(what) + " '" + escape_bytes(arg) + "' is neither a position nor LINE:COLUMN");
}

std::int16_t position_in(const Topic &topic, const PositionArg &arg)
{
    // One past the last byte is allowed, so an empty text still has position 1.
    long long last = topic.length() + 1;
    std::string named = topic.name() + ": " + std::string(arg.what) + " " + escape_bytes(arg.text);
    if (arg.line == 0) {
        if (arg.value < 1 || arg.value > last)
            throw Failure(named + " is out of range: positions in this text run from 1 to " + std::to_string(last));
        return static_cast<std::int16_t>(arg.value);
    }
    // The line's first position, and the position of the line feed that
    // ends it (or of the terminator).
    long long line = 1;
    int first = 1;
    // Stops once the wanted line begins. If the text runs out first, `line` has become its number
    // of lines, which the message reports.
    for (int position = 1; position <= topic.length() && line < arg.line; ++position) {
        if (topic.at(position) == '\n') {
            ++line;
            first = position + 1;
        }
    }
    if (line < arg.line || arg.line < 1)
        throw Failure(named + " is out of range: this text has " + std::to_string(line) +
                      (line == 1 ? " line" : " lines"));
    int end = first;
    while (end <= topic.length() && topic.at(end) != '\n')
        ++end;
    long long columns = end - first + 1;
    if (arg.value < 1 || arg.value > columns)
        throw Failure(named + " is out of range: columns on line " + std::to_string(arg.line) + " run from 1 to " +
                      std::to_string(columns));
    return static_cast<std::int16_t>(first + arg.value - 1);
}

std::string describe_place(const Topic &topic, int position)
{
    Place p = topic.place(position);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

std::string describe_position(const Topic &topic, int position)
{
    return "position " + std::to_string(position) + " (" + describe_place(topic, position) + ")";
}

// An absent position is written as a JSON null, so a key written before the call still gets its
// value.
void json_place(Json &json, const Topic &topic, std::optional<int> position)
{
    if (!position)
        return void(json.null());
    Place p = topic.place(*position);
    json.place(*position, p.line, p.column);
}

} // namespace tagweft_tool
