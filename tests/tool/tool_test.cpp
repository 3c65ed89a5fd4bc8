// The tagweft tool, run as a user runs it: on the fixture files, with its
// standard output going to a pipe or to a terminal, and its output, errors
// and exit status compared with what it should give.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Stdout { pipe, terminal };

using Env = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
    int status = -1; // the exit status, or -1 when the tool did not exit
    std::string out;
    std::string err;
};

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
        fd = -1;
    }
}

// Runs the tool in `dir` with `args`. The tool sees TERM=xterm and no
// NO_COLOR, whatever the environment of the test, plus `env`.
Outcome run_tool(const std::vector<std::string> &args, Stdout to = Stdout::pipe, const Env &env = {},
                 const std::string &dir = TAGWEFT_FIXTURES)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    std::string terminal;
    if (to == Stdout::terminal) {
        out[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0)
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        else
            terminal = ptsname(out[0]);
    } else if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    if (pipe(err) != 0)
        ADD_FAILURE() << "pipe: " << std::strerror(errno);

    std::vector<std::string> argv_strings{TAGWEFT_TOOL};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int out_fd = to == Stdout::terminal ? open(terminal.c_str(), O_RDWR | O_NOCTTY) : out[1];
        if (chdir(dir.c_str()) != 0 || out_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0)
            _exit(126);
        for (int fd : {out[0], out[1], err[0], err[1], out_fd})
            if (fd > STDERR_FILENO)
                close(fd);
        unsetenv("NO_COLOR");
        setenv("TERM", "xterm", 1);
        for (const auto &[name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }

    if (out[1] >= 0)
        close(out[1]);
    close(err[1]);
    Outcome outcome;
    int fds[2] = {out[0], err[0]};
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(polled, 2, 10000) <= 0) {
            ADD_FAILURE() << "the tool gives no output and does not end";
            break;
        }
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0 && polled[i].revents != 0)
                read_into(fds[i], i == 0 ? outcome.out : outcome.err);
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);

    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    return outcome;
}

bool has_color(const std::string &s) { return s.find("\x1b[") != std::string::npos; }

std::string without_color(const std::string &s)
{
    std::string plain;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\x1b[") == 0) {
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
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
};

std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }

// Test lists show the command line of each case.
template <typename T>
void print_args(const T &c, std::ostream *os)
{
    *os << "tagweft";
    for (const std::string &arg : c.args)
        *os << ' ' << arg;
}
void PrintTo(const Case &c, std::ostream *os) { print_args(c, os); }

class Output : public testing::TestWithParam<Case> {};

TEST_P(Output, IsExactlyAsExpected)
{
    const Case &c = GetParam();
    Outcome r = run_tool(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Show, Output, testing::Values(
    Case{"EveryMarkerAsATag", {"show", "all-markers.topic"}, 0,
         "{3:font>Title<28:end font}\n"
         "See {1:jump>Intro<31:end link|bitmap} or {2:popup>term<31:end link|bitmap}.\n"
         "{4:bitmap1>a.bmp<31:end link|bitmap} {5:bitmap2>b.bmp<31:end link|bitmap} "
         "{6:bitmap3>c.bmp<31:end link|bitmap}\n"
         "{7:indent>Indented<29:end indent}\n"},
    Case{"OddBytesAsEscapes", {"show", "escapes.topic"}, 0,
         R"(tab\there\x1e\xe9 back\\slash \{braces\}\rbare)" "\nlf only\n"},
    Case{"NoLineBreakAddedAfterAFinalOne", {"show", "crlf-end.topic"}, 0, "a\n"},
    Case{"EmptyText", {"show", "empty.topic"}, 0, ""}), case_name);

INSTANTIATE_TEST_SUITE_P(Check, Output, testing::Values(
    Case{"BalancedTextSaysNothing", {"check", "all-markers.topic"}, 0, ""},
    Case{"EmptyTextBalances", {"check", "empty.topic"}, 0, ""},
    Case{"TheSampleTopicBalances", {"check", TAGWEFT_SAMPLES "/getting-started.topic"}, 0, ""},
    // The library reports the open 1 before the earlier open 7 (lowest code
    // first); the report is in text order, lines counted at each line feed.
    Case{"EveryProblemInTextOrder", {"check", "several-problems.topic"}, 1,
         "several-problems.topic:1:5: marker 31 (link or bitmap reference end) closes nothing\n"
         "several-problems.topic:2:1: marker 7 (indented passage start) unclosed\n"
         "several-problems.topic:3:7: marker 1 (jump link start) unclosed\n"},
    // A second 1 opening while the first is open: the first one is reported.
    Case{"ReopenedStartIsUnclosed", {"check", "reopened.topic"}, 1,
         "reopened.topic:1:1: marker 1 (jump link start) unclosed\n"},
    // Equal counts, but 31 does not close a font change.
    Case{"FontClosedByTheWrongEnd", {"check", "wrong-end.topic"}, 1,
         "wrong-end.topic:1:1: marker 3 (font change start) unclosed\n"
         "wrong-end.topic:1:3: marker 31 (link or bitmap reference end) closes nothing\n"},
    Case{"EveryFileChecked", {"check", "reopened.topic", "all-markers.topic", "wrong-end.topic"}, 1,
         "reopened.topic:1:1: marker 1 (jump link start) unclosed\n"
         "wrong-end.topic:1:1: marker 3 (font change start) unclosed\n"
         "wrong-end.topic:1:3: marker 31 (link or bitmap reference end) closes nothing\n"},
    Case{"AnUnreadableFileDoesNotStopTheOthers", {"check", "missing.topic", "reopened.topic"}, 2,
         "reopened.topic:1:1: marker 1 (jump link start) unclosed\n",
         "tagweft: missing.topic: cannot open: No such file or directory\n"}), case_name);

INSTANTIATE_TEST_SUITE_P(Strip, Output, testing::Values(
    Case{"ExactlyTheOtherBytes", {"strip", "all-markers.topic"}, 0,
         "Title\r\nSee Intro or term.\r\na.bmp b.bmp c.bmp\r\nIndented"},
    Case{"KeepsTheTextsOwnTrailingSpaces", {"strip", "trailing-spaces.topic"}, 0, "a b  "},
    Case{"EmptyText", {"strip", "empty.topic"}, 0, ""}), case_name);

INSTANTIATE_TEST_SUITE_P(At, Output, testing::Values(
    // The bitmap's 31 comes first but closes the bitmap, not the link.
    Case{"LinkAroundABitmap", {"at", "link-around-bitmap.topic", "3"}, 0,
         "position 3 (line 1, column 3) is inside a jump link: start marker 1 at position 1, "
         "end marker 31 at position 18\n"},
    Case{"BitmapInsideALink", {"at", "link-around-bitmap.topic", "8"}, 0,
         "position 8 (line 1, column 8) is inside a bitmap reference (variant 1): start marker 4 at position 6, "
         "end marker 31 at position 12\n"},
    Case{"OnTheEndMarker", {"at", "link-around-bitmap.topic", "18"}, 0,
         "position 18 (line 1, column 18) is not inside any construct\n"},
    Case{"BitmapVariantEndsAt31", {"at", "bitmap-variants.topic", "2"}, 0,
         "position 2 (line 1, column 2) is inside a bitmap reference (variant 2): start marker 5 at position 1, "
         "end marker 31 at position 7\n"},
    Case{"UnclosedAtTheEndOfTheText", {"at", "unclosed.topic", "14"}, 0,
         "position 14 (line 1, column 14) is inside an indented passage: start marker 7 at position 1, "
         "no end marker 29 (the text ends first)\n"
         "position 14 (line 1, column 14) is inside a font change (number 1 in the text): start marker 3 at "
         "position 9, no end marker 28 (the text ends first)\n"},
    Case{"LinkRunningIntoALineBreak", {"at", "link-across-lines.topic", "3"}, 0,
         "position 3 (line 1, column 3) is inside a jump link: start marker 1 at position 1, "
         "no end marker 31 before the line break at position 6\n"},
    Case{"LinkInsideAFontChange", {"at", "link-in-font.topic", "8"}, 0,
         "position 8 (line 1, column 8) is inside a pop-up link: start marker 2 at position 8, "
         "end marker 31 at position 12\n"
         "position 8 (line 1, column 8) is inside a font change (number 1 in the text): start marker 3 at "
         "position 3, end marker 28 at position 13\n"},
    Case{"PlainText", {"at", "words.topic", "5"}, 0, "position 5 (line 1, column 5) is not inside any construct\n"},
    Case{"EmptyText", {"at", "empty.topic", "1"}, 0,
         "position 1 (line 1, column 1) is not inside any construct\n"}), case_name);

INSTANTIATE_TEST_SUITE_P(Widen, Output, testing::Values(
    Case{"JumpToTheWord", {"widen", "words.topic", "jump", "8", "8"}, 0,
         "widened for a jump link: start 6, end 12, the bytes at positions 7 to 11:\nworld\n"},
    Case{"PopUpFromTheFirstByte", {"widen", "words.topic", "popup", "2", "4"}, 0,
         "widened for a pop-up link: start 0, end 6, the bytes at positions 1 to 5:\nhello\n"},
    Case{"EndBeforeStartMeansOneByte", {"widen", "words.topic", "jump", "9", "2"}, 0,
         "widened for a jump link: start 6, end 12, the bytes at positions 7 to 11:\nworld\n"},
    // The same selection, for a link and for a bitmap: only the bitmap takes
    // in the file name's extension.
    Case{"JumpStopsAtTheDot", {"widen", "file-name.topic", "jump", "3", "6"}, 0,
         "widened for a jump link: start 2, end 6, the bytes at positions 3 to 5:\npic\n"},
    Case{"BitmapTakesTheFileName", {"widen", "file-name.topic", "bitmap", "3", "6"}, 0,
         "widened for a bitmap reference: start 2, end 10, the bytes at positions 3 to 9:\npic.bmp\n"},
    Case{"IndentToTheLine", {"widen", "lines.topic", "indent", "16", "19"}, 0,
         "widened for an indented passage: start 10, end 19, the bytes at positions 11 to 18:\nline two\n"},
    // A selection across a line break: a font change may hold it, a link not.
    Case{"FontAcrossALineBreak", {"widen", "lines.topic", "font", "5", "12"}, 0,
         "widened for a font change: start 5, end 15, the bytes at positions 6 to 14:\none\nline\n"},
    Case{"JumpRefusesALineBreak", {"widen", "lines.topic", "jump", "5", "12"}, 1,
         "refused for a jump link: -8, the selected text holds a line break (the library left start 4, end 11)\n"},
    Case{"MarkersRenderedInTheWidenedText", {"widen", "after-link.topic", "bitmap", "3", "3"}, 0,
         "widened for a bitmap reference: start 1, end 7, the bytes at positions 2 to 6:\n"
         "link<31:end link|bitmap}\n"},
    Case{"EmptyWidenedSelection", {"widen", "spaces-before-indent.topic", "font", "2", "2"}, 0,
         "widened for a font change: start 4, end 3, an empty selection\n"},
    Case{"LinkInTheWay", {"widen", "after-link.topic", "jump", "3", "3"}, 1,
         "refused for a jump link: -1, a link start marker 1 is in the way (the library left start 2, end 3)\n"},
    Case{"BitmapInTheWay", {"widen", "link-around-bitmap.topic", "bitmap", "8", "8"}, 1,
         "refused for a bitmap reference: -4, a bitmap start marker 4 is in the way "
         "(the library left start 7, end 8)\n"},
    Case{"FontInTheWay", {"widen", "link-in-font.topic", "font", "9", "9"}, 1,
         "refused for a font change: -3, a font change start marker 3 is in the way "
         "(the library left start 6, end 9)\n"},
    Case{"IndentInTheWay", {"widen", "unclosed.topic", "indent", "10", "10"}, 1,
         "refused for an indented passage: -7, an indent start marker 7 is in the way "
         "(the library left start 9, end 10)\n"},
    Case{"SelectedTextHoldsAMarker", {"widen", "link-in-font.topic", "bitmap", "9", "13"}, 1,
         "refused for a bitmap reference: -9, the selected text holds a marker that may not stand in it "
         "(the library left start 7, end 12)\n"},
    Case{"AtTheEndOfTheText", {"widen", "words.topic", "font", "12", "12"}, 1,
         "refused for a font change: -10, the selection starts at the end of the text "
         "(the library left start 11, end 12)\n"}), case_name);

// ---------------------------------------------------------------------------
// Bad input and usage errors: exit status 2, nothing on standard output, one
// line on standard error.

struct ErrorCase {
    const char *name;
    std::vector<std::string> args;
    std::string message; // the line after "tagweft: "
};

void PrintTo(const ErrorCase &c, std::ostream *os) { print_args(c, os); }

class BadInput : public testing::TestWithParam<ErrorCase> {};

TEST_P(BadInput, GivesOneLineAndStatus2)
{
    const ErrorCase &c = GetParam();
    Outcome r = run_tool(c.args);
    EXPECT_EQ(r.err, "tagweft: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::Values(
    ErrorCase{"MissingFile", {"show", "missing.topic"}, "missing.topic: cannot open: No such file or directory"},
    ErrorCase{"UnreadableFile", {"strip", "."}, ".: cannot read: Is a directory"},
    ErrorCase{"NulByte", {"check", "nul.topic"},
              "nul.topic: NUL byte at position 3 (line 1, column 3); topic text cannot hold one"}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Positions, BadInput, testing::Values(
    ErrorCase{"NotANumber", {"at", "words.topic", "3x"}, "words.topic: POSITION '3x' is not a number"},
    ErrorCase{"Empty", {"at", "words.topic", ""}, "words.topic: POSITION '' is not a number"},
    ErrorCase{"Zero", {"at", "words.topic", "0"},
              "words.topic: POSITION 0 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"Negative", {"at", "words.topic", "-3"},
              "words.topic: POSITION -3 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"PastTheTerminator", {"at", "words.topic", "13"},
              "words.topic: POSITION 13 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"TooLongForAnyInteger", {"at", "words.topic", "99999999999999999999"},
              "words.topic: POSITION 99999999999999999999 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"WidenStart", {"widen", "words.topic", "jump", "13", "13"},
              "words.topic: START 13 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"WidenEnd", {"widen", "words.topic", "jump", "1", "0"},
              "words.topic: END 0 is out of range: positions in this text run from 1 to 12"},
    ErrorCase{"WidenEndNotANumber", {"widen", "words.topic", "jump", "1", "two"},
              "words.topic: END 'two' is not a number"}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Usage, BadInput, testing::Values(
    ErrorCase{"UnknownKind", {"widen", "words.topic", "link", "1", "2"},
              "widen: unknown KIND 'link' (jump, popup, bitmap, font or indent)"},
    ErrorCase{"NoCommand", {}, "no command given (see 'tagweft --help')"},
    ErrorCase{"UnknownCommand", {"frobnicate", "words.topic"}, "unknown command 'frobnicate' (see 'tagweft --help')"},
    ErrorCase{"UnknownGlobalOption", {"--frobnicate"}, "unknown option '--frobnicate' (see 'tagweft --help')"},
    ErrorCase{"UnknownOption", {"show", "--bogus", "words.topic"},
              "show: unknown option '--bogus' (see 'tagweft show --help')"},
    ErrorCase{"ColorWhereNoneIsShown", {"check", "--color=always", "words.topic"},
              "check: unknown option '--color=always' (see 'tagweft check --help')"},
    ErrorCase{"BadColorValue", {"show", "--color=sometimes", "words.topic"},
              "show: --color takes auto, always or never, not 'sometimes' (see 'tagweft show --help')"},
    ErrorCase{"MissingOperand", {"at", "words.topic"},
              "at: expects FILE POSITION, got 1 operand (see 'tagweft at --help')"},
    ErrorCase{"NoFileToCheck", {"check"}, "check: expects FILE..., got 0 operands (see 'tagweft check --help')"},
    ErrorCase{"TooManyOperands", {"strip", "words.topic", "lines.topic"},
              "strip: expects FILE, got 2 operands (see 'tagweft strip --help')"}),
    [](const auto &info) { return std::string(info.param.name); });

// The longest text the library can address, and one byte more, written for
// the test rather than kept as fixtures.
class LongText : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir();
        write("longest.topic", std::string(32765, 'a') + '\x01');
        write("too-long.topic", std::string(32767, 'a'));
    }
    void TearDown() override
    {
        for (const char *name : {"longest.topic", "too-long.topic"})
            std::remove((dir_ + prefix_ + name).c_str());
    }
    std::string file(const char *name) const { return prefix_ + name; }
    Outcome run(std::vector<std::string> args) const { return run_tool(args, Stdout::pipe, {}, dir_); }

private:
    void write(const char *name, const std::string &bytes)
    {
        std::ofstream(dir_ + prefix_ + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    std::string prefix_ = "tagweft-tool-" + std::to_string(getpid()) + "-";
};

TEST_F(LongText, OneByteTooManyIsAnError)
{
    for (const char *command : {"show", "check"}) {
        Outcome r = run({command, file("too-long.topic")});
        EXPECT_EQ(r.err, "tagweft: " + file("too-long.topic") +
                             ": longer than 32766 bytes, more than the library's positions can address\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(LongText, TheLongestIsAddressableToItsTerminator)
{
    Outcome check = run({"check", file("longest.topic")});
    EXPECT_EQ(check.out, file("longest.topic") + ":1:32766: marker 1 (jump link start) unclosed\n");
    EXPECT_EQ(check.status, 1);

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
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, Help, testing::Values(
    HelpCase{"Tool", {"--help"}, "usage: tagweft COMMAND [OPTION...] OPERAND..."},
    HelpCase{"Show", {"show", "--help"}, "usage: tagweft show [--color=WHEN] FILE"},
    HelpCase{"Check", {"check", "-h"}, "usage: tagweft check FILE..."},
    HelpCase{"Strip", {"strip", "--help"}, "usage: tagweft strip FILE"},
    HelpCase{"At", {"at", "--help"}, "usage: tagweft at FILE POSITION"},
    HelpCase{"Widen", {"widen", "--help"}, "usage: tagweft widen [--color=WHEN] FILE KIND START END"},
    HelpCase{"AfterOperands", {"at", "words.topic", "--help"}, "usage: tagweft at FILE POSITION"},
    HelpCase{"HelpCommand", {"help", "strip"}, "usage: tagweft strip FILE"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Colour: only when asked for, or by default on a terminal without NO_COLOR.

struct ColorCase {
    const char *name;
    std::vector<std::string> args;
    Stdout to;
    Env env;
    bool colored;
};

void PrintTo(const ColorCase &c, std::ostream *os) { print_args(c, os); }

class Color : public testing::TestWithParam<ColorCase> {};

TEST_P(Color, OnlyWhereWanted)
{
    const ColorCase &c = GetParam();
    Outcome r = run_tool(c.args, c.to, c.env);
    EXPECT_EQ(has_color(r.out), c.colored) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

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
              true}),
    [](const auto &info) { return std::string(info.param.name); });

// Colour only adds to the text: without its escape sequences the output is
// the plain output.
TEST(Color, ChangesNothingElse)
{
    for (const char *fixture : {"all-markers.topic", "escapes.topic"}) {
        SCOPED_TRACE(fixture);
        Outcome colored = run_tool({"show", "--color=always", fixture});
        Outcome plain = run_tool({"show", "--color=never", fixture});
        EXPECT_EQ(without_color(colored.out), plain.out);
    }
}

} // namespace
