// SPDX-License-Identifier: MIT
// tagweft: a command-line tool for people who debug topic text, built on the
// library's public interface.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include <tagweft.h>

#include "command.hpp"
#include "files.hpp"
#include "json.hpp"
#include "render.hpp"
#include "topic.hpp"

#ifndef TAGWEFT_TOOL_VERSION
#error "TAGWEFT_TOOL_VERSION must name the tool's version"
#endif

namespace tagweft_tool {

namespace {

// Runs the command line: main() hands the arguments after the program name to run(), which answers
// help and version requests itself or looks a command up in this table, lets parse() fill an
// Invocation and calls the command's own function. Errors travel as Failure exceptions;
// each_file() catches them per file so that the remaining files are still handled, and main()
// turns those that reach it into a message and status 2. The table also drives the command list in
// the general help, in the order given here.
const Command *const kCommands[] = {&show_command, &check_command, &fix_command, &strip_command,
                                    &pack_command, &at_command,    &widen_command};

// The # operator does not expand its argument, so a second macro is needed: TAGWEFT_NUMBER_TEXT
// expands the version macro to its number first, and TAGWEFT_TEXT then quotes that number rather
// than the macro's name.
#define TAGWEFT_TEXT(x) #x
#define TAGWEFT_NUMBER_TEXT(x) TAGWEFT_TEXT(x)

// Adjacent literals are joined at compile time, which requires TAGWEFT_TOOL_VERSION to be a quoted
// string, while the library's version parts are quoted here.
constexpr std::string_view kVersion =
    "tagweft " TAGWEFT_TOOL_VERSION "\n"
    "built against the tagweft library " TAGWEFT_NUMBER_TEXT(TAGWEFT_VERSION_MAJOR) "." TAGWEFT_NUMBER_TEXT(
        TAGWEFT_VERSION_MINOR) "." TAGWEFT_NUMBER_TEXT(TAGWEFT_VERSION_PATCH) "\n";

// A raw string, so that backslashes such as those in \xHH are printed as they stand. The text must
// not contain a closing parenthesis directly followed by a double quote, as that would end the
// literal.
constexpr std::string_view kNotation = R"(The tag notation: what 'tagweft show' prints and 'tagweft pack' reads.

Text stands for itself, byte for byte, except for these:

  {1:jump>  {2:popup>  {3:font>  {4:bitmap1>  {5:bitmap2>  {6:bitmap3>
  {7:indent>  <28:end font}  <29:end indent}  <31:end link|bitmap}
                the markers 1 to 7, 28, 29 and 31, each written exactly so
  a line break  a carriage return and line feed (CR LF), the line break of
                topic text; the notation's own line ends may be LF or CR LF
  \n            a line feed on its own; a line break right after it is
                layout and stands for nothing
  \r            a carriage return on its own
  \t            a tab
  \\ \{ \}      a backslash, an opening and a closing brace
  \xHH          the byte of hex value HH (not 00), e.g. \x1e or \xe9

An unescaped '{' always begins a start tag and an unescaped '}' always ends an
end tag; a '<' that begins no end tag is text. The line break that ends the
notation's last line is layout, so a text that ends with CR LF ends with an
empty line. Colour sequences (ESC [ ... m), which 'show --color' adds, are
passed over, as is a UTF-8 byte order mark at the start. 'show' escapes every
other byte below 32 or above 126 as \xHH; 'pack' also takes such bytes
written raw.

For every text, 'tagweft show --color=never' then 'tagweft pack' gives back
the same bytes.
)";

// Printed unchanged by 'tagweft help json'. It describes output that is produced elsewhere,
// each_file() writing the "failure" objects, so a change to a member's name or values has to be
// made here as well.
constexpr std::string_view kJsonSchema = R"(The JSON that --format=json writes ('check', 'at', 'widen' and 'show').

Each command writes one JSON object on one line. The output is plain ASCII:
every string of text or file name holds one code point per byte, of the
byte's value (0 to 255, as in Latin-1), so bytes above 127 appear as \u0080
to \u00ff and control bytes as \u0001 and so on; taking each code point of a
decoded string as a byte gives the bytes back. File names are the operands
as given (- for standard input), or for a folder's files the folder's
operand, a '/' and the path below it. A PLACE is
{"position": P, "line": L, "column": C}, all 1-based. Members are only ever
added, never renamed or removed.

A file that cannot be read is reported on standard error and, for the
commands that take several files, appears in "files" as
{"file": F, "failure": MESSAGE}; 'widen' then writes no JSON. With -q,
'check' writes none either.

check:
  {"command": "check",
   "files": [{"file": F,
              "findings": [{"severity": "error" | "warning",
                            "kind": "unclosed" | "closes_nothing"
                                  | "line_break_in_link"
                                  | "line_feed_alone"
                                  | "carriage_return_alone",
                            "marker": CODE | null, "count": N,
                            "place": PLACE, "message": TEXT}],
              "errors": N, "warnings": N}],
   "errors": N, "warnings": N, "status": EXIT_STATUS}
  "count" is the number of line ends of the kind in the file (1 for
  markers).

at:
  {"command": "at",
   "files": [{"file": F, "place": PLACE,
              "constructs": [{"kind": "jump" | "popup" | "bitmap" | "font"
                                    | "indent",
                              "construct": TEXT, "text": BYTES,
                              "font_number": N,
                              "start_marker": CODE, "start": PLACE,
                              "end_marker": 28 | 29 | 31,
                              "end_found": "found" | "line break"
                                         | "end of text",
                              "end": PLACE | null,
                              "line_break": PLACE | null}]}]}
  "constructs" are every construct enclosing the place, outermost first.
  "construct" says what it is ("a jump link"); "text" is its text, the
  bytes after its start marker up to its end marker (or the line break or
  end of text where the search ended). "font_number" is there for font
  changes only: the font change's number in the text, as GetMarkers gives
  it. "end" is the end marker's place when found; "line_break" the place
  of the line break that ended a link's search.

widen:
  {"command": "widen", "file": F, "kind": KIND,
   "selection": {"start": PLACE, "end": PLACE},
   "result": CODE, "library": {"start": N, "end": N},
   "widened": true | false,
   "refusal": null | {"reason": TEXT, "place": PLACE | null},
   "first": PLACE | null, "last": PLACE | null, "text": BYTES | null,
   "takes_in": [{"marker": CODE, "place": PLACE}],
   "odd_line_ends": true | false, "left_out": PLACE | null}
  "result" and "library" are the validator's result and the 0-based
  working values it left; "first" and "last" are the widened selection's
  first and last byte (null when it is empty or refused); "takes_in" lists
  the markers inside it; "odd_line_ends" says that the text has line ends
  other than CR LF; "left_out" is the byte the validator left out before a
  line feed without a carriage return.

show:
  {"command": "show",
   "files": [{"file": F, "length": N, "text": BYTES, "notation": TEXT,
              "markers": [{"marker": CODE, "opens": true | false,
                           "tag": TEXT, "place": PLACE}]}]}
  "notation" is what 'show --color=never' prints for the file.
)";

// A linear search for an exact, case-sensitive match; abbreviations are not accepted. Callers must
// handle the null result, which run() uses to go on to the help topics or to report an unknown
// command.
const Command *command_named(std::string_view name)
{
    for (const Command *c : kCommands)
        if (c->name == name)
            return c;
    return nullptr;
}

std::string overview()
{
    std::string text = R"(usage: tagweft COMMAND [OPTION...] OPERAND...
       tagweft --help | --version
       tagweft help [COMMAND | notation | json]

Shows what the markers in topic text do: files of raw bytes, as a host keeps
them, in which single control bytes open and close links (1 jump, 2 pop-up),
bitmap references (4, 5, 6), all closed by 31, font changes (3, closed by 28)
and indented passages (7, closed by 29).

Commands:
)";
    for (const Command *c : kCommands) {
        std::string head = "  " + std::string(c->name) + " " + std::string(c->operands);
        // Pads the summary column to start at 31 characters, but keeps at least two spaces after
        // longer heads: a head of 20 characters is padded to 31, one of 35 to 37.
        head.resize(std::max<std::size_t>(head.size() + 2, 31), ' ');
        text += head + std::string(c->summary) + '\n';
    }
    // The literal starts with a line break, which leaves an empty line between the command list
    // and this text.
    text += R"(
A FILE of - is standard input, as is a FILE left out. 'show', 'check',
'fix' and 'strip' also take folders: every topic file below (*.topic unless
--include says otherwise). A position is a byte position counted from 1 (the
text's length + 1 names its end) or LINE:COLUMN as 'check' prints places.
The library's positions address texts of at most 32766 bytes; 'show' and
'strip' read any length. A text holds no NUL byte.

Run 'tagweft COMMAND --help' for a command's options and output, 'tagweft
help notation' for the notation of show and pack, and 'tagweft help json'
for the JSON that --format=json writes. Exit status: 0 on success, 1 when
'check' finds an error or 'widen' is refused, 2 on bad input or a usage
error.

Options:
  -h, --help    show this help
  --version     show the tool's version and the library version it was
                built against
)";
    return text;
}

// Builds the line from the same option bits that parse() tests, so the usage shows what the
// command accepts. A new option needs its bit handled in both places.
std::string usage_line(const Command &c)
{
    std::string usage = "usage: tagweft " + std::string(c.name) + " ";
    if (c.options & kQuiet)
        usage += "[-q] ";
    if (c.options & kStrict)
        usage += "[--strict] ";
    if (c.options & kDryRun)
        usage += "[--dry-run] ";
    if (c.options & kRaw)
        usage += "[--raw] ";
    if (c.options & kEncoding)
        usage += "[--encoding=ENCODING] ";
    if (c.options & kColor)
        usage += "[--color=WHEN] ";
    if (c.options & kFormat)
        usage += "[--format=FORMAT] ";
    // One bit covers both patterns, and the dots say that each may be repeated, since parse()
    // collects them in lists.
    if (c.options & kFolders)
        usage += "[--include=PATTERN]... [--exclude=PATTERN]... ";
    return usage + std::string(c.operands);
}

std::string command_help(const Command &c) { return usage_line(c) + "\n\n" + std::string(c.help); }

// The value of option `name` in `arg`: after '=' in the same argument, or
// the next argument (taken from `args` at `i`); none when `arg` is another
// option.
std::optional<std::string_view> option_value(std::string_view name, std::span<char *const> args, std::size_t &i,
                                             const std::string &see)
{
    std::string_view arg = args[i];
    if (!arg.starts_with(name))
        return std::nullopt;
    std::string_view rest = arg.substr(name.size());
    if (rest.starts_with("="))
        return rest.substr(1);
    // Something other than '=' follows the name, as in --formatted for --format, so this is a
    // different option and the caller goes on to its next test.
    if (!rest.empty())
        return std::nullopt;
    if (i + 1 >= args.size())
        throw Failure(std::string(name) + " takes a value" + see);
    // Advancing the caller's index consumes the value, so that parse() does not see it again as an
    // operand. The value is taken whatever it looks like, even when it starts with '-'.
    return std::string_view(args[++i]);
}

// Parses the command's options and operands; "--" ends the options, and an
// argument such as "-3" is an operand (a position out of range), not an
// option, as is "-" (standard input). Returns false when --help was asked
// for.
bool parse(const Command &c, std::span<char *const> args, Invocation &inv)
{
    // Appended to each message thrown from here on, so that a usage error points to this command's
    // help.
    std::string see = " (see 'tagweft " + std::string(c.name) + " --help')";
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" fails the length test and "-3" the digit test, so both are operands. After
        // "--" everything is, including a file name such as "-q".
        bool option = !options_done && arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        std::optional<std::string_view> value;
        if (!option) {
            inv.operands.emplace_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so neither later arguments nor the number of operands are checked;
            // an error in an earlier argument has already been thrown.
            return false;
        } else if ((c.options & kColor) && (arg == "--color" || arg == "--colour" || arg.starts_with("--color=") ||
                                            arg.starts_with("--colour="))) {
            // The bare option means always; a value is only ever after '=',
            // so that a FILE that follows is not taken for one.
            std::size_t equals = arg.find('=');
            // Both spellings share this code because the value is found by its '=' and not by the
            // length of the name. "--color=" gives an empty value, which is refused below.
            std::string_view when = equals == std::string_view::npos ? "always" : arg.substr(equals + 1);
            if (when == "auto")
                inv.color = ColorWhen::automatic;
            else if (when == "always")
                inv.color = ColorWhen::always;
            else if (when == "never")
                inv.color = ColorWhen::never;
            else
                throw Failure("--color takes auto, always or never, not '" + escape_bytes(when) + "'" + see);
        } else if ((c.options & kFormat) && (value = option_value("--format", args, i, see))) {
            if (*value == "text")
                inv.format = Format::text;
            else if (*value == "json")
                inv.format = Format::json;
            else
                throw Failure("--format takes text or json, not '" + escape_bytes(*value) + "'" + see);
        } else if ((c.options & kEncoding) && (value = option_value("--encoding", args, i, see))) {
            if (*value == "utf-8" || *value == "utf8" || *value == "UTF-8")
                inv.encoding = Encoding::utf8;
            else if (*value == "latin-1" || *value == "latin1" || *value == "bytes")
                inv.encoding = Encoding::latin1;
            else
                throw Failure("--encoding takes utf-8 or latin-1, not '" + escape_bytes(*value) + "'" + see);
        } else if ((c.options & kFolders) && (value = option_value("--include", args, i, see))) {
            // Patterns add up over repeated options, whereas for --format, --encoding and --color
            // the last one given wins.
            inv.include.emplace_back(*value);
        } else if ((c.options & kFolders) && (value = option_value("--exclude", args, i, see))) {
            inv.exclude.emplace_back(*value);
        } else if ((c.options & kQuiet) && (arg == "--quiet" || arg == "-q")) {
            inv.quiet = true;
        } else if ((c.options & kStrict) && arg == "--strict") {
            inv.strict = true;
        } else if ((c.options & kRaw) && arg == "--raw") {
            inv.raw = true;
        } else if ((c.options & kDryRun) && (arg == "--dry-run" || arg == "-n")) {
            inv.dry_run = true;
        } else {
            // Options that exist but whose bit this command lacks end up here too, as do combined
            // short options such as "-qn", because arguments are compared whole.
            throw Failure("unknown option '" + escape_bytes(arg) + "'" + see);
        }
    }
    // A FILE left out is standard input.
    if (static_cast<int>(inv.operands.size()) == c.min_operands - 1)
        inv.operands.insert(inv.operands.begin(), std::string(kStandardInput));
    int count = static_cast<int>(inv.operands.size());
    // A negative max_operands means no upper limit. The count includes a "-" inserted above.
    if (count < c.min_operands || (c.max_operands >= 0 && count > c.max_operands))
        throw Failure("expects " + std::string(c.operands) + ", got " + std::to_string(count) +
                      (count == 1 ? " operand" : " operands") + see);
    // Also catches the inserted one: with a minimum of 2, a lone "-" has become "-", "-" and is
    // refused here.
    if (std::count(inv.operands.begin(), inv.operands.end(), kStandardInput) > 1)
        throw Failure("standard input (-) can be read only once" + see);
    return true;
}

// Returns the exit status and sets command as soon as the name is known. It stays empty for errors
// before that point, which main() then reports without a command name.
int run(std::span<char *const> args, std::string_view &command)
{
    if (args.empty())
        throw Failure("no command given (see 'tagweft --help')");
    std::string_view name = args[0];
    if (name == "--help" || name == "-h") {
        write_out(overview());
        return 0;
    }
    if (name == "--version") {
        write_out(kVersion);
        return 0;
    }
    if (name == "help") { // tagweft help [COMMAND | notation | json]
        std::string_view topic = args.size() > 1 ? std::string_view(args[1]) : "";
        // Commands are looked up before the fixed topics, so a command named like a topic would
        // hide it. A missing topic is the empty string and leads to the general help below.
        const Command *c = command_named(topic);
        if (c)
            write_out(command_help(*c));
        else if (topic == "notation")
            write_out(kNotation);
        else if (topic == "json")
            write_out(kJsonSchema);
        else if (topic.empty())
            write_out(overview());
        else
            throw Failure("help: no help on '" + escape_bytes(topic) + "' (see 'tagweft --help')");
        return 0;
    }
    const Command *c = command_named(name);
    if (!c) {
        // Tells a mistyped global option from a mistyped command; command options are only
        // understood after the command's name.
        if (name.starts_with("-"))
            throw Failure("unknown option '" + escape_bytes(name) + "' (see 'tagweft --help')");
        throw Failure("unknown command '" + escape_bytes(name) + "' (see 'tagweft --help')");
    }
    // Must come before parse(), whose failures are to be reported under this name.
    command = c->name;
    Invocation inv;
    inv.command = c->name;
    // The program's own name was dropped by main(), and the command's name is dropped here, so
    // parse() sees only options and operands.
    if (!parse(*c, args.subspan(1), inv)) {
        write_out(command_help(*c));
        return 0;
    }
    return c->run(inv);
}

} // namespace

void report_failure(std::string_view command, const std::string &message)
{
    // Standard output is buffered, so it is flushed first; otherwise the message could appear
    // ahead of output written before it when both go to the same place.
    std::fflush(stdout);
    std::string line = "tagweft: ";
    if (!command.empty())
        line += std::string(command) + ": ";
    line += message + '\n';
    std::fputs(line.c_str(), stderr);
}

std::vector<Source> sources_of(const Invocation &inv, std::span<const std::string> files)
{
    // The Invocation carries only the command's name, so its option bits are looked up again.
    const Command *c = command_named(inv.command);
    if (c && (c->options & kFolders))
        return expand_folders(files, inv.include, inv.exclude);
    std::vector<Source> plain;
    // An empty failure marks a source as usable; each_file() throws for a source whose failure is
    // set.
    for (const std::string &file : files)
        plain.push_back({file, ""});
    return plain;
}

// Calls each for every source and returns the highest status, or 0 when there are none. With json
// given, the caller must have a place open where objects can be added, normally an array. A
// callback must not throw while it has a bracket of its own open, because the failure object is
// written at whatever level is current.
int each_file(const Invocation &inv, std::span<const std::string> files, Json *json,
              const std::function<int(const std::string &file)> &each)
{
    int status = 0;
    // Expansion happens outside the try block, so a Failure thrown by it ends the whole command
    // instead of being counted against one file.
    for (const Source &source : sources_of(inv, files)) {
        try {
            // Thrown to share the handler below, so a source that failed during expansion is
            // reported just like one that fails in the callback.
            if (!source.failure.empty())
                throw Failure(source.failure);
            status = std::max(status, each(source.operand));
        } catch (const Failure &failure) {
            report_failure(inv.command, failure.what());
            if (json)
                json->begin_object()
                    .key("file")
                    .string(source.operand)
                    .key("failure")
                    .string(failure.what())
                    .end_object();
            // Later files cannot lower this, since their status goes through std::max: statuses 1,
            // failure, 0 give 2.
            status = 2;
        }
    }
    return status;
}

std::string file_header(const std::string &name, bool first)
{
    // An empty line separates a header from the previous file's output; the first header has
    // nothing before it.
    std::string header(first ? "" : "\n");
    header += "==> ";
    header += name;
    header += " <==\n";
    return header;
}

} // namespace tagweft_tool

int main(int argc, char **argv)
{
    using namespace tagweft_tool;
    int status;
    std::string_view command;
    try {
        // argc may be 0 on some systems, and the test keeps the count from turning into a huge
        // unsigned number. The span refers to argv itself without copying.
        status = run(std::span<char *const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), command);
    } catch (const Failure &failure) {
        report_failure(command, failure.what());
        status = 2;
    }
    // A full disk or a closed pipe may show only when the buffer is written out, so success is
    // decided after this flush; ferror also reports a write that failed earlier. Either one
    // replaces the command's status with 2, so that incomplete output does not pass for a result.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report_failure(command, std::string("cannot write the output: ") + std::strerror(errno));
        return 2;
    }
    return status;
}
