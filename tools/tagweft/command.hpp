// SPDX-License-Identifier: MIT
// The subcommands: what each takes, its help, and the function that runs it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"

namespace tagweft_tool {

enum class ColorWhen { automatic, always, never };
enum class Format { text, json };
enum class Encoding { bytes, utf8, latin1 };

// The options a command may accept, as bits of Command::options.
enum Option : unsigned {
    kColor = 1,  // --color[=WHEN]
    kFormat = 2, // --format=text|json
    kQuiet = 4,  // -q, --quiet
    kStrict = 8, // --strict
    kRaw = 16,   // --raw
    kFolders = 32,  // folders as operands, --include=PATTERN, --exclude=PATTERN
    kDryRun = 64,   // -n, --dry-run
    kEncoding = 128, // --encoding=utf-8|latin-1
};

// A subcommand's operands and options, as parsed from the command line.
struct Invocation {
    std::string_view command;
    std::vector<std::string> operands;
    ColorWhen color = ColorWhen::automatic;
    Format format = Format::text;
    bool quiet = false;
    bool strict = false;
    bool raw = false;
    bool dry_run = false;
    Encoding encoding = Encoding::bytes;
    std::vector<std::string> include; // --include patterns, in order
    std::vector<std::string> exclude;
};

struct Command {
    std::string_view name;
    std::string_view operands; // as the usage line shows them
    std::string_view summary;  // one line for the overview
    std::string_view help;     // the rest of the command's --help
    unsigned options;          // the Option bits it accepts
    // Operand counts; a command whose first operand is a FILE reads standard
    // input when it is left out, so min_operands counts without it.
    int min_operands;
    int max_operands; // -1: no limit
    // Runs the command; returns its exit status. Throws Failure on bad input.
    int (*run)(const Invocation &);
};

extern const Command show_command;
extern const Command check_command;
extern const Command strip_command;
extern const Command pack_command;
extern const Command at_command;
extern const Command widen_command;
extern const Command fix_command;

// Whether standard error is a terminal, for progress lines.
bool stderr_is_terminal();

// Whether output to standard output is coloured: always, never, or (auto)
// when it is a terminal and neither NO_COLOR is set nor TERM is "dumb".
bool use_color(ColorWhen when);

// Writes text to standard output, with the platform's line ends.
void write_out(std::string_view text);
// Writes raw bytes to standard output, exactly as they are.
void write_raw(std::string_view bytes);

// Prints a failure on standard error as every error is printed:
// "tagweft: COMMAND: MESSAGE", or "tagweft: MESSAGE" outside a command.
void report_failure(std::string_view command, const std::string &message);

// The header that 'show' and 'at' print before each file's output when
// they are given several, as head does: "==> FILE <==", and a blank line
// between files.
std::string file_header(const std::string &name, bool first);

class Json;

// Runs `each` on every file operand in turn, a folder's files in its place
// when the command takes folders. A file that fails is reported in its
// place among the others' output (and, with `json`, as an entry
// {"file": ..., "failure": ...} of the array being written), and the other
// files still run. Returns the highest exit status: `each`'s, or 2 after a
// failure.
int each_file(const Invocation &inv, std::span<const std::string> files, Json *json,
              const std::function<int(const std::string &file)> &each);

// The files the operands name, folders expanded as the command's
// --include and --exclude say.
std::vector<Source> sources_of(const Invocation &inv, std::span<const std::string> files);

} // namespace tagweft_tool
