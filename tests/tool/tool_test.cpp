// SPDX-License-Identifier: MIT
// The tagweft tool, run as a user runs it: on the fixture files, with its
// standard output going to a pipe or to a terminal, and its output, errors
// and exit status compared with what it should give.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the tagweft program as a child process and compares its two outputs and exit status with
// expected ones. Tests go through run_tool, which builds the command with tool_command, feeds
// standard input, drains the outputs and returns an Outcome. Tables of cases drive the
// parameterized suites, while the fixtures that write files remove them again in TearDown. JSON
// output is parsed by json_of and turned back into bytes by bytes_of. The last link in the chain
// is the help text, which is checked against the manual page and the README.
enum class Stdout { pipe, terminal };

using Env = std::vector<std::pair<std::string, std::string>>;

// What one run gave. The tests expect a status of 0, 1 or 2, so the initial -1 makes a run that
// was killed, or that could not be started by fork, fail its status check. read_command fills the
// same struct but leaves err empty.
struct Outcome {
    int status = -1; // the exit status, or -1 when the tool did not exit
    std::string out;
    std::string err;
};

// Does a single read, so the caller has to know that something is waiting; run_tool asks poll
// first. An interrupted read (EINTR) changes nothing and is tried again on the caller's next
// round.
void read_into(int &fd, std::string &sink)
{
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        sink.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        // End of a pipe; a terminal's master side reports EIO once the
        // tool has closed its side.
        close(fd);
        // The caller's descriptor itself is changed, which is why fd is a reference. poll passes
        // over a negative descriptor, and run_tool's loop ends once both outputs are -1.
        fd = -1;
    }
}

// The tool to run: TAGWEFT_TOOL from the environment, else the one built
// with the tests; TAGWEFT_TOOL_LAUNCHER, when set, is a command put in front
// of it (such as wine for a Windows build), split at spaces.
std::vector<std::string> tool_command()
{
    std::vector<std::string> command;
    if (const char *launcher = std::getenv("TAGWEFT_TOOL_LAUNCHER")) {
        std::string words = launcher;
        // Runs of spaces give no empty words. For "a  b" the first round takes "a" and moves to 2;
        // there the next space is at 2 itself, so nothing is pushed; the round from 3 takes "b",
        // and at becomes 5, past the end.
        for (std::size_t at = 0; at < words.size();) {
            std::size_t space = words.find(' ', at);
            if (space == std::string::npos)
                space = words.size();
            if (space > at)
                command.push_back(words.substr(at, space - at));
            at = space + 1;
        }
    }
    const char *tool = std::getenv("TAGWEFT_TOOL");
    // The tool comes after the launcher's words, and run_tool adds the arguments behind it. An
    // environment variable that is set but empty counts as unset, and the path compiled in is
    // used.
    command.emplace_back(tool && *tool ? tool : TAGWEFT_TOOL);
    return command;
}

// Counts the words, not the variable: a launcher that is empty or holds nothing but spaces adds no
// word, and the tool then counts as run directly.
bool launched() { return tool_command().size() > 1; }

// Text output on a platform whose line end is CR LF, with LF line ends.
std::string lf_line_ends(std::string text)
{
    // Drops a carriage return only when a line feed follows directly. "a\r\r\nb" becomes "a\r\nb":
    // the first return is followed by another return and stays, the second goes. A return at the
    // very end stays too.
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    return lf;
}

// The command lines whose output is raw bytes, not text (their --help is
// text).
bool writes_raw(const std::vector<std::string> &args)
{
    // Help is looked for anywhere among the arguments, since the tool takes --help after operands
    // as well.
    bool help = std::find(args.begin(), args.end(), "--help") != args.end() ||
                std::find(args.begin(), args.end(), "-h") != args.end();
    // fix of standard input (no FILE) writes the fixed text.
    bool fix_filter = args.size() == 1 && args[0] == "fix";
    // run_tool must leave such output as it is: a CR LF in it may belong to the topic text, and
    // turning it into LF would hide a difference from the expected bytes. With a FILE, fix prints
    // a report, which is text.
    return !args.empty() && (args[0] == "strip" || args[0] == "pack" || fix_filter) && !help;
}

// Runs the tool in `dir` with `args`, and `input` on its standard input.
// The tool sees TERM=xterm and no NO_COLOR, whatever the environment of the
// test, plus `env`. Under a launcher, text output comes with the platform's
// line ends, which are made LF here.
Outcome run_tool(const std::vector<std::string> &args, Stdout to = Stdout::pipe, const Env &env = {},
                 const std::string &dir = TAGWEFT_FIXTURES, const std::string &input = "")
{
    // A tool that ends without reading all its input must not end the test.
    static const bool ignoring_sigpipe = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    // The static is set up on the first call and holds for the whole test process. From then on a
    // write to a pipe nobody reads fails with an error, which the loop below handles, where the
    // signal would have ended the process.
    EXPECT_TRUE(ignoring_sigpipe);
    // -1 marks an end that does not exist. On a terminal out[1] stays -1, and the code below tests
    // for that before closing it.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};
    std::string terminal;
    if (to == Stdout::terminal) {
        // out[0] becomes the master side, which the test reads; the child opens the other side by
        // name. O_NOCTTY keeps the terminal from becoming the test's controlling terminal. Such a
        // terminal commonly turns LF into CR LF on output, so terminal runs suit a search for
        // colour better than an exact comparison.
        out[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0)
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        else
            terminal = ptsname(out[0]);
    } else if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    if (pipe(err) != 0 || pipe(in) != 0)
        ADD_FAILURE() << "pipe: " << std::strerror(errno);

    // argv below holds pointers into these strings, so the vector must be complete before the
    // pointers are taken and must stay alive and unchanged until execvp.
    std::vector<std::string> argv_strings = tool_command();
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : argv_strings)
        argv.push_back(s.data());
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    // If fork fails, pid is -1 and the parent's path runs on: nobody writes, the outputs end,
    // waitpid is skipped and the status stays -1.
    pid_t pid = fork();
    if (pid == 0) {
        int out_fd = to == Stdout::terminal ? open(terminal.c_str(), O_RDWR | O_NOCTTY) : out[1];
        // The folder is changed before the tool is started, so file operands are looked up in dir,
        // and so is a tool path that is relative and holds a slash. A failure here leaves with
        // 126, apart from the 127 for a tool that could not be started. _exit keeps the child from
        // running the test process's exit handlers or writing out its buffered output a second
        // time.
        if (chdir(dir.c_str()) != 0 || out_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0 || dup2(in[0], STDIN_FILENO) < 0)
            _exit(126);
        // The three standard descriptors are in place by now, so the originals go. A copy of in[1]
        // left open here would keep the tool's standard input from ever reaching its end. For a
        // pipe, out_fd is out[1] and comes up twice; the second close merely fails.
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1], out_fd})
            if (fd > STDERR_FILENO)
                close(fd);
        // An ignored signal stays ignored across exec, so without this line the tool would run
        // with the test's setting and not the usual one.
        signal(SIGPIPE, SIG_DFL);
        unsetenv("NO_COLOR");
        setenv("TERM", "xterm", 1);
        // The case's own variables come last so that they win over the defaults just set: a case
        // can bring NO_COLOR back or replace TERM with "dumb".
        for (const auto &[name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, since on success it does not return.
        _exit(127);
    }

    // The parent gives up its copies of the child's ends. While it held a write end open, reading
    // that pipe would never report the end, and the loop below would run into its time limit.
    if (out[1] >= 0)
        close(out[1]);
    close(err[1]);
    close(in[0]);
    Outcome outcome;
    std::size_t written = 0;
    // The order matters below: 0 is standard output, 1 is standard error and 2 is the tool's
    // standard input. The slots are set to -1 as the ends are closed.
    int fds[3] = {out[0], err[0], in[1]};
    // With nothing to send, the pipe is closed at once, so a tool that reads standard input finds
    // its end and does not wait.
    if (input.empty()) {
        close(fds[2]);
        fds[2] = -1;
    }
    // The loop runs until both outputs have ended, whatever became of the input: a tool may finish
    // without reading all of it, and its last output must still be collected.
    while (fds[0] >= 0 || fds[1] >= 0) {
        // All three are watched together. If the input were written to the end first, or one
        // output read to its end before the other, the tool could block on a full pipe while the
        // test waited for something else.
        pollfd polled[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {fds[2], POLLOUT, 0}};
        // poll gives 0 after ten seconds without an event and -1 on an error. The limit starts
        // anew each round, so it bounds how long the tool may be silent, not how long it may run.
        if (poll(polled, 3, 10000) <= 0) {
            ADD_FAILURE() << "the tool gives no output and does not end";
            break;
        }
        // Tests for any event and not just POLLIN, because the end of a pipe can be reported as a
        // hang-up alone. read_into then sees the end and closes the descriptor.
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0 && polled[i].revents != 0)
                read_into(fds[i], i == 0 ? outcome.out : outcome.err);
        if (fds[2] >= 0 && polled[2].revents != 0) {
            // An event without POLLOUT means that the reading side is gone, and -1 stands for a
            // failed write. A write may take fewer bytes than offered, so written keeps the place
            // from which the next one goes on.
            ssize_t put = polled[2].revents & POLLOUT ? write(fds[2], input.data() + written, input.size() - written) : -1;
            if (put > 0)
                written += static_cast<std::size_t>(put);
            // Closing is what tells the tool that its input is complete. The same branch gives up
            // on a tool that no longer reads, which is no failure by itself; the status and output
            // decide that.
            if (put <= 0 || written == input.size()) {
                close(fds[2]);
                fds[2] = -1;
            }
        }
    }
    // Closes what the loop left open: the input of a tool that ended early, or the outputs after a
    // timeout.
    for (int fd : fds)
        if (fd >= 0)
            close(fd);

    int status = 0;
    // waitpid also clears away the ended child. A tool stopped by a signal did not exit, so its
    // status stays -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    if (launched()) {
        // Error text is converted in either case, but standard output only when writes_raw says
        // that it is text.
        if (!writes_raw(args))
            outcome.out = lf_line_ends(outcome.out);
        outcome.err = lf_line_ends(outcome.err);
    }
    return outcome;
}

// Looks for ESC followed by a bracket, the start of a colour sequence. The notation writes an ESC
// byte of the topic as the characters \x1b, so a topic holding one is not taken for coloured
// output.
bool has_color(const std::string &s) { return s.find("\x1b[") != std::string::npos; }

// Takes out sequences from ESC and bracket up to the next "m", the form that colour sequences
// have. One without an "m" drops the rest of the string.
std::string without_color(const std::string &s)
{
    std::string plain;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\x1b[") == 0) {
            // i is left on the "m" and the loop's own step moves past it. In "\x1b[1;36mab" the
            // "m" is at 6, so copying goes on at 7 with "a".
            i = s.find('m', i);
            if (i == std::string::npos)
                break;
        } else {
            plain += s[i];
        }
    }
    return plain;
}

// ---------------------------------------------------------------------------
// Each subcommand's output on the fixtures, exactly.

struct Case {
    // case_name makes this the last part of the test's name. gtest takes letters, digits and
    // underscores there and wants no name twice in one instantiation; other lists may use it
    // again, as EmptyText does under Show, Strip and At.
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out;
    // An empty string is compared like any other, so a case that leaves this out demands that the
    // tool write nothing to standard error.
    std::string err = "";
    // Inputs are often split, as in "\x01" "a", because a hex escape runs on over all hex digits
    // that follow: "\x01a" would be the one byte 0x1a.
    std::string input = ""; // standard input
};

std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }

// Test lists show the command line of each case.
template <typename T>
void print_args(const T &c, std::ostream *os)
{
    *os << "tagweft";
    // Arguments are joined by single spaces without quoting, so the line is for reading: an empty
    // argument or one with a space does not stand out.
    for (const std::string &arg : c.args)
        *os << ' ' << arg;
}
// gtest finds PrintTo by looking in the namespace of the type it prints, so each overload has to
// stay beside its case struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { print_args(c, os); }

// One suite for several tables: each INSTANTIATE_TEST_SUITE_P below adds its own prefix, such as
// Show or Strip, and runs the same test body over its cases.
class Output : public testing::TestWithParam<Case> {};

// All three results are checked with EXPECT, so one failing run shows the output, the errors and
// the status together.
TEST_P(Output, IsExactlyAsExpected)
{
    const Case &c = GetParam();
    Outcome r = run_tool(c.args, Stdout::pipe, {}, TAGWEFT_FIXTURES, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// A start tag is written as brace, code, name and angle bracket, an end tag the other way round.
// In SeveralFiles the first text shows as "a\n\n"; the third line feed is the blank line put
// before the next header. The missing file gets no header, only its error line, and raises the
// status to 2 while the files around it are still shown.
INSTANTIATE_TEST_SUITE_P(Show, Output, testing::Values(
    Case{"EveryMarkerAsATag", {"show", "all-markers.topic"}, 0,
         "{3:font>Title<28:end font}\n"
         "See {1:jump>Intro<31:end link|bitmap} or {2:popup>term<31:end link|bitmap}.\n"
         "{4:bitmap1>a.bmp<31:end link|bitmap} {5:bitmap2>b.bmp<31:end link|bitmap} "
         "{6:bitmap3>c.bmp<31:end link|bitmap}\n"
         "{7:indent>Indented<29:end indent}\n"},
    // A line feed on its own is no line break to the library: it shows as
    // an escape, and the line break after it is layout.
    Case{"OddBytesAsEscapes", {"show", "escapes.topic"}, 0,
         R"(tab\there\x1e\xe9 back\\slash \{braces\}\rbare\n)" "\nlf only\n"},
    // The last line is ended by a line break of the notation's own, so a
    // final CR LF of the text shows as an empty last line.
    Case{"FinalLineBreakShowsAsAnEmptyLine", {"show", "crlf-end.topic"}, 0, "a\n\n"},
    Case{"EmptyText", {"show", "empty.topic"}, 0, ""},
    // Several files with a header before each, as head prints them.
    Case{"SeveralFiles", {"show", "crlf-end.topic", "missing.topic", "wrong-end.topic"}, 2,
         "==> crlf-end.topic <==\na\n\n\n==> wrong-end.topic <==\n{3:font>a<31:end link|bitmap}\n",
         "tagweft: show: missing.topic: cannot open: No such file or directory\n"}), case_name);

// "-" is standard input for every command that reads a file, as raw bytes.
INSTANTIATE_TEST_SUITE_P(StandardInput, Output, testing::Values(
    Case{"Show", {"show", "-"}, 0, "{1:jump>a<31:end link|bitmap}\\x1a b\n", "", "\x01" "a\x1f\x1a b"},
    Case{"ShowAmongFiles", {"show", "crlf-end.topic", "-"}, 0,
         "==> crlf-end.topic <==\na\n\n\n==> (standard input) <==\nx\n", "", "x"},
    Case{"Check", {"check", "-"}, 1,
         "(standard input):1:1: error: marker 3 (font change start) unclosed\n 1 | {3:font>a\n   | ^\n"
         "1 file checked: 1 error, 0 warnings\n",
         "", "\x03" "a"},
    Case{"Strip", {"strip", "-"}, 0, "a\r\nb\x1a c", "", "\x01" "a\r\nb\x1a c\x1f"},
    Case{"At", {"at", "-", "2"}, 0,
         "position 2 (line 1, column 2) is inside a font change (number 1 in the text): start marker 3 at "
         "position 1, no end marker 28 (the text ends first)\n    ab\n",
         "", "\x03" "ab"},
    Case{"Widen", {"widen", "-", "jump", "2", "2"}, 0,
         "widened for a jump link: positions 1 to 2 (line 1, columns 1 to 2):\nab\n", "", "ab cd"},
    Case{"Pack", {"pack", "-"}, 0, "\x01" "a\x1f\r\n", "", "{1:jump>a<31:end link|bitmap}\n\n"},
    // No FILE is standard input too.
    Case{"CheckWithoutAFile", {"check"}, 1,
         "(standard input):1:1: error: marker 3 (font change start) unclosed\n 1 | {3:font>a\n   | ^\n"
         "1 file checked: 1 error, 0 warnings\n",
         "", "\x03" "a"},
    Case{"ShowWithoutAFile", {"show"}, 0, "a\\tb\n", "", "a\tb"},
    Case{"AtWithoutAFile", {"at", "1:2"}, 0,
         "position 2 (line 1, column 2) is not inside any construct\n", "", "ab"},
    // The error and the warning say the same of the line feed: the library
    // stops at it.
    Case{"LineFeedInALink", {"check", "-"}, 1,
         "(standard input):1:1: error: marker 1 (jump link start) unclosed: no end marker 31 before the line break "
         "at line 1, column 3\n 1 | {1:jump>a\\n\n   | ^\n"
         "(standard input):1:3: warning: line feed without a carriage return: the library takes it for a line "
         "break, but a selection widened up to it leaves out the byte before it\n 1 | {1:jump>a\\n\n"
         "   |          ^\n"
         "1 file checked: 1 error, 1 warning\n",
         "", "\x01" "a\nb\x1f"},
    Case{"ReadOnlyOnce", {"check", "-", "all-markers.topic", "-"}, 2, "",
         "tagweft: check: standard input (-) can be read only once (see 'tagweft check --help')\n"}), case_name);

// The column in the message counts bytes of the topic, but the caret stands under the tag in the
// notation. In wrong-end.topic marker 31 is byte 3, and the caret has nine characters before it,
// the length of "{3:font>a". The status is 0 without errors, 1 with errors or, under --strict,
// with warnings, and 2 when a file could not be read, even if others had errors.
INSTANTIATE_TEST_SUITE_P(Check, Output, testing::Values(
    Case{"BalancedTextGivesTheSummaryOnly", {"check", "all-markers.topic"}, 0,
         "1 file checked: 0 errors, 0 warnings\n"},
    Case{"EmptyTextBalances", {"check", "empty.topic"}, 0,
         "1 file checked: 0 errors, 0 warnings\n"},
    Case{"TheSampleTopicBalances", {"check", TAGWEFT_SAMPLES "/getting-started.topic"}, 0,
         "1 file checked: 0 errors, 0 warnings\n"},
    // The library reports the open 1 before the earlier open 7 (lowest code
    // first); the report is in text order, lines counted at each line feed.
    Case{"EveryProblemInTextOrder", {"check", "several-problems.topic"}, 1,
         "several-problems.topic:1:5: error: marker 31 (link or bitmap reference end) closes nothing\n"
         " 1 | one <31:end link|bitmap}\n"
         "   |     ^\n"
         "several-problems.topic:2:1: error: marker 7 (indented passage start) unclosed\n"
         " 2 | {7:indent>two\n"
         "   | ^\n"
         "several-problems.topic:3:7: error: marker 1 (jump link start) unclosed\n"
         " 3 | three {1:jump>x\n"
         "   |       ^\n"
         "1 file checked: 3 errors, 0 warnings\n"},
    // A second 1 opening while the first is open: the first one is reported.
    Case{"ReopenedStartIsUnclosed", {"check", "reopened.topic"}, 1,
         "reopened.topic:1:1: error: marker 1 (jump link start) unclosed\n"
         " 1 | {1:jump>a{1:jump>b<31:end link|bitmap}\n"
         "   | ^\n"
         "1 file checked: 1 error, 0 warnings\n"},
    // Equal counts, but 31 does not close a font change.
    Case{"FontClosedByTheWrongEnd", {"check", "wrong-end.topic"}, 1,
         "wrong-end.topic:1:1: error: marker 3 (font change start) unclosed\n"
         " 1 | {3:font>a<31:end link|bitmap}\n"
         "   | ^\n"
         "wrong-end.topic:1:3: error: marker 31 (link or bitmap reference end) closes nothing\n"
         " 1 | {3:font>a<31:end link|bitmap}\n"
         "   |          ^\n"
         "1 file checked: 2 errors, 0 warnings\n"},
    // The markers balance, but the link's search for its end stops at the
    // line break, as 'at' reports it.
    Case{"LinkCutOffByALineBreak", {"check", "link-over-line-break.topic"}, 1,
         "link-over-line-break.topic:1:1: error: marker 1 (jump link start) unclosed: no end marker 31 before the line break at line 1, column 11\n"
         " 1 | {1:jump>jump over\n"
         "   | ^\n"
         "link-over-line-break.topic:2:12: warning: line feed without a carriage return: the library takes it for a line break, but a selection widened up to it leaves out the byte before it\n"
         " 2 | line break<31:end link|bitmap}\\n\n"
         "   |                               ^\n"
         "1 file checked: 1 error, 1 warning\n"},
    // A link that runs into a line break and has no end at all is reported
    // once.
    Case{"LinkWithoutAnyEnd", {"check", "unclosed.topic"}, 1,
         "unclosed.topic:1:1: error: marker 7 (indented passage start) unclosed\n"
         " 1 | {7:indent>indent {3:font>font\n"
         "   | ^\n"
         "unclosed.topic:1:9: error: marker 3 (font change start) unclosed\n"
         " 1 | {7:indent>indent {3:font>font\n"
         "   |                  ^\n"
         "1 file checked: 2 errors, 0 warnings\n"},
    Case{"LinkAcrossCrLfAndUnclosed", {"check", "several-problems.topic", "link-across-lines.topic"}, 1,
         "several-problems.topic:1:5: error: marker 31 (link or bitmap reference end) closes nothing\n"
         " 1 | one <31:end link|bitmap}\n"
         "   |     ^\n"
         "several-problems.topic:2:1: error: marker 7 (indented passage start) unclosed\n"
         " 2 | {7:indent>two\n"
         "   | ^\n"
         "several-problems.topic:3:7: error: marker 1 (jump link start) unclosed\n"
         " 3 | three {1:jump>x\n"
         "   |       ^\n"
         "link-across-lines.topic:1:1: error: marker 1 (jump link start) unclosed: no end marker 31 before the line break at line 1, column 6\n"
         " 1 | {1:jump>link\n"
         "   | ^\n"
         "2 files checked: 4 errors, 0 warnings\n"},
    // One warning for each kind of odd line end, at its first place.
    Case{"OddLineEndsAreWarnings", {"check", "odd-line-ends.topic"}, 0,
         "odd-line-ends.topic:1:4: warning: line feed without a carriage return: the library takes it for a line break, but a selection widened up to it leaves out the byte before it (2 such line ends in the text)\n"
         " 1 | one\\n\n"
         "   |    ^\n"
         "odd-line-ends.topic:4:5: warning: carriage return without a line feed: the library ends a link and a selection's end there, but widens a selection's start across it\n"
         " 4 | four\\rfive\n"
         "   |     ^\n"
         "1 file checked: 0 errors, 2 warnings\n"},
    Case{"StrictMakesWarningsCount", {"check", "--strict", "odd-line-ends.topic", "all-markers.topic"}, 1,
         "odd-line-ends.topic:1:4: warning: line feed without a carriage return: the library takes it for a line break, but a selection widened up to it leaves out the byte before it (2 such line ends in the text)\n"
         " 1 | one\\n\n"
         "   |    ^\n"
         "odd-line-ends.topic:4:5: warning: carriage return without a line feed: the library ends a link and a selection's end there, but widens a selection's start across it\n"
         " 4 | four\\rfive\n"
         "   |     ^\n"
         "2 files checked: 0 errors, 2 warnings\n"},
    Case{"QuietPrintsNothing", {"check", "-q", "several-problems.topic", "all-markers.topic"}, 1,
         ""},
    Case{"QuietStillReportsAnUnreadableFile", {"check", "--quiet", "missing.topic"}, 2,
         "",
         "tagweft: check: missing.topic: cannot open: No such file or directory\n"},
    Case{"EveryFileChecked", {"check", "reopened.topic", "all-markers.topic", "wrong-end.topic"}, 1,
         "reopened.topic:1:1: error: marker 1 (jump link start) unclosed\n"
         " 1 | {1:jump>a{1:jump>b<31:end link|bitmap}\n"
         "   | ^\n"
         "wrong-end.topic:1:1: error: marker 3 (font change start) unclosed\n"
         " 1 | {3:font>a<31:end link|bitmap}\n"
         "   | ^\n"
         "wrong-end.topic:1:3: error: marker 31 (link or bitmap reference end) closes nothing\n"
         " 1 | {3:font>a<31:end link|bitmap}\n"
         "   |          ^\n"
         "3 files checked: 3 errors, 0 warnings\n"},
    Case{"AnUnreadableFileDoesNotStopTheOthers", {"check", "missing.topic", "reopened.topic"}, 2,
         "reopened.topic:1:1: error: marker 1 (jump link start) unclosed\n"
         " 1 | {1:jump>a{1:jump>b<31:end link|bitmap}\n"
         "   | ^\n"
         "1 file checked: 1 error, 0 warnings, 1 file not read\n",
         "tagweft: check: missing.topic: cannot open: No such file or directory\n"}), case_name);

// Nothing is put between the files or at the end: "a b  ", "a\r\n" and "a" come out as "a b
// a\r\na". The texts' own CR LF pairs and trailing spaces have to survive, so the output is
// compared as bytes. An unreadable file is reported and gives status 2, but the rest are still
// written.
INSTANTIATE_TEST_SUITE_P(Strip, Output, testing::Values(
    Case{"ExactlyTheOtherBytes", {"strip", "all-markers.topic"}, 0,
         "Title\r\nSee Intro or term.\r\na.bmp b.bmp c.bmp\r\nIndented"},
    Case{"KeepsTheTextsOwnTrailingSpaces", {"strip", "trailing-spaces.topic"}, 0, "a b  "},
    Case{"EmptyText", {"strip", "empty.topic"}, 0, ""},
    // Several files one after the other, as cat writes them.
    Case{"SeveralFilesConcatenated", {"strip", "trailing-spaces.topic", "crlf-end.topic", "wrong-end.topic"}, 0,
         "a b  a\r\na"},
    Case{"AnUnreadableFileDoesNotStopTheOthers", {"strip", "missing.topic", "crlf-end.topic"}, 2, "a\r\n",
         "tagweft: strip: missing.topic: cannot open: No such file or directory\n"}), case_name);

INSTANTIATE_TEST_SUITE_P(At, Output, testing::Values(
    // The bitmap's 31 comes first but closes the bitmap, not the link.
    Case{"LinkAroundABitmap", {"at", "link-around-bitmap.topic", "3"}, 0,
         "position 3 (line 1, column 3) is inside a jump link: start marker 1 at position 1, end marker 31 at position 18\n"
         "    see {4:bitmap1>p.bmp<31:end link|bitmap} more\n"},
    Case{"BitmapInsideALink", {"at", "link-around-bitmap.topic", "8"}, 0,
         "position 8 (line 1, column 8) is inside a jump link: start marker 1 at position 1, end marker 31 at position 18\n"
         "    see {4:bitmap1>p.bmp<31:end link|bitmap} more\n"
         "position 8 (line 1, column 8) is inside a bitmap reference (variant 1): start marker 4 at position 6, end marker 31 at position 12\n"
         "    p.bmp\n"},
    Case{"OnTheEndMarker", {"at", "link-around-bitmap.topic", "18"}, 0,
         "position 18 (line 1, column 18) is not inside any construct\n"},
    Case{"BitmapVariantEndsAt31", {"at", "bitmap-variants.topic", "2"}, 0,
         "position 2 (line 1, column 2) is inside a bitmap reference (variant 2): start marker 5 at position 1, end marker 31 at position 7\n"
         "    a.bmp\n"},
    Case{"UnclosedAtTheEndOfTheText", {"at", "unclosed.topic", "14"}, 0,
         "position 14 (line 1, column 14) is inside an indented passage: start marker 7 at position 1, no end marker 29 (the text ends first)\n"
         "    indent {3:font>font\n"
         "position 14 (line 1, column 14) is inside a font change (number 1 in the text): start marker 3 at position 9, no end marker 28 (the text ends first)\n"
         "    font\n"},
    Case{"LinkRunningIntoALineBreak", {"at", "link-across-lines.topic", "3"}, 0,
         "position 3 (line 1, column 3) is inside a jump link: start marker 1 at position 1, no end marker 31 before the line break at position 6\n"
         "    link\n"},
    Case{"LinkInsideAFontChange", {"at", "link-in-font.topic", "8"}, 0,
         "position 8 (line 1, column 8) is inside a font change (number 1 in the text): start marker 3 at position 3, end marker 28 at position 13\n"
         "    big {2:popup>pop<31:end link|bitmap}\n"
         "position 8 (line 1, column 8) is inside a pop-up link: start marker 2 at position 8, end marker 31 at position 12\n"
         "    pop\n"},
    // Three deep, outermost first, each with its text.
    Case{"EveryEnclosingConstruct", {"at", "-", "2:5"}, 0,
         "position 9 (line 2, column 5) is inside an indented passage: start marker 7 at position 1, end marker 29 "
         "at position 16\n    a\n    {1:jump>b {4:bitmap1>c.bmp<31:end link|bitmap}<31:end link|bitmap}\n"
         "position 9 (line 2, column 5) is inside a jump link: start marker 1 at position 5, end marker 31 at "
         "position 15\n    b {4:bitmap1>c.bmp<31:end link|bitmap}\n"
         "position 9 (line 2, column 5) is inside a bitmap reference (variant 1): start marker 4 at position 8, end "
         "marker 31 at position 14\n    c.bmp\n",
         "", "\x07" "a\r\n\x01" "b \x04" "c.bmp\x1f\x1f\x1d"},
    Case{"PlainText", {"at", "words.topic", "5"}, 0,
         "position 5 (line 1, column 5) is not inside any construct\n"},
    Case{"EmptyText", {"at", "empty.topic", "1"}, 0,
         "position 1 (line 1, column 1) is not inside any construct\n"},
    // FILE... POSITION: the same position in each file, with headers.
    Case{"SeveralFiles", {"at", "link-around-bitmap.topic", "bitmap-variants.topic", "crlf-end.topic", "words.topic", "8"}, 2,
         "==> link-around-bitmap.topic <==\n"
         "position 8 (line 1, column 8) is inside a jump link: start marker 1 at position 1, end marker 31 at position 18\n"
         "    see {4:bitmap1>p.bmp<31:end link|bitmap} more\n"
         "position 8 (line 1, column 8) is inside a bitmap reference (variant 1): start marker 4 at position 6, end marker 31 at position 12\n"
         "    p.bmp\n"
         "\n"
         "==> bitmap-variants.topic <==\n"
         "position 8 (line 1, column 8) is not inside any construct\n"
         "\n"
         "==> words.topic <==\n"
         "position 8 (line 1, column 8) is not inside any construct\n",
         "tagweft: at: crlf-end.topic: POSITION 8 is out of range: positions in this text run from 1 to 4\n"}), case_name);

// START and END are positions from 1, both included. The library's own values under --raw are
// counted differently: the first widened position is its start plus 1 and the last is its end
// minus 1, so "start 0, end 6" is the selection 1 to 5. A refusal is printed on standard output
// with status 1, apart from the status 2 of a wrong operand.
INSTANTIATE_TEST_SUITE_P(Widen, Output, testing::Values(
    Case{"JumpToTheWord", {"widen", "words.topic", "jump", "8", "8"}, 0,
         "widened for a jump link: positions 7 to 11 (line 1, columns 7 to 11):\nworld\n"},
    Case{"PopUpFromTheFirstByte", {"widen", "words.topic", "popup", "2", "4"}, 0,
         "widened for a pop-up link: positions 1 to 5 (line 1, columns 1 to 5):\nhello\n"},
    Case{"RawAlsoGivesTheLibrarysValues", {"widen", "--raw", "words.topic", "popup", "2", "4"}, 0,
         "widened for a pop-up link: positions 1 to 5 (line 1, columns 1 to 5); the library returned 0 and left "
         "start 0, end 6:\nhello\n"},
    Case{"EndBeforeStartMeansOneByte", {"widen", "words.topic", "jump", "9", "2"}, 0,
         "widened for a jump link: positions 7 to 11 (line 1, columns 7 to 11):\nworld\n"},
    // The same selection, for a link and for a bitmap: only the bitmap takes
    // in the file name's extension.
    Case{"JumpStopsAtTheDot", {"widen", "file-name.topic", "jump", "3", "6"}, 0,
         "widened for a jump link: positions 3 to 5 (line 1, columns 3 to 5):\npic\n"},
    Case{"BitmapTakesTheFileName", {"widen", "file-name.topic", "bitmap", "3", "6"}, 0,
         "widened for a bitmap reference: positions 3 to 9 (line 1, columns 3 to 9):\npic.bmp\n"},
    Case{"IndentToTheLine", {"widen", "lines.topic", "indent", "16", "19"}, 0,
         "widened for an indented passage: positions 11 to 18 (line 2, columns 1 to 8):\nline two\n"},
    // A selection across a line break: a font change may hold it, a link not.
    Case{"FontAcrossALineBreak", {"widen", "lines.topic", "font", "5", "12"}, 0,
         "widened for a font change: positions 6 to 14 (line 1, column 6 to line 2, column 4):\none\nline\n"},
    Case{"JumpRefusesALineBreak", {"widen", "lines.topic", "jump", "5", "12"}, 1,
         "refused for a jump link: the selected text holds a line break, which may not stand in a jump link, at "
         "position 9 (line 1, column 9)\n"},
    // The validators end a selection at a lone line feed and leave out the
    // byte before it: the tool says so, and where.
    Case{"LineFeedLineEnds", {"widen", "lf-lines.topic", "indent", "6", "9"}, 0,
         "widened for an indented passage: positions 5 to 12 (line 2, columns 1 to 8):\ntwo thre\n"
         "note: the library left out the byte at position 13 (line 2, column 9), before the line feed at position "
         "14: a line feed without a carriage return before it ends a selection one byte early (see 'tagweft fix')\n"},
    Case{"LineFeedAfterAWord", {"widen", "-", "jump", "1", "6"}, 0,
         "widened for a jump link: positions 1 to 4 (line 1, columns 1 to 4):\nhell\n"
         "note: the library left out the byte at position 5 (line 1, column 5), before the line feed at position "
         "6: a line feed without a carriage return before it ends a selection one byte early (see 'tagweft fix')\n",
         "", "hello\nworld"},
    Case{"TakesInAnotherConstructsEnd", {"widen", "after-link.topic", "bitmap", "3", "3"}, 0,
         "widened for a bitmap reference: positions 2 to 6 (line 1, columns 2 to 6):\n"
         "link<31:end link|bitmap}\n"
         "note: the selection takes in marker 31 (link or bitmap reference end) at position 6 (line 1, column 6)\n"},
    Case{"EmptyWidenedSelection", {"widen", "spaces-before-indent.topic", "font", "2", "2"}, 0,
         "widened for a font change: an empty selection\n"},
    // The start marker in the way is the one the library's scans met: here
    // the end scan, on from the selection, not the closed link before it.
    Case{"StartMarkerMetByTheEndScan", {"widen", "--raw", "-", "jump", "5", "7"}, 1,
         "refused for a jump link: the selection would cut into, or lies inside, a jump link: its start marker 1 "
         "stands in the way, at position 7 (line 1, column 7); the library returned -1 and left start 3, end 6\n",
         "", "\x01" "a\x1f wo\x01" "rd\x1f"},
    Case{"StartMarkerMetAfterLeadingSpaces", {"widen", "-", "jump", "6", "7"}, 1,
         "refused for a jump link: the selection would cut into, or lies inside, a jump link: its start marker 1 "
         "stands in the way, at position 9 (line 1, column 9)\n",
         "", "\x01" "a\x1f x   \x01" "y\x1f"},
    Case{"FontStartMetByTheEndScan", {"widen", "-", "font", "5", "7"}, 1,
         "refused for a font change: the selection would cut into, or lies inside, a font change: its start marker "
         "3 stands in the way, at position 7 (line 1, column 7)\n",
         "", "\x03" "a\x1c wo\x03" "rd\x1c"},
    // The skip over leading spaces steps past a marker 7 before the scan
    // back meets the barrier.
    Case{"BarrierAfterSpacesAndAnIndent", {"widen", "-", "bitmap", "2", "2"}, 1,
         "refused for a bitmap reference: the selection would cut into, or lies inside, a bitmap reference "
         "(variant 3): its start marker 6 stands in the way, at position 4 (line 1, column 4)\n",
         "", "\x07 \x07\x06\x07\x1f"},
    // An indented passage may hold no 5 or 6 anywhere in its lines.
    Case{"BitmapInTheIndentedLine", {"widen", "-", "indent", "1", "4"}, 1,
         "refused for an indented passage: the selection would cut into, or lies inside, a bitmap reference "
         "(variant 3): its start marker 6 stands in the way, at position 2 (line 1, column 2)\n",
         "", "\x04\x06\x1f"},
    // LINE:COLUMN as check prints places, for START and END alike.
    Case{"LineAndColumn", {"widen", "lines.topic", "indent", "2:6", "2:9"}, 0,
         "widened for an indented passage: positions 11 to 18 (line 2, columns 1 to 8):\nline two\n"},
    Case{"LinkInTheWay", {"widen", "after-link.topic", "jump", "3", "3"}, 1,
         "refused for a jump link: the selection would cut into, or lies inside, a jump link: its start marker 1 "
         "stands in the way, at position 1 (line 1, column 1)\n"},
    Case{"BitmapInTheWay", {"widen", "link-around-bitmap.topic", "bitmap", "8", "8"}, 1,
         "refused for a bitmap reference: the selection would cut into, or lies inside, a bitmap reference "
         "(variant 1): its start marker 4 stands in the way, at position 6 (line 1, column 6)\n"},
    Case{"FontInTheWay", {"widen", "link-in-font.topic", "font", "9", "9"}, 1,
         "refused for a font change: the selection would cut into, or lies inside, a font change: its start "
         "marker 3 stands in the way, at position 3 (line 1, column 3)\n"},
    Case{"IndentInTheWay", {"widen", "unclosed.topic", "indent", "10", "10"}, 1,
         "refused for an indented passage: the selection would cut into, or lies inside, an indented passage: "
         "its start marker 7 stands in the way, at position 1 (line 1, column 1)\n"},
    Case{"SelectedTextHoldsAMarker", {"widen", "link-in-font.topic", "bitmap", "9", "13"}, 1,
         "refused for a bitmap reference: the selected text holds a marker that may not stand in a bitmap "
         "reference, marker 31 (link or bitmap reference end), at position 12 (line 1, column 12)\n"},
    // A bitmap may hold a link's start marker but not its end: the one that
    // may not stand is named, not the first marker.
    Case{"NamesTheMarkerThatMayNotStand", {"widen", "over-constructs.topic", "bitmap", "1", "12"}, 1,
         "refused for a bitmap reference: the selected text holds a marker that may not stand in a bitmap "
         "reference, marker 31 (link or bitmap reference end), at position 5 (line 1, column 5)\n"},
    Case{"AtTheEndOfTheText", {"widen", "words.topic", "font", "12", "12"}, 1,
         "refused for a font change: the selection starts at the end of the text, at position 12 "
         "(line 1, column 12)\n"},
    Case{"RefusalWithTheLibrarysValues", {"widen", "--raw", "words.topic", "font", "12", "12"}, 1,
         "refused for a font change: the selection starts at the end of the text, at position 12 "
         "(line 1, column 12); the library returned -10 and left start 11, end 12\n"}), case_name);

// ---------------------------------------------------------------------------
// Bad input and usage errors: exit status 2, nothing on standard output, one
// line on standard error.

struct ErrorCase {
    // Used as the test's name by the lambda that closes each list of these cases, so it is bound
    // by the same rules as the name in Case.
    const char *name;
    std::vector<std::string> args;
    std::string message; // the line after "tagweft: "
    // The message, or the file name, is this platform's: Windows names the
    // error differently, and takes no control bytes in file names.
    bool posix_only = false;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { print_args(c, os); }

// The suite for runs that must stop with one message. The tables differ in where the mistake lies:
// in the files, in the positions or in the command line itself.
class BadInput : public testing::TestWithParam<ErrorCase> {};

TEST_P(BadInput, GivesOneLineAndStatus2)
{
    const ErrorCase &c = GetParam();
    // Skipped before the tool is run, because the expected message itself would be wrong on the
    // launched tool's platform. Cases without the mark run there too.
    if (c.posix_only && launched())
        GTEST_SKIP() << "the file name or the system's message differs on the launched tool's platform";
    Outcome r = run_tool(c.args);
    // The whole of standard error is compared, so a second line, or a usage text after the
    // message, would fail as well.
    EXPECT_EQ(r.err, "tagweft: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

// The last argument true sets posix_only. The names with control bytes need no file on disk: the
// missing file is the error, and what is tested is how the name is written in the message.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::Values(
    ErrorCase{"MissingFile", {"show", "missing.topic"}, "show: missing.topic: cannot open: No such file or directory"},
    ErrorCase{"NulByte", {"show", "nul-byte.topic"},
              "show: nul-byte.topic: NUL byte at position 3 (line 1, column 3); topic text cannot hold one"},
    ErrorCase{"NulByteToo", {"at", "nul-byte.topic", "1"},
              "at: nul-byte.topic: NUL byte at position 3 (line 1, column 3); topic text cannot hold one"},
    // Names are escaped as show escapes text: no control byte reaches the
    // terminal.
    ErrorCase{"FileNameWithControlBytes", {"show", "\x1b]0;title\x07\x1b[2J\\.topic"},
              "show: \\x1b]0;title\\x07\\x1b[2J\\\\.topic: cannot open: No such file or directory", true},
    // A tab as show writes it.
    ErrorCase{"FileNameWithATab", {"show", "two\tparts.topic"},
              "show: two\\tparts.topic: cannot open: No such file or directory", true},
    ErrorCase{"FileNameWithBytesAbove126", {"at", "caf\xc3\xa9\x9b.topic", "1"},
              "at: caf\\xc3\\xa9\\x9b.topic: cannot open: No such file or directory", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Operands are named the same way whichever is wrong: "tagweft: COMMAND:",
// then the file when the problem is in it.
INSTANTIATE_TEST_SUITE_P(Positions, BadInput, testing::Values(
    ErrorCase{"NotANumber", {"at", "words.topic", "3x"}, "at: POSITION '3x' is neither a position nor LINE:COLUMN"},
    ErrorCase{"Empty", {"at", "words.topic", ""}, "at: POSITION '' is neither a position nor LINE:COLUMN"},
    ErrorCase{"EscapedOperand", {"at", "words.topic", "\x1b[2J"}, "at: POSITION '\\x1b[2J' is neither a position nor LINE:COLUMN"},
    ErrorCase{"Zero", {"at", "words.topic", "0"},
              "at: words.topic: POSITION 0 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"Negative", {"at", "words.topic", "-3"},
              "at: words.topic: POSITION -3 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"PastTheTerminator", {"at", "words.topic", "13"},
              "at: words.topic: POSITION 13 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"TooLongForAnyInteger", {"at", "words.topic", "99999999999999999999"},
              "at: words.topic: POSITION 99999999999999999999 is out of range: positions in this text run from 1 "
              "to 12"},
    ErrorCase{"WidenStart", {"widen", "words.topic", "jump", "13", "13"},
              "widen: words.topic: START 13 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"WidenEnd", {"widen", "words.topic", "jump", "1", "0"},
              "widen: words.topic: END 0 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"WidenEndNotANumber", {"widen", "words.topic", "jump", "1", "two"},
              "widen: END 'two' is neither a position nor LINE:COLUMN"},
    // LINE:COLUMN: the column after a line's last byte names its line feed.
    ErrorCase{"NotALine", {"at", "lines.topic", "4:1"},
              "at: lines.topic: POSITION 4:1 is out of range: this text has 3 lines"},
    ErrorCase{"PastTheLinesEnd", {"at", "lines.topic", "1:11"},
              "at: lines.topic: POSITION 1:11 is out of range: columns on line 1 run from 1 to 10"},
    ErrorCase{"ColumnZero", {"at", "lines.topic", "1:0"},
              "at: lines.topic: POSITION 1:0 is out of range: columns on line 1 run from 1 to 10"},
    ErrorCase{"HalfAPlace", {"at", "lines.topic", "1:"}, "at: POSITION '1:' is neither a position nor LINE:COLUMN"}),
    [](const auto &info) { return std::string(info.param.name); });

// Messages that blame the command line end by pointing to the help of the command, or to the
// tool's own help when no command was recognized. A rejected word is escaped before it is printed,
// as the \x1b case shows. The message for --colour names the option as --color, whichever spelling
// was typed.
INSTANTIATE_TEST_SUITE_P(Usage, BadInput, testing::Values(
    ErrorCase{"UnknownKind", {"widen", "words.topic", "link", "1", "2"},
              "widen: KIND 'link' is none of jump, popup, bitmap, font, indent"},
    ErrorCase{"NoCommand", {}, "no command given (see 'tagweft --help')"},
    ErrorCase{"UnknownCommand", {"frobnicate", "words.topic"}, "unknown command 'frobnicate' (see 'tagweft --help')"},
    ErrorCase{"UnknownCommandEscaped", {"\x1b[31mred"}, "unknown command '\\x1b[31mred' (see 'tagweft --help')"},
    ErrorCase{"UnknownGlobalOption", {"--frobnicate"}, "unknown option '--frobnicate' (see 'tagweft --help')"},
    ErrorCase{"UnknownHelpTopic", {"help", "frobnicate"}, "help: no help on 'frobnicate' (see 'tagweft --help')"},
    ErrorCase{"UnknownOption", {"show", "--bogus", "words.topic"},
              "show: unknown option '--bogus' (see 'tagweft show --help')"},
    ErrorCase{"ColorWhereNoneIsShown", {"strip", "--color=always", "words.topic"},
              "strip: unknown option '--color=always' (see 'tagweft strip --help')"},
    ErrorCase{"FormatWithoutValue", {"check", "--format"}, "check: --format takes a value (see 'tagweft check --help')"},
    ErrorCase{"BadColourValue", {"check", "--colour=sometimes", "words.topic"},
              "check: --color takes auto, always or never, not 'sometimes' (see 'tagweft check --help')"},
    ErrorCase{"BadEncoding", {"pack", "--encoding=ebcdic"},
              "pack: --encoding takes utf-8 or latin-1, not 'ebcdic' (see 'tagweft pack --help')"},
    ErrorCase{"BadColorValue", {"show", "--color=sometimes", "words.topic"},
              "show: --color takes auto, always or never, not 'sometimes' (see 'tagweft show --help')"},
    ErrorCase{"BadFormat", {"check", "--format=xml", "words.topic"},
              "check: --format takes text or json, not 'xml' (see 'tagweft check --help')"},
    ErrorCase{"NoJsonFromStrip", {"strip", "--format=json", "words.topic"},
              "strip: unknown option '--format=json' (see 'tagweft strip --help')"},
    ErrorCase{"RawOnlyForWiden", {"at", "--raw", "words.topic", "1"},
              "at: unknown option '--raw' (see 'tagweft at --help')"},
    ErrorCase{"MissingOperand", {"at"}, "at: expects [FILE...] POSITION, got 0 operands (see 'tagweft at --help')"},
    ErrorCase{"PackTakesOneFile", {"pack", "a.notation", "b.notation"},
              "pack: expects [FILE], got 2 operands (see 'tagweft pack --help')"}),
    [](const auto &info) { return std::string(info.param.name); });

// The longest text the library can address, and one byte more, written for
// the test rather than kept as fixtures.
class LongText : public testing::Test {
protected:
    // Both files are written anew for each test of the fixture and taken away in TearDown, which
    // runs after failed assertions too.
    void SetUp() override
    {
        dir_ = testing::TempDir();
        // 32765 letters and one start marker make 32766 bytes, exactly the limit, with the marker
        // as the last byte. The other file is one byte over it.
        write("longest.topic", std::string(32765, 'a') + '\x01');
        write("too-long.topic", std::string(32767, 'a'));
    }
    void TearDown() override
    {
        for (const char *name : {"longest.topic", "too-long.topic"})
            std::remove((dir_ + prefix_ + name).c_str());
    }
    // Gives the name without the folder, since run starts the tool in dir_ and the messages repeat
    // the name as it was typed.
    std::string file(const char *name) const { return prefix_ + name; }
    Outcome run(std::vector<std::string> args) const { return run_tool(args, Stdout::pipe, {}, dir_); }

private:
    void write(const char *name, const std::string &bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the tool started later sees the whole file. Binary mode keeps the bytes from being
        // changed on the way.
        std::ofstream(dir_ + prefix_ + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    // The process id keeps test processes that run at the same time from writing over each other's
    // files in the shared temporary folder.
    std::string prefix_ = "tagweft-tool-" + std::to_string(getpid()) + "-";
};

// The longest text in bytes. Its terminator is then position 32767, which
// TheLongestIsAddressableToItsTerminator asks for. The notation test has its own constant of this
// name and value, so a change of the limit has to reach both.
constexpr std::size_t kLongest = 32766;

TEST_F(LongText, OneByteTooManyForPositions)
{
    // The first list spells out its type because the element type of the outer braces is deduced
    // from it; bare braces alone would give the compiler nothing to deduce from.
    for (std::vector<std::string> args : {std::vector<std::string>{"at", file("too-long.topic"), "1"},
                                          {"widen", file("too-long.topic"), "jump", "1", "1"}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.err, "tagweft: " + args[0] + ": " + file("too-long.topic") +
                             ": 32767 bytes, longer than 32766, more than the library's positions can address\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    // check differs from the two commands above: it still prints its summary, counting the refused
    // file as not read, so its standard output is not empty.
    Outcome check = run({"check", file("too-long.topic")});
    EXPECT_EQ(check.out, "0 files checked: 0 errors, 0 warnings, 1 file not read\n");
    EXPECT_EQ(check.status, 2);
}

// show and strip need no position: they read a text of any length, and
// show says where the library's positions end.
TEST_F(LongText, ShowAndStripReadAnyLength)
{
    // A length over the limit is no error here: strip says nothing about it.
    Outcome strip = run({"strip", file("too-long.topic")});
    EXPECT_EQ(strip.out, std::string(32767, 'a'));
    EXPECT_EQ(strip.err, "");
    EXPECT_EQ(strip.status, 0);

    // show puts its remark on standard error and still gives status 0, so a pipe into another
    // command gets the text alone.
    Outcome show = run({"show", file("too-long.topic")});
    EXPECT_EQ(show.out, std::string(32767, 'a') + "\n");
    EXPECT_EQ(show.err, "tagweft: show: note: " + file("too-long.topic") +
                            ": 32767 bytes, longer than 32766, more than the library's positions can address; "
                            "'show' reads it all, but 'check', 'at' and 'widen' refuse it\n");
    EXPECT_EQ(show.status, 0);
}

TEST_F(LongText, TheLongestIsAddressableToItsTerminator)
{
    Outcome check = run({"check", file("longest.topic")});
    // A long line is cut at the front. The three dots and 36 letters make 39 characters before the
    // tag, which is why the caret line has 39 spaces. The expected text is built from these
    // numbers, so they must change together.
    EXPECT_EQ(check.out, file("longest.topic") + ":1:32766: error: marker 1 (jump link start) unclosed\n"
                                                 " 1 | ..." + std::string(36, 'a') + "{1:jump>\n"
                                                 "   | " + std::string(39, ' ') + "^\n"
                                                 "1 file checked: 1 error, 0 warnings\n");
    EXPECT_EQ(check.status, 1);

    // The file has 32766 bytes, so 32767 names the terminator. The link starts at the last byte
    // and holds nothing, so no indented line with its text follows the sentence.
    Outcome at = run({"at", file("longest.topic"), "32767"});
    EXPECT_EQ(at.out, "position 32767 (line 1, column 32767) is inside a jump link: start marker 1 at position 32766, "
                      "no end marker 31 (the text ends first)\n");
    EXPECT_EQ(at.status, 0);
}

// ---------------------------------------------------------------------------
// --help goes to standard output with status 0.

struct HelpCase {
    const char *name;
    std::vector<std::string> args;
    std::string usage; // the first line
};

void PrintTo(const HelpCase &c, std::ostream *os) { print_args(c, os); }

class Help : public testing::TestWithParam<HelpCase> {};

TEST_P(Help, PrintsUsage)
{
    const HelpCase &c = GetParam();
    Outcome r = run_tool(c.args);
    // Compares the first line alone and leaves the wording of the rest free. If the output had no
    // line feed, find would give npos and substr the whole output.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Asking for help wins over running the command, also after operands, as AfterOperands shows. The
// last two are topics and not commands, so their first line is a title and not a usage line.
INSTANTIATE_TEST_SUITE_P(Commands, Help, testing::Values(
    HelpCase{"Tool", {"--help"}, "usage: tagweft COMMAND [OPTION...] OPERAND..."},
    HelpCase{"Show", {"show", "--help"},
             "usage: tagweft show [--color=WHEN] [--format=FORMAT] [--include=PATTERN]... [--exclude=PATTERN]... "
             "[FILE...]"},
    HelpCase{"Check", {"check", "-h"},
             "usage: tagweft check [-q] [--strict] [--color=WHEN] [--format=FORMAT] [--include=PATTERN]... "
             "[--exclude=PATTERN]... [FILE...]"},
    HelpCase{"Fix", {"fix", "--help"},
             "usage: tagweft fix [--dry-run] [--include=PATTERN]... [--exclude=PATTERN]... [FILE...]"},
    HelpCase{"Strip", {"strip", "--help"}, "usage: tagweft strip [--include=PATTERN]... [--exclude=PATTERN]... [FILE...]"},
    HelpCase{"Pack", {"pack", "--help"}, "usage: tagweft pack [--encoding=ENCODING] [FILE]"},
    HelpCase{"At", {"at", "--help"}, "usage: tagweft at [--format=FORMAT] [FILE...] POSITION"},
    HelpCase{"Widen", {"widen", "--help"},
             "usage: tagweft widen [--raw] [--color=WHEN] [--format=FORMAT] [FILE] KIND START END"},
    HelpCase{"AfterOperands", {"at", "words.topic", "--help"}, "usage: tagweft at [--format=FORMAT] [FILE...] POSITION"},
    HelpCase{"HelpCommand", {"help", "pack"}, "usage: tagweft pack [--encoding=ENCODING] [FILE]"},
    HelpCase{"Json", {"help", "json"}, "The JSON that --format=json writes ('check', 'at', 'widen' and 'show')."},
    HelpCase{"Notation", {"help", "notation"}, "The tag notation: what 'tagweft show' prints and 'tagweft pack' reads."}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Colour: only when asked for, or by default on a terminal without NO_COLOR.

struct ColorCase {
    const char *name;
    std::vector<std::string> args;
    Stdout to;
    // Variables set in the tool's environment after run_tool has removed NO_COLOR and set
    // TERM=xterm; an empty list therefore means a terminal that takes colour.
    Env env;
    bool colored;
};

void PrintTo(const ColorCase &c, std::ostream *os) { print_args(c, os); }

class Color : public testing::TestWithParam<ColorCase> {};

TEST_P(Color, OnlyWhereWanted)
{
    const ColorCase &c = GetParam();
    // Only the terminal cases are skipped under a launcher; those that write to a pipe still run
    // there.
    if (c.to == Stdout::terminal && launched())
        GTEST_SKIP() << "a launched tool (TAGWEFT_TOOL_LAUNCHER) does not see the pseudo-terminal as its console";
    Outcome r = run_tool(c.args, c.to, c.env);
    // Tests for the presence of colour and not for its exact sequences, so the colours can change
    // without touching the cases. The output is added to the message on failure.
    EXPECT_EQ(has_color(r.out), c.colored) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

// The order of precedence these cases fix: --color=always or never decides alone, even against
// NO_COLOR or a terminal. With auto, or without the option, colour needs a terminal, no NO_COLOR
// and a TERM other than "dumb". The bare option and the spelling --colour mean the same as
// --color=always and --color.
INSTANTIATE_TEST_SUITE_P(Show, Color, testing::Values(
    ColorCase{"AlwaysInAPipe", {"show", "--color=always", "all-markers.topic"}, Stdout::pipe, {}, true},
    ColorCase{"BareOptionMeansAlways", {"show", "--color", "all-markers.topic"}, Stdout::pipe, {}, true},
    ColorCase{"NeverOnATerminal", {"show", "--color=never", "all-markers.topic"}, Stdout::terminal, {}, false},
    ColorCase{"AutoInAPipe", {"show", "all-markers.topic"}, Stdout::pipe, {}, false},
    ColorCase{"AutoOnATerminal", {"show", "all-markers.topic"}, Stdout::terminal, {}, true},
    ColorCase{"AutoWithNoColor", {"show", "--color=auto", "all-markers.topic"}, Stdout::terminal, {{"NO_COLOR", "1"}},
              false},
    ColorCase{"AutoOnADumbTerminal", {"show", "all-markers.topic"}, Stdout::terminal, {{"TERM", "dumb"}}, false},
    ColorCase{"AlwaysDespiteNoColor", {"show", "--color=always", "all-markers.topic"}, Stdout::pipe,
              {{"NO_COLOR", "1"}}, true},
    ColorCase{"WidenedText", {"widen", "--color=always", "after-link.topic", "bitmap", "3", "3"}, Stdout::pipe, {},
              true},
    ColorCase{"ColourSpeltSo", {"show", "--colour=always", "all-markers.topic"}, Stdout::pipe, {}, true},
    ColorCase{"CheckOnATerminal", {"check", "all-markers.topic", "odd-line-ends.topic"}, Stdout::terminal, {}, true},
    ColorCase{"CheckWithNoColor", {"check", "odd-line-ends.topic", "all-markers.topic"}, Stdout::terminal,
              {{"NO_COLOR", "1"}}, false},
    ColorCase{"CheckInAPipe", {"check", "--colour", "all-markers.topic", "odd-line-ends.topic"}, Stdout::pipe, {},
              true}),
    [](const auto &info) { return std::string(info.param.name); });

// Colour only adds to the text: without its escape sequences the output is
// the plain output.
TEST(Color, ChangesNothingElse)
{
    // Two kinds of text: one full of markers, which are shown as tags, and one whose odd bytes are
    // shown as escapes. Both runs write to a pipe, so no terminal changes the line ends between
    // them.
    for (const char *fixture : {"all-markers.topic", "escapes.topic"}) {
        SCOPED_TRACE(fixture);
        Outcome colored = run_tool({"show", "--color=always", fixture});
        Outcome plain = run_tool({"show", "--color=never", fixture});
        EXPECT_EQ(without_color(colored.out), plain.out);
    }
}

// ---------------------------------------------------------------------------
// --version: the tool's and the library's, which are released together.

TEST(Version, GivesTheToolsAndTheLibrarys)
{
    Outcome r = run_tool({"--version"});
    // TAGWEFT_PROJECT_VERSION must be a string literal, since it is joined to its neighbours by
    // the compiler. Using it for both lines demands that the tool and the library report the same
    // version.
    EXPECT_EQ(r.out, "tagweft " TAGWEFT_PROJECT_VERSION "\nbuilt against the tagweft library " TAGWEFT_PROJECT_VERSION "\n");
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------
// pack, the inverse of show, run as a user runs it: show's output piped in.

std::string file_bytes(const std::filesystem::path &path)
{
    // Binary mode keeps CR LF pairs as they are, which the comparisons with packed bytes need. A
    // file that cannot be opened gives an empty string and no error, so the mistake shows up in
    // the comparison that follows.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Pack, GivesBackEveryFixtureShowPrinted)
{
    std::vector<std::filesystem::path> topics;
    // Fixtures are found by their extension, so a new .topic file is tested without a change here.
    // The one with a NUL byte is left out because show refuses it and would have nothing to pack.
    for (const auto &entry : std::filesystem::directory_iterator(TAGWEFT_FIXTURES))
        if (entry.path().extension() == ".topic" && entry.path().filename() != "nul-byte.topic")
            topics.push_back(entry.path());
    topics.emplace_back(TAGWEFT_SAMPLES "/getting-started.topic");
    for (const auto &topic : topics) {
        // The folder is listed in no fixed order, so a failure inside the loop needs the file's
        // name beside it.
        SCOPED_TRACE(topic.filename().string());
        for (const char *color : {"--color=never", "--color=always"}) {
            Outcome shown = run_tool({"show", color, topic.string()});
            // show's output becomes pack's standard input. Coloured output goes in with its escape
            // sequences, so pack has to pass over them. For the empty topic show prints nothing,
            // run_tool closes the input at once, and pack must give back no bytes.
            Outcome packed = run_tool({"pack", "-"}, Stdout::pipe, {}, TAGWEFT_FIXTURES, shown.out);
            EXPECT_EQ(packed.out, file_bytes(topic)) << color;
            EXPECT_EQ(packed.status, 0) << packed.err;
        }
    }
}

// Columns in pack's messages count the notation and not the packed text: "{3:font>caf" has 11
// characters, so the accented letter is at column 12 although it follows just four packed bytes.
// In Utf8Encoding the raw character becomes one byte, but \xc3 and \xe9 written as escapes stay
// the bytes they name. A byte order mark is dropped at the front only, and when written as escapes
// it is kept.
INSTANTIATE_TEST_SUITE_P(Pack, Output, testing::Values(
    // Notation as a person writes it: LF or CR LF line ends, bytes raw.
    // UTF-8 from an editor is packed as its bytes, with a warning, or as
    // the 8-bit bytes of its characters when asked to.
    Case{"WrittenByHand", {"pack", "-"}, 0, "\x03" "caf\xc3\xa9\x1c\r\n\x07" "a\tb\x1d",
         "tagweft: pack: (standard input):1:12: warning: '\\xc3\\xa9' looks like a UTF-8 character, packed as its 2 "
         "bytes; topic text holds 8-bit bytes: --encoding=utf-8 packs each character as one byte, "
         "--encoding=latin-1 keeps the bytes without this warning\n",
         "{3:font>caf\xc3\xa9<28:end font}\r\n{7:indent>a\tb<29:end indent}\n"},
    Case{"Utf8Encoding", {"pack", "--encoding=utf-8"}, 0, "caf\xe9 \xc3\xe9", "", "caf\xc3\xa9 \\xc3\\xe9\n"},
    Case{"Latin1Encoding", {"pack", "--encoding", "latin-1", "-"}, 0, "caf\xc3\xa9", "", "caf\xc3\xa9\n"},
    // Saved by an editor that puts a byte order mark in front.
    Case{"ByteOrderMarkPassedOver", {"pack", "-"}, 0, "\xef\xbb\xbf" "a", "", "\xef\xbb\xbf\\xef\\xbb\\xbfa\n"},
    Case{"LessThanSignsAreText", {"pack", "-"}, 0, "a<b <31:end \x1f", "", "a<b <31:end <31:end link|bitmap}"}),
    case_name);

// These run through the same test as the other errors, so they also demand that standard output
// stay empty: pack prints none of the text before the mistake. Places are line and column of the
// notation, and a tag that is nearly right gets a suggestion.
INSTANTIATE_TEST_SUITE_P(Pack, BadInput, testing::Values(
    ErrorCase{"UnknownTag", {"pack", "unknown-tag.notation"},
              "pack: unknown-tag.notation:1:3: expected a start tag such as {1:jump> (CODE:NAME as 'tagweft help "
              "notation' lists them), or \\{ for a brace; '{9:nine>' is no tag: did you mean {3:font>?"},
    // A misspelt end tag is reported where it starts, not at its brace.
    ErrorCase{"MisspeltEndTag", {"pack", "misspelt-end.notation"},
              "pack: misspelt-end.notation:1:12: expected an end tag such as <31:end link|bitmap}; "
              "'<31:end lnik|bitmap}' is no tag: did you mean <31:end link|bitmap}?"},
    ErrorCase{"MisspeltStartTag", {"pack", "misspelt-start.notation"},
              "pack: misspelt-start.notation:2:1: expected a start tag such as {1:jump> (CODE:NAME as 'tagweft help "
              "notation' lists them), or \\{ for a brace; '{7:indnet>' is no tag: did you mean {7:indent>?"},
    ErrorCase{"NoByteForTheCharacter", {"pack", "--encoding=utf-8", "euro.notation"},
              "pack: euro.notation:1:3: expected a character that fits in a byte (U+0000 to U+00FF): U+20AC does "
              "not, and topic text holds 8-bit bytes"},
    ErrorCase{"NoUtf8", {"pack", "--encoding=utf-8", "latin1.notation"},
              "pack: latin1.notation:1:4: expected UTF-8 (--encoding=utf-8), not the byte \\xe9"},
    ErrorCase{"UnknownEscape", {"pack", "bad-escape.notation"},
              "pack: bad-escape.notation:2:10: expected one of \\\\ \\{ \\} \\t \\r \\n or \\xHH after a backslash"},
    ErrorCase{"StrayBrace", {"pack", "stray-brace.notation"},
              "pack: stray-brace.notation:1:7: expected \\} for a brace: an unescaped '}' only ends an end tag such "
              "as <31:end link|bitmap}"},
    ErrorCase{"ShortHexEscape", {"pack", "short-hex.notation"},
              "pack: short-hex.notation:1:6: expected two hex digits after \\x"},
    ErrorCase{"NulEscape", {"pack", "nul-escape.notation"},
              "pack: nul-escape.notation:1:5: expected \\xHH of a byte other than 00: topic text cannot hold a NUL "
              "byte"},
    ErrorCase{"MissingFile", {"pack", "missing.notation"},
              "pack: missing.notation: cannot open: No such file or directory"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files the test writes: names no fixture should have, and long texts.

class Written : public testing::Test {
protected:
    // Removes the files by the names that write has noted, so a test has to create its files
    // through write to have them cleared away.
    void TearDown() override
    {
        for (const std::string &name : written_)
            std::remove((dir_ + name).c_str());
    }
    void write(const std::string &name, const std::string &bytes)
    {
        // The file is closed at the end of this statement, before the tool can be started on it.
        std::ofstream(dir_ + name, std::ios::binary) << bytes;
        written_.push_back(name);
    }
    Outcome run(const std::vector<std::string> &args, const std::string &input = "") const
    {
        return run_tool(args, Stdout::pipe, {}, dir_, input);
    }
    // Tests put this in front of the names they write, so that files from test processes running
    // side by side do not collide. It is visible to the tests because the expected messages
    // contain it too.
    const std::string prefix_ = "tagweft-tool-" + std::to_string(getpid()) + "-";

private:
    std::string dir_ = testing::TempDir();
    std::vector<std::string> written_;
};

TEST_F(Written, NamesAreEscapedInFindings)
{
    if (launched())
        GTEST_SKIP() << "Windows takes no control bytes in file names";
    // The name holds an escape sequence, a BEL and a byte above 127. The expected line has all of
    // them spelled out in characters, so a file name cannot send control bytes to the terminal
    // through a finding.
    std::string name = prefix_ + "\x1b]0;title\x07\xe9.topic";
    write(name, "\x01" "a");
    Outcome r = run({"check", name});
    EXPECT_EQ(r.out, prefix_ + "\\x1b]0;title\\x07\\xe9.topic:1:1: error: marker 1 (jump link start) unclosed\n"
                               " 1 | {1:jump>a\n   | ^\n1 file checked: 1 error, 0 warnings\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Written, PackRefusesATextTooLongForTheLibrary)
{
    // The line feed at the end belongs to the notation and is not packed, so the result is exactly
    // as long as the limit.
    Outcome longest = run({"pack", "-"}, std::string(kLongest, 'a') + "\n");
    EXPECT_EQ(longest.out.size(), kLongest);
    EXPECT_EQ(longest.status, 0);

    // 32765 letters and one marker reach the limit, and "b" is one byte too many. The tag takes
    // eight characters in the notation, so "b" stands at column 32765 + 8 + 1 = 32774, the place
    // in the message.
    Outcome too_long = run({"pack", "-"}, std::string(kLongest - 1, 'a') + "{1:jump>b\n");
    EXPECT_EQ(too_long.err, "tagweft: pack: (standard input):1:32774: expected the text to end before: a topic "
                            "holds at most 32766 bytes\n");
    EXPECT_EQ(too_long.out, "");
    EXPECT_EQ(too_long.status, 2);
}

// ---------------------------------------------------------------------------
// --format=json: parsed, and its members checked against what the text
// output says.

using Value = nlohmann::json;

// Checks the end of the output as well as the syntax: the document must be an object followed by a
// line feed and nothing more.
Value json_of(const Outcome &r)
{
    EXPECT_TRUE(r.out.ends_with("}\n")) << r.out;
    try {
        return Value::parse(r.out);
    } catch (const std::exception &e) {
        // A text that does not parse fails the test here, with the text in the message. The empty
        // object lets the caller go on until its first at(), which throws for the absent member.
        ADD_FAILURE() << e.what() << " in: " << r.out;
        return Value::object();
    }
}

// A string of the tool's JSON as the bytes it stands for: each code point
// (U+0000 to U+00FF) one byte.
std::string bytes_of(const Value &v)
{
    // nlohmann's library hands strings over as UTF-8, so code points from U+0080 to U+00FF arrive
    // as two bytes and have to be joined again. get throws when the value is not a string.
    std::string utf8 = v.get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8.at(i));
        // Those code points begin with 0xc2 or 0xc3. For c3 a9 the low five bits of the first byte
        // give 3, moved up to 0xc0, and the low six bits of the second give 0x29: together 0xe9.
        if (b >= 0xc2 && b <= 0xc3 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((b & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f));
            // The second byte has been used; without this step it would be looked at again as a
            // character of its own.
            ++i;
        } else {
            EXPECT_LT(b, 0x80) << "a code point above U+00FF in " << v;
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// Checks the three ways a place is given against each other. at() throws if the place is null or
// lacks a member, so a place that is not there ends the test.
void expect_place(const Value &place, long long position, long long line, long long column)
{
    EXPECT_EQ(place.at("position").get<long long>(), position);
    EXPECT_EQ(place.at("line").get<long long>(), line);
    EXPECT_EQ(place.at("column").get<long long>(), column);
}

TEST(Json, CheckGivesEveryFindingAndTheTotals)
{
    // The unreadable file stands in the middle to show that it keeps its turn: the list has three
    // entries, and the file after it is still checked.
    Outcome r = run_tool({"check", "--format=json", "several-problems.topic", "missing.topic", "odd-line-ends.topic"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tagweft: check: missing.topic: cannot open: No such file or directory\n");
    Value doc = json_of(r);
    EXPECT_EQ(bytes_of(doc.at("command")), "check");
    const Value &files = doc.at("files");
    // An ASSERT, because the lines below go by index and would mean nothing if a file had been
    // left out.
    ASSERT_EQ(files.size(), 3u);

    EXPECT_EQ(bytes_of(files.at(0).at("file")), "several-problems.topic");
    EXPECT_EQ(files.at(0).at("errors").get<long long>(), 3);
    EXPECT_EQ(files.at(0).at("warnings").get<long long>(), 0);
    const Value &stray = files.at(0).at("findings").at(0);
    EXPECT_EQ(bytes_of(stray.at("severity")), "error");
    EXPECT_EQ(bytes_of(stray.at("kind")), "closes_nothing");
    EXPECT_EQ(stray.at("marker").get<long long>(), 31);
    expect_place(stray.at("place"), 5, 1, 5);
    EXPECT_EQ(bytes_of(stray.at("message")), "marker 31 (link or bitmap reference end) closes nothing");
    EXPECT_EQ(bytes_of(files.at(0).at("findings").at(2).at("kind")), "unclosed");
    expect_place(files.at(0).at("findings").at(2).at("place"), 20, 3, 7);

    EXPECT_EQ(bytes_of(files.at(1).at("file")), "missing.topic");
    // The same words as on standard error, without the leading tool and command names.
    EXPECT_EQ(bytes_of(files.at(1).at("failure")), "missing.topic: cannot open: No such file or directory");

    const Value &lf = files.at(2).at("findings").at(0);
    EXPECT_EQ(bytes_of(lf.at("severity")), "warning");
    EXPECT_EQ(bytes_of(lf.at("kind")), "line_feed_alone");
    // A line end problem concerns no marker, and the member is then null, not left out. One
    // finding stands for both lone line feeds, as its count of 2 says, and its place is that of
    // the first.
    EXPECT_TRUE(lf.at("marker").is_null());
    EXPECT_EQ(lf.at("count").get<long long>(), 2);
    expect_place(lf.at("place"), 4, 1, 4);
    EXPECT_EQ(bytes_of(files.at(2).at("findings").at(1).at("kind")), "carriage_return_alone");

    // The totals cover the files that were read, and status repeats the exit status: 2 for the
    // missing file, although there were errors as well.
    EXPECT_EQ(doc.at("errors").get<long long>(), 3);
    EXPECT_EQ(doc.at("warnings").get<long long>(), 2);
    EXPECT_EQ(doc.at("status").get<long long>(), 2);
}

TEST(Json, CheckOfALinkCutOffByALineBreak)
{
    Value doc = json_of(run_tool({"check", "--format=json", "link-across-lines.topic"}));
    const Value &finding = doc.at("files").at(0).at("findings").at(0);
    // A link cut off by a line break has a kind of its own, apart from the "unclosed" of a marker
    // whose end is missing altogether; the marker named is the link's start marker.
    EXPECT_EQ(bytes_of(finding.at("kind")), "line_break_in_link");
    EXPECT_EQ(finding.at("marker").get<long long>(), 1);
    expect_place(finding.at("place"), 1, 1, 1);
    EXPECT_EQ(doc.at("status").get<long long>(), 1);
}

TEST(Json, AtGivesEachConstructWithItsMarkers)
{
    // The last operand is the position and applies to both files, so position 8 is looked up
    // twice, in two different texts.
    Value doc = json_of(run_tool({"at", "--format=json", "link-in-font.topic", "link-across-lines.topic", "8"}));
    EXPECT_EQ(bytes_of(doc.at("command")), "at");
    const Value &nested = doc.at("files").at(0);
    expect_place(nested.at("place"), 8, 1, 8);
    // Outermost first: the font change holds the link.
    const Value &link = nested.at("constructs").at(1);
    EXPECT_EQ(bytes_of(link.at("construct")), "a pop-up link");
    EXPECT_EQ(bytes_of(link.at("text")), "pop");
    EXPECT_EQ(bytes_of(link.at("kind")), "popup");
    EXPECT_EQ(link.at("start_marker").get<long long>(), 2);
    expect_place(link.at("start"), 8, 1, 8);
    EXPECT_EQ(link.at("end_marker").get<long long>(), 31);
    EXPECT_EQ(bytes_of(link.at("end_found")), "found");
    expect_place(link.at("end"), 12, 1, 12);
    EXPECT_TRUE(link.at("line_break").is_null());
    const Value &font = nested.at("constructs").at(0);
    // Text in the JSON is given as raw bytes, with the inner link's markers 2 and 31 in it and not
    // as tags. The text output of the same case shows them as tags.
    EXPECT_EQ(bytes_of(font.at("text")), "big \x02pop\x1f");
    EXPECT_EQ(bytes_of(font.at("kind")), "font");
    EXPECT_EQ(font.at("font_number").get<long long>(), 1);
    expect_place(font.at("start"), 3, 1, 3);
    expect_place(font.at("end"), 13, 1, 13);

    // Position 8 is on the second line of this text, inside the link that
    // the line break cuts: from there, its end is found.
    const Value &across = doc.at("files").at(1);
    expect_place(across.at("place"), 8, 2, 1);
    EXPECT_EQ(bytes_of(across.at("constructs").at(0).at("end_found")), "found");
    expect_place(across.at("constructs").at(0).at("end"), 12, 2, 5);

    // The same link asked about from before the break: now the search for the end stops there, so
    // end is null and line_break holds the place. In the other answers line_break is null and end
    // is set.
    Value cut = json_of(run_tool({"at", "--format=json", "link-across-lines.topic", "3"}));
    const Value &open = cut.at("files").at(0).at("constructs").at(0);
    EXPECT_EQ(bytes_of(open.at("end_found")), "line break");
    EXPECT_TRUE(open.at("end").is_null());
    expect_place(open.at("line_break"), 6, 1, 6);
}

TEST(Json, WidenGivesTheSelectionTheLibrarysValuesAndTheMarkersTakenIn)
{
    Outcome widened = run_tool({"widen", "--format=json", "after-link.topic", "bitmap", "3", "3"});
    EXPECT_EQ(widened.status, 0);
    Value doc = json_of(widened);
    EXPECT_EQ(bytes_of(doc.at("command")), "widen");
    EXPECT_EQ(bytes_of(doc.at("kind")), "bitmap");
    expect_place(doc.at("selection").at("start"), 3, 1, 3);
    EXPECT_TRUE(doc.at("widened").get<bool>());
    EXPECT_EQ(doc.at("result").get<long long>(), 0);
    // The library's own numbers stand beside the places made from them: start 1 gives the first
    // position 2, and end 7 gives the last position 6.
    EXPECT_EQ(doc.at("library").at("start").get<long long>(), 1);
    EXPECT_EQ(doc.at("library").at("end").get<long long>(), 7);
    expect_place(doc.at("first"), 2, 1, 2);
    expect_place(doc.at("last"), 6, 1, 6);
    EXPECT_EQ(bytes_of(doc.at("text")), "link\x1f");
    EXPECT_TRUE(doc.at("refusal").is_null());
    // The selection runs over the end marker of the link before it, and takes_in lists such
    // markers. The size is asserted first because the next lines read entry 0.
    ASSERT_EQ(doc.at("takes_in").size(), 1u);
    EXPECT_EQ(doc.at("takes_in").at(0).at("marker").get<long long>(), 31);
    expect_place(doc.at("takes_in").at(0).at("place"), 6, 1, 6);

    Outcome refused = run_tool({"widen", "--format=json", "lines.topic", "jump", "5", "12"});
    EXPECT_EQ(refused.status, 1);
    Value no = json_of(refused);
    EXPECT_FALSE(no.at("widened").get<bool>());
    // The library's result is passed on as it is: 0 when the selection was widened, negative when
    // it was refused.
    EXPECT_EQ(no.at("result").get<long long>(), -8);
    EXPECT_EQ(no.at("library").at("start").get<long long>(), 4);
    expect_place(no.at("refusal").at("place"), 9, 1, 9);
    // A refused selection has a refusal and null for first and text; a widened one, as above, has
    // it the other way round. Readers of the JSON can rely on the members being there in both
    // cases.
    EXPECT_TRUE(no.at("first").is_null());
    EXPECT_TRUE(no.at("text").is_null());

    // The start marker that the end scan met, not the closed link before.
    Outcome barrier = run_tool({"widen", "--format", "json", "-", "jump", "5", "7"}, Stdout::pipe, {},
                               TAGWEFT_FIXTURES, "\x01" "a\x1f wo\x01" "rd\x1f");
    // The bytes are 1, "a", 31, a space, "w", "o" and then the second marker 1, so position 7 is
    // the marker after the selected word. Position 1 would be the closed link.
    expect_place(json_of(barrier).at("refusal").at("place"), 7, 1, 7);

    // A byte left out before a lone line feed.
    Outcome lf = run_tool({"widen", "--format=json", "-", "jump", "1", "6"}, Stdout::pipe, {}, TAGWEFT_FIXTURES,
                          "hello\nworld");
    // In "hello" and a line feed the feed is at position 6, and the byte left out is the "o" at 5.
    expect_place(json_of(lf).at("left_out"), 5, 1, 5);
}

// Every byte value but NUL survives the trip through a JSON string, as does
// a file name.
TEST_F(Written, JsonShowGivesTheTextByteForByte)
{
    std::string text;
    for (int b = 1; b < 256; ++b)
        text += static_cast<char>(b);
    // Windows takes neither control bytes nor quotes in file names.
    std::string name = prefix_ + (launched() ? "plain.topic" : "\"quoted\\\xe9\x1b.topic");
    // Under a launcher the plain name is used, so the text is still tested there even though the
    // quoting of names is not.
    write(name, text);
    Outcome r = run({"show", "--format=json", name});
    Value doc = json_of(r);
    // Looks for four bytes that the text holds as they are: one control byte, DEL, and the lowest
    // and highest byte above 127. An unescaped copy of the text would bring them into the output.
    EXPECT_EQ(r.out.find_first_of("\x7f\x80\xff\x1b"), std::string::npos) << "JSON output is ASCII";
    const Value &file = doc.at("files").at(0);
    EXPECT_EQ(bytes_of(file.at("file")), name);
    EXPECT_EQ(file.at("length").get<long long>(), 255);
    EXPECT_EQ(bytes_of(file.at("text")), text);
    // Ties the JSON to the text output: the notation member has to equal what show prints without
    // the option, including the last line break.
    EXPECT_EQ(bytes_of(file.at("notation")), run({"show", name}).out);
    const Value &markers = file.at("markers");
    // Asserted because the loop uses the same index for codes, which has ten entries.
    ASSERT_EQ(markers.size(), 10u);
    const int codes[] = {1, 2, 3, 4, 5, 6, 7, 28, 29, 31};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers.at(i).at("marker").get<long long>(), codes[i]);
        EXPECT_EQ(markers.at(i).at("opens").get<bool>(), codes[i] < 8);
        // The text holds a line feed at position 10: later markers are on
        // line 2.
        expect_place(markers.at(i).at("place"), codes[i], codes[i] < 10 ? 1 : 2, codes[i] < 10 ? codes[i] : codes[i] - 10);
    }
    EXPECT_EQ(bytes_of(markers.at(0).at("tag")), "{1:jump>");
}

// ---------------------------------------------------------------------------
// The manual page: it renders without warnings, and it names every command
// and option that --help names.

// The standard output and exit status of a shell command.
Outcome read_command(const std::string &command)
{
    Outcome r;
    // The command goes through a shell, so it may hold variables and redirections. If it cannot be
    // started at all, the status stays -1.
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // fread gives 0 at the end of the output, which ends the loop. Reading to the end before
        // pclose lets the command finish its writing.
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            r.out.append(buffer, got);
        int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

// The manual page rendered as plain text, 80 columns wide, with the
// warnings of its rendering in `err`.
Outcome rendered_man_page()
{
    Outcome man;
    // A fixed width, cat as the pager and the C locale make the page independent of the user's
    // settings. The path stands between single quotes for the shell, so it must not hold one
    // itself.
    std::string command = "MANWIDTH=80 MANPAGER=cat PAGER=cat LC_ALL=C man --warnings -l '" TAGWEFT_MAN_PAGE "'";
    // The order of the redirections counts: standard error is first sent to the pipe, and then
    // standard output alone to /dev/null. The other way round both would be thrown away and no
    // warning would be seen.
    man.err = read_command(command + " 2>&1 >/dev/null").out;
    command += " 2>/dev/null";
    // The page is rendered a second time, with the warnings dropped, so that they do not mix with
    // the text. The status returned is that of this second run.
    Outcome page = read_command(command);
    man.out = page.out;
    man.status = page.status;
    return man;
}

bool have_man() { return std::system("command -v man >/dev/null 2>&1") == 0; }

// Runs of white space as one space, so that line breaks of the rendering do
// not matter.
std::string words(const std::string &text)
{
    // Leading and trailing white space goes as well: "a\n   b " becomes "a b". A usage line that
    // the page breaks over two lines can thus be found as one string.
    std::istringstream in(text);
    std::string word, out;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The command names in the overview's list, and each one's usage line and
// options from its --help.
struct HelpText {
    std::string name;
    std::string usage;                // without "usage: "
    std::vector<std::string> options; // e.g. "-q, --quiet", "--format=FORMAT"
};

// Works in two passes: the tool's own help gives the command names, and then each command's help
// gives its usage line and options. The manual page and the README are compared with this list, so
// it depends on the layout of the help text.
std::vector<HelpText> help_texts()
{
    std::vector<HelpText> found;
    std::istringstream overview(run_tool({"--help"}).out);
    std::string line;
    bool in_list = false;
    while (std::getline(overview, line)) {
        // The list starts after this heading and ends at the first blank line. If the heading were
        // worded differently, the result would be empty.
        if (line == "Commands:") {
            in_list = true;
        } else if (in_list && line.empty()) {
            break;
        } else if (in_list) {
            std::istringstream fields(line);
            HelpText h;
            // Takes the first word of the line, the command's name; the description after it is
            // not needed.
            fields >> h.name;
            found.push_back(h);
        }
    }
    for (HelpText &h : found) {
        std::istringstream help(run_tool({h.name, "--help"}).out);
        std::getline(help, h.usage);
        // Cuts off the seven characters of "usage: " without looking at them; the Help cases check
        // that they are there. A shorter line would make substr throw.
        h.usage = h.usage.substr(std::string("usage: ").size());
        bool in_options = false;
        while (std::getline(help, line)) {
            // Below this heading, an option is what stands from column 2 up to the next two
            // spaces. In a line such as "  -q, --quiet  text" those are found at 13, so the eleven
            // characters "-q, --quiet" are kept. A line without such a gap is kept to its end, and
            // lines that begin otherwise, such as continued descriptions, are passed over.
            if (line == "Options:")
                in_options = true;
            else if (in_options && line.starts_with("  -"))
                h.options.push_back(line.substr(2, line.find("  ", 2) - 2));
        }
    }
    return found;
}

TEST(ManPage, Renders)
{
    if (!have_man())
        GTEST_SKIP() << "man is not installed (install man-db and groff-base to check the manual page)";
    Outcome man = rendered_man_page();
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    // Guards against a page that renders without a warning because it is empty.
    EXPECT_NE(man.out.find("NAME"), std::string::npos) << man.out;
    std::istringstream lines(man.out);
    std::string line;
    // The page was asked for at 80 columns, so a longer line is one that could not be broken, such
    // as a wide example.
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 80u) << line;
}

TEST(ManPage, AgreesWithHelp)
{
    if (!have_man())
        GTEST_SKIP() << "man is not installed (install man-db and groff-base to check the manual page)";
    // The page's white space is evened out before the search. Usage lines get the same treatment;
    // options are searched for as the help gives them.
    std::string page = words(rendered_man_page().out);
    std::vector<HelpText> commands = help_texts();
    // An empty list would let the loop below pass without checking anything, for example after a
    // change to the layout of the help.
    ASSERT_FALSE(commands.empty());
    std::set<std::string> listed;
    for (const HelpText &h : commands) {
        SCOPED_TRACE(h.name);
        // Collected for the check in the other direction at the end of the test.
        listed.insert(h.name);
        EXPECT_NE(page.find(words(h.usage)), std::string::npos) << "usage line missing: " << h.usage;
        for (const std::string &option : h.options)
            EXPECT_NE(page.find(option), std::string::npos) << "option missing: " << option;
    }
    // And the page describes no command that --help does not list: each
    // command is a subsection headed by its name.
    std::ifstream source(TAGWEFT_MAN_PAGE);
    std::string line;
    while (std::getline(source, line)) {
        // Read from the page's source and not from its rendering, where a heading is hard to tell
        // from other text. ".SS " has four characters, and what follows is the command's name.
        if (line.starts_with(".SS ")) {
            EXPECT_TRUE(listed.count(line.substr(4))) << "the page describes " << line.substr(4);
        }
    }
}

// The README's usage lines are those of --help, one per command.
TEST(Readme, UsageLinesMatchHelp)
{
    // The usage line has to stand on a line of its own, indented by four spaces, and match
    // exactly. The line feeds on both sides keep a longer line that merely contains it from
    // passing.
    std::string readme = file_bytes(TAGWEFT_README);
    for (const HelpText &h : help_texts())
        EXPECT_NE(readme.find("\n    " + h.usage + "\n"), std::string::npos) << "README lacks: " << h.usage;
}


// ---------------------------------------------------------------------------
// Folders, and fix: files the test writes in a folder of its own.

namespace fs = std::filesystem;

class Folder : public testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test in this process a folder of its own, and the process id
        // keeps apart processes that run at the same time.
        static int count = 0;
        root_ = fs::path(testing::TempDir()) / ("tagweft-tool-" + std::to_string(getpid()) + "-" +
                                                std::to_string(++count));
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // A folder that its owner may not write cannot be emptied, so the rights are given back
        // first. The error_code forms are used so that a failure to clean up does not throw out of
        // TearDown.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }
    void write(const std::string &name, const std::string &bytes) const
    {
        // Makes the folders in between, so a test can write "help/sub/c.topic" without preparing
        // them. For a plain name the parent is root_, which exists already.
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const { return file_bytes(root_ / name); }
    Outcome run(const std::vector<std::string> &args, const Env &env = {}, const std::string &input = "") const
    {
        // The tool runs in the test's own folder, so operands and the names in messages are
        // relative to it, and expected texts need no temporary path.
        return run_tool(args, Stdout::pipe, env, root_.string(), input);
    }
    // The names in the folder, to see that nothing was left behind.
    std::set<std::string> names() const
    {
        // Holds the entries of the top folder only, in sorted order, so it can be compared with a
        // literal set whatever order the system lists them in.
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(root_))
            found.insert(entry.path().filename().string());
        return found;
    }
    fs::path root_;
};

// A help project: topics in folders, and files that are no topics.
class Project : public Folder {
protected:
    void SetUp() override
    {
        // Must come first: it chooses and creates root_, under which write puts the files.
        Folder::SetUp();
        // The counts in the tests rest on these texts: b.topic balances, a.topic has a stray end
        // marker, and c.topic and d.topic each have an unclosed start, which makes three errors.
        // notes.txt has a stray end marker too, so a run that wrongly took it in would show a
        // fourth. b is written before a, so the order in the output cannot come from the order of
        // writing.
        write("help/b.topic", "\x01" "b\x1f");
        write("help/a.topic", "a \x1f");
        write("help/sub/c.topic", "\x03" "c");
        write("help/drafts/d.topic", "\x07" "d");
        write("help/notes.txt", "\x1f");
    }
};

TEST_F(Project, CheckReadsEveryTopicBelowInPathOrder)
{
    Outcome r = run({"check", "-q", "--format", "json", "help"});
    EXPECT_EQ(r.out, "") << "-q prints no JSON either";
    r = run({"check", "--format", "json", "help"});
    Value doc = json_of(r);
    std::vector<std::string> files;
    for (const Value &file : doc.at("files"))
        files.push_back(bytes_of(file.at("file")));
    // The expected order is that of the whole paths: "help/b.topic" comes before
    // "help/drafts/d.topic", so files and folders are sorted together.
    EXPECT_EQ(files, (std::vector<std::string>{"help/a.topic", "help/b.topic", "help/drafts/d.topic",
                                               "help/sub/c.topic"}));
    EXPECT_EQ(doc.at("errors").get<long long>(), 3);
    EXPECT_EQ(r.status, 1);
}

struct FolderCase {
    const char *name;
    std::vector<std::string> args;
    std::string summary; // the last line of the output
};

// Project brings the fixture and WithParamInterface adds the parameter, which is how gtest lets an
// existing fixture take one.
class Patterns : public Project, public testing::WithParamInterface<FolderCase> {};

TEST_P(Patterns, ChooseTheFiles)
{
    Outcome r = run(GetParam().args);
    // Finds where the last line begins. The search starts at size - 2 to pass over the final line
    // feed: in "x\ny\n" it begins at 2, finds the feed at 1 and takes "y\n". With a single line
    // rfind gives npos, and adding 1 makes that 0, the whole output.
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last, GetParam().summary) << r.out;
    EXPECT_EQ(r.err, "");
}

// The counts follow from the Project files. Without drafts there remain a, b and c with two
// errors; "*.txt" and "a.*" together take notes.txt and a.topic, with one each. Several --include
// patterns add up, and a pattern with a slash is matched against the path and not the name alone.
INSTANTIATE_TEST_SUITE_P(Check, Patterns, testing::Values(
    FolderCase{"ExcludeAFolder", {"check", "--exclude=drafts", "help"}, "3 files checked: 2 errors, 0 warnings\n"},
    FolderCase{"ExcludeByPath", {"check", "--exclude", "sub/*", "help"}, "3 files checked: 2 errors, 0 warnings\n"},
    FolderCase{"IncludeOtherNames", {"check", "--include=*.txt", "--include=a.*", "help"},
               "2 files checked: 2 errors, 0 warnings\n"},
    FolderCase{"IncludeByPath", {"check", "--include=*/c.topic", "help"}, "1 file checked: 1 error, 0 warnings\n"},
    FolderCase{"SetsAndQuestionMarks", {"check", "--include=[ab].t?pic", "help"},
               "2 files checked: 1 error, 0 warnings\n"},
    // A file named on the command line is checked whatever the patterns.
    FolderCase{"NamedFilesAlways", {"check", "--include=*.txt", "help/a.topic"},
               "1 file checked: 1 error, 0 warnings\n"},
    FolderCase{"FolderAndFiles", {"check", "help/sub", "help/a.topic"}, "2 files checked: 2 errors, 0 warnings\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Project, ShowAndStripTakeFolders)
{
    // The folder holds one topic, so no header is printed; with more than one, as below, each text
    // gets its header.
    Outcome show = run({"show", "help/sub"});
    EXPECT_EQ(show.out, "{3:font>c\n");
    show = run({"show", "--exclude=drafts", "help"});
    EXPECT_EQ(show.out, "==> help/a.topic <==\na <31:end link|bitmap}\n\n==> help/b.topic <==\n"
                        "{1:jump>b<31:end link|bitmap}\n\n==> help/sub/c.topic <==\n{3:font>c\n");
    Outcome strip = run({"strip", "help"});
    // In path order the texts are "a ", "b", "d" and "c", written one after the other without a
    // line feed between them. notes.txt adds nothing, and the unclosed markers are no concern of
    // strip.
    EXPECT_EQ(strip.out, "a bdc");
    EXPECT_EQ(strip.status, 0);
}

TEST_F(Folder, ManyFilesGiveOneSummary)
{
    // The remainder is 7 for 7, 107 and 207, so three of the files hold a stray end marker and the
    // others a closed link.
    for (int i = 0; i < 300; ++i)
        write("many/" + std::to_string(i) + ".topic", i % 100 == 7 ? "\x1f" : "\x01" "a\x1f\r\n");
    Outcome r = run({"check", "many"});
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "300 files checked: 3 errors, 0 warnings\n");
    // A finding takes three lines, the message, the text and the caret, and the one summary makes
    // ten. More lines would mean a summary per file.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 * 3 + 1) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(Folder, AMissingFileStillGivesTheSummary)
{
    Outcome r = run({"check", "nope.topic"});
    EXPECT_EQ(r.out, "0 files checked: 0 errors, 0 warnings, 1 file not read\n");
    EXPECT_EQ(r.status, 2);
}

// An open construct before thousands of stray end markers: every one is
// reported, and the library agrees with the pairing.
TEST_F(Folder, EveryStrayEndMarkerAfterAnOpenConstruct)
{
    // 1 + 16000 + 16765 bytes make 32766, the longest text that check takes. A tool that is silent
    // for ten seconds over this file fails through the limit in run_tool.
    write("quad.topic", "\x07" + std::string(16000, 'x') + std::string(16765, '\x1f'));
    Value doc = json_of(run({"check", "--format=json", "quad.topic"}));
    const Value &findings = doc.at("files").at(0).at("findings");
    // One finding for the open start marker and one for each of the 16765 end markers. None of
    // them closes the indented passage, since 31 is not its end marker. Asserted because the last
    // one is read by its index.
    ASSERT_EQ(findings.size(), 16766u);
    EXPECT_EQ(bytes_of(findings.at(0).at("kind")), "unclosed");
    EXPECT_EQ(bytes_of(findings.at(16765).at("kind")), "closes_nothing");
    expect_place(findings.at(16765).at("place"), 32766, 1, 32766);
}

// fix: the changes reported, shown as a diff, made.
constexpr const char *kUnfixed = "one\ntwo \x1f\r\nthree\rfour \x01x";
// The stray marker goes but the space before it stays. The unclosed marker 1 on the last line is
// left alone: fix changes line ends and stray end markers here, and does not invent an end for a
// construct.
constexpr const char *kFixed = "one\r\ntwo \r\nthree\r\nfour \x01x";
constexpr const char *kChanges = "1:4: %s: line feed without a carriage return made CR LF\n"
                                 "2:5: %s: removed marker 31 (link or bitmap reference end), which closed nothing\n"
                                 "3:6: %s: carriage return without a line feed made CR LF\n";

std::string changes(const std::string &file, const char *done)
{
    std::string out;
    std::istringstream lines(kChanges);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line of kChanges holds %s once, and the two characters are replaced by the word
        // wanted. The file name is put in front, so the same table serves a file and standard
        // input.
        std::size_t at = line.find("%s");
        out += file + ":" + line.replace(at, 2, done) + "\n";
    }
    return out;
}

TEST_F(Folder, FixDryRunShowsWhatFixDoes)
{
    write("t.topic", kUnfixed);
    Outcome dry = run({"fix", "--dry-run", "t.topic"});
    // The return in the third line becomes a line break, so that hunk has one old line and two new
    // ones, "-3,1 +3,2". Removed lines show the odd line end as an escape, and the new lines no
    // longer have one.
    EXPECT_EQ(dry.out, changes("t.topic", "would fix") +
                           "--- t.topic\n+++ t.topic (fixed)\n"
                           "@@ -1,1 +1,1 @@\n-one\\n\n+one\n"
                           "@@ -2,1 +2,1 @@\n-two <31:end link|bitmap}\n+two \n"
                           "@@ -3,1 +3,2 @@\n-three\\rfour {1:jump>x\n+three\n+four {1:jump>x\n"
                           "1 of 1 file would change: 3 changes\n");
    EXPECT_EQ(dry.status, 0);
    // A dry run must leave the file as it was; this is read before the real run changes it.
    EXPECT_EQ(read("t.topic"), kUnfixed);

    Outcome fix = run({"fix", "t.topic"});
    EXPECT_EQ(fix.out, changes("t.topic", "fixed") + "1 of 1 file changed: 3 changes\n");
    EXPECT_EQ(fix.err, "");
    EXPECT_EQ(fix.status, 0);
    EXPECT_EQ(read("t.topic"), kFixed);
    // Nothing but the topic may remain in the folder, such as a file used while writing.
    EXPECT_EQ(names(), std::set<std::string>{"t.topic"});

    // Every line of this text changes: the diff's new lines are what show
    // prints of the fixed file.
    std::istringstream diff(dry.out);
    std::string line, added;
    // Collects the added lines without their plus sign. The header line with three plus signs
    // begins the same way and has to be left out.
    while (std::getline(diff, line))
        if (line.starts_with("+") && !line.starts_with("+++"))
            added += line.substr(1) + "\n";
    EXPECT_EQ(run({"show", "t.topic"}).out, added);
    // A second run finds nothing to change, so fix is stable on its own result; the marker it left
    // unclosed is not counted.
    Outcome again = run({"fix", "t.topic"});
    EXPECT_EQ(again.out, "0 of 1 file changed: 0 changes\n");
}

TEST_F(Folder, FixOfStandardInputWritesStandardOutput)
{
    // The fixed text takes standard output, so the list of changes moves to standard error, and no
    // summary line follows it.
    Outcome r = run({"fix"}, {}, kUnfixed);
    EXPECT_EQ(r.out, kFixed);
    EXPECT_EQ(r.err, changes("(standard input)", "fixed"));
    EXPECT_EQ(r.status, 0);
}

// An interrupted write leaves the file as it was and nothing beside it.
TEST_F(Folder, FixInterruptedLeavesTheFileWhole)
{
    write("t.topic", kUnfixed);
    for (const char *fault : {"write", "rename"}) {
        SCOPED_TRACE(fault);
        // The variable makes the tool fail on purpose at the step it names. In both cases the old
        // text has to be there in full and the folder has to hold no other file, which the last
        // two checks confirm.
        Outcome r = run({"fix", "t.topic"}, {{"TAGWEFT_FIX_FAULT", fault}});
        EXPECT_EQ(r.status, 2);
        // Only the start and the end of the message are compared, which leaves the reason between
        // them free.
        EXPECT_TRUE(r.err.starts_with("tagweft: fix: t.topic: not fixed: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(" (the file is unchanged)\n")) << r.err;
        EXPECT_EQ(read("t.topic"), kUnfixed);
        EXPECT_EQ(names(), std::set<std::string>{"t.topic"});
    }
}

TEST_F(Folder, FixKeepsPermissionsAndRefusesLinks)
{
    if (launched())
        GTEST_SKIP() << "permissions and links differ on the launched tool's platform";
    write("t.topic", kUnfixed);
    // Read and write for the owner and read for the group, a mode set on purpose, so that a file
    // created anew with default rights would most likely differ from it.
    fs::permissions(root_ / "t.topic", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(run({"fix", "t.topic"}).status, 0);
    EXPECT_EQ(fs::status(root_ / "t.topic").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    write("r.topic", kUnfixed);
    // Replacing a file by a rename needs rights to the folder and not to the file, so a read-only
    // file is kept only if the tool looks at its mode. The file must still hold its old text.
    fs::permissions(root_ / "r.topic", fs::perms::owner_read);
    EXPECT_EQ(run({"fix", "r.topic"}).err, "tagweft: fix: r.topic: not fixed: it is read-only\n");
    EXPECT_EQ(read("r.topic"), kUnfixed);

    write("u.topic", kUnfixed);
    // The link's target is given relative to the folder in which the link stands.
    fs::create_symlink("u.topic", root_ / "link.topic");
    Outcome link = run({"fix", "link.topic"});
    EXPECT_EQ(link.err, "tagweft: fix: link.topic: not fixed: it is a symbolic link (fix the file it names)\n");
    // Made after the symbolic link was tested, since from here on u.topic itself has a second
    // name. The last check covers both refusals, as both names lead to the same file.
    fs::create_hard_link(root_ / "u.topic", root_ / "other.topic");
    Outcome hard = run({"fix", "u.topic"});
    EXPECT_EQ(hard.err, "tagweft: fix: u.topic: not fixed: it has other names (hard links), which a new file would "
                        "not keep\n");
    EXPECT_EQ(read("u.topic"), kUnfixed);
}

TEST_F(Folder, FixRefusesATextThatWouldBeTooLong)
{
    // Each line feed becomes CR LF, so 32766 bytes would grow to 65532. The text fits before the
    // fix and not after it, so the length has to be tested on the result.
    write("t.topic", std::string(32766, '\n'));
    Outcome r = run({"fix", "t.topic"});
    EXPECT_EQ(r.err, "tagweft: fix: t.topic: not fixed: the fixed text would be 65532 bytes, longer than 32766, "
                     "more than the library's positions can address\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read("t.topic"), std::string(32766, '\n'));
}

// Every member the commands write is described by 'tagweft help json'.
void collect_keys(const Value &v, std::set<std::string> &keys)
{
    // Gathers the member names at every depth: an object gives its keys and is searched further,
    // an array is searched item by item, and plain values add nothing.
    if (v.is_object()) {
        for (const auto &[key, member] : v.items()) {
            keys.insert(key);
            collect_keys(member, keys);
        }
    } else if (v.is_array()) {
        for (const Value &item : v)
            collect_keys(item, keys);
    }
}

TEST(Json, HelpDescribesEveryMember)
{
    std::set<std::string> keys;
    // The runs are chosen to bring out different members: a file that cannot be read, a nested and
    // a cut link, a widened and a refused selection, and the markers that show lists. A member
    // that none of these runs writes is not checked.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"check", "--format=json", "several-problems.topic", "missing.topic"},
          {"at", "--format=json", "link-in-font.topic", "link-across-lines.topic", "8"},
          {"widen", "--format=json", "after-link.topic", "bitmap", "3", "3"},
          {"widen", "--format=json", "lines.topic", "jump", "5", "12"},
          {"show", "--format=json", "all-markers.topic"}})
        collect_keys(json_of(run_tool(args)), keys);
    // The names are searched for with their quotes, so that "end" is not found inside "end_found"
    // or in a sentence of the help.
    std::string help = run_tool({"help", "json"}).out;
    for (const std::string &key : keys)
        EXPECT_NE(help.find('"' + key + '"'), std::string::npos) << "not in 'help json': " << key;
}

} // namespace
