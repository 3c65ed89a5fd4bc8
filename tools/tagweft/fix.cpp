// SPDX-License-Identifier: MIT
// tagweft fix: line ends made CR LF and end markers that close nothing
// removed, written over the file atomically, or shown as a diff.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "command.hpp"
#include "construct.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace fs = std::filesystem;

namespace {

struct Change {
    enum class Kind { remove, add_carriage_return, add_line_feed } kind;
    int position; // of the byte removed, or of the lone line end completed
    std::string what;
};

std::vector<Change> changes_for(const Topic &topic)
{
    std::vector<Change> changes;
    for (int position : unbalanced_markers(topic)) {
        const MarkerInfo *m = marker_info(topic.at(position));
        if (!m->opens)
            changes.push_back({Change::Kind::remove, position,
                               "removed " + marker_words_of(m->code) + ", which closed nothing"});
    }
    for (int position = 1; position <= topic.length(); ++position) {
        unsigned char b = topic.at(position);
        if (b == '\n' && (position == 1 || topic.at(position - 1) != '\r'))
            changes.push_back({Change::Kind::add_carriage_return, position,
                               "line feed without a carriage return made CR LF"});
        else if (b == '\r' && topic.at(position + 1) != '\n')
            changes.push_back({Change::Kind::add_line_feed, position,
                               "carriage return without a line feed made CR LF"});
    }
    std::sort(changes.begin(), changes.end(),
              [](const Change &a, const Change &b) { return a.position < b.position; });
    return changes;
}

// The bytes from `from` up to `to` with the changes among them made.
std::string apply(const Topic &topic, const std::vector<Change> &changes, int from, int to)
{
    std::string out;
    auto change = std::lower_bound(changes.begin(), changes.end(), from,
                                   [](const Change &c, int position) { return c.position < position; });
    for (int position = from; position < to; ++position) {
        char b = static_cast<char>(topic.at(position));
        if (change != changes.end() && change->position == position) {
            if (change->kind == Change::Kind::add_carriage_return)
                out += '\r';
            if (change->kind != Change::Kind::remove)
                out += b;
            if (change->kind == Change::Kind::add_line_feed)
                out += '\n';
            ++change;
        } else {
            out += b;
        }
    }
    return out;
}

// The fixed text must pair as the original does but for the end markers
// removed: the same start markers unclosed, nothing else out of balance.
void confirm(const Topic &topic, const std::vector<Change> &changes, const std::string &fixed)
{
    if (fixed.size() > static_cast<std::size_t>(kLongestText))
        throw Failure(topic.name() + ": not fixed: the fixed text would be " + std::to_string(fixed.size()) +
                      " bytes, longer than " + std::to_string(kLongestText) +
                      ", more than the library's positions can address");
    std::vector<std::size_t> unclosed_before;
    for (int position : unbalanced_markers(topic))
        if (marker_info(topic.at(position))->opens)
            unclosed_before.push_back(apply(topic, changes, 1, position).size() + 1);
    Topic after = Topic::of(topic.operand(), fixed);
    std::vector<std::size_t> unclosed_after;
    for (int position : unbalanced_markers(after))
        unclosed_after.push_back(static_cast<std::size_t>(position));
    if (unclosed_before != unclosed_after)
        throw Failure(topic.name() + ": not fixed: the library would pair the fixed text's markers otherwise");
}

// A diff of the notation, the text as 'show' prints it: each line that
// changes, as it was and as it becomes.
std::string diff_of(const Topic &topic, const std::vector<Change> &changes)
{
    std::string out = "--- " + topic.name() + "\n+++ " + topic.name() + " (fixed)\n";
    int line = 1, fixed_line = 1;
    auto lines_in = [](const std::string &rendered) {
        return static_cast<int>(std::count(rendered.begin(), rendered.end(), '\n'));
    };
    auto change = changes.begin();
    for (int first = 1; first <= topic.length();) {
        // A line of the notation ends after each line feed of the text.
        int end = first;
        while (end <= topic.length() && topic.at(end) != '\n')
            ++end;
        int next = std::min<int>(end + 1, topic.length() + 1);
        std::string was = render(topic.slice(first, next), false);
        std::string becomes = render(apply(topic, changes, first, next), false);
        if (!was.ends_with('\n'))
            was += '\n';
        if (!becomes.ends_with('\n'))
            becomes += '\n';
        int was_lines = lines_in(was), becomes_lines = lines_in(becomes);
        bool changed = change != changes.end() && change->position < next;
        while (change != changes.end() && change->position < next)
            ++change;
        if (changed) {
            out += "@@ -" + std::to_string(line) + "," + std::to_string(was_lines) + " +" +
                   std::to_string(fixed_line) + "," + std::to_string(becomes_lines) + " @@\n";
            // Each line with its sign, appended piece by piece (GCC 12 warns
            // falsely of an overlap in "-" + a string at -O3).
            for (std::size_t at = 0; at < was.size(); at = was.find('\n', at) + 1) {
                out += '-';
                out.append(was, at, was.find('\n', at) + 1 - at);
            }
            for (std::size_t at = 0; at < becomes.size(); at = becomes.find('\n', at) + 1) {
                out += '+';
                out.append(becomes, at, becomes.find('\n', at) + 1 - at);
            }
        }
        line += was_lines;
        fixed_line += becomes_lines;
        first = next;
    }
    return out;
}

#ifdef TAGWEFT_TOOL_FAULTS
// For the tests: TAGWEFT_FIX_FAULT=write stops writing halfway, as a full
// disk would, and =rename fails the rename.
bool fault(std::string_view where)
{
    const char *fault = std::getenv("TAGWEFT_FIX_FAULT");
    return fault && where == fault;
}
#else
constexpr bool fault(std::string_view) { return false; }
#endif

// Writes `bytes` over the file: into a new file in the same folder, then
// renamed over it, so that the file holds either all of the old text or all
// of the new one. The new file takes the old one's permissions.
void replace_file(const std::string &operand, const std::string &name, const std::string &bytes)
{
    fs::path target(operand);
    std::error_code error;
    if (fs::is_symlink(target, error))
        throw Failure(name + ": not fixed: it is a symbolic link (fix the file it names)");
    if (fs::hard_link_count(target, error) > 1)
        throw Failure(name + ": not fixed: it has other names (hard links), which a new file would not keep");
    fs::perms perms = fs::status(target, error).permissions();
    // A rename would replace a file that may not be written.
    if (!error && (perms & fs::perms::owner_write) == fs::perms::none)
        throw Failure(name + ": not fixed: it is read-only");

    static int counter = 0;
#ifdef _WIN32
    int pid = _getpid();
#else
    int pid = static_cast<int>(getpid());
#endif
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target;
        std::string name = ".";
        name += target.filename().string();
        name += ".tagweft-" + std::to_string(pid) + "-" + std::to_string(++counter);
        temp.replace_filename(name);
#ifdef _WIN32
        fd = _open(temp.string().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
#endif
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw Failure(name + ": not fixed: cannot create a file beside it: " + std::strerror(errno));

    auto fail = [&](const std::string &what, int code) {
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw Failure(name + ": not fixed: " + what + ": " + std::strerror(code) + " (the file is unchanged)");
    };
    std::size_t written = 0;
    std::size_t to_write = fault("write") ? bytes.size() / 2 : bytes.size();
    while (written < to_write) {
#ifdef _WIN32
        int put = _write(fd, bytes.data() + written, static_cast<unsigned>(to_write - written));
#else
        ssize_t put = write(fd, bytes.data() + written, to_write - written);
#endif
        if (put < 0)
            fail("cannot write the new text", errno);
        written += static_cast<std::size_t>(put);
    }
    if (written < bytes.size())
        fail("cannot write the new text", ENOSPC);
#ifndef _WIN32
    if (fsync(fd) != 0)
        fail("cannot write the new text", errno);
#endif
    fs::permissions(temp, perms, error);
#ifdef _WIN32
    if (_close(fd) != 0) {
#else
    if (close(fd) != 0) {
#endif
        fd = -1;
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw Failure(name + ": not fixed: cannot write the new text (the file is unchanged)");
    }
    bool renamed = !fault("rename");
#ifdef _WIN32
    renamed = renamed && MoveFileExA(temp.string().c_str(), target.string().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    int code = renamed ? 0 : EACCES;
#else
    renamed = renamed && std::rename(temp.c_str(), target.c_str()) == 0;
    int code = renamed ? 0 : (fault("rename") ? EIO : errno);
#endif
    if (!renamed) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw Failure(name + ": not fixed: cannot put the new text in its place: " + std::strerror(code) +
                      " (the file is unchanged)");
    }
}

int fix(const Invocation &inv)
{
    int fixed_files = 0, total = 0, files = 0;
    int status = each_file(inv, inv.operands, nullptr, [&](const std::string &file) {
        Topic topic = Topic::load(file);
        ++files;
        std::vector<Change> changes = changes_for(topic);
        if (changes.empty())
            return 0;
        std::string fixed = apply(topic, changes, 1, topic.length() + 1);
        confirm(topic, changes, fixed);
        std::string report;
        for (const Change &c : changes) {
            Place p = topic.place(c.position);
            report += topic.name() + ':' + std::to_string(p.line) + ':' + std::to_string(p.column) + ": " +
                      (inv.dry_run ? "would fix: " : "fixed: ") + c.what + '\n';
        }
        if (inv.dry_run) {
            write_out(report + diff_of(topic, changes));
        } else if (file == kStandardInput) {
            // Standard input: the fixed text to standard output, the report
            // to standard error.
            write_raw(fixed);
            std::fflush(stdout);
            std::fputs(report.c_str(), stderr);
        } else {
            replace_file(file, topic.name(), fixed);
            write_out(report);
        }
        ++fixed_files;
        total += static_cast<int>(changes.size());
        return 0;
    });
    if (!(inv.operands.size() == 1 && inv.operands[0] == kStandardInput)) {
        std::string words = std::to_string(total) + (total == 1 ? " change" : " changes");
        write_out(std::to_string(fixed_files) + " of " + std::to_string(files) + (files == 1 ? " file " : " files ") +
                  (inv.dry_run ? "would change: " : "changed: ") + words + '\n');
    }
    return status;
}

} // namespace

const Command fix_command{
    "fix",
    "[FILE...]",
    "make line ends CR LF, remove stray end markers",
    R"(Fixes what can be fixed without a guess in the topic text in each FILE (a
folder: every topic file below it, as 'tagweft check' finds them): a line
feed or a carriage return on its own becomes CR LF, the line break of topic
text, and an end marker that closes nothing, as 'tagweft check' reports it,
is removed. Every other byte is kept as it is. Each change is reported as
FILE:LINE:COLUMN (the place in the file as it was) and what was done, then a
summary line. Start markers left unclosed are not fixed: where their
construct should end is for the author to say.

A file is written atomically: the fixed text goes to a new file in the same
folder, which is then renamed over the file, so that the file holds either
its old text or the whole new one, never part of it; it keeps its
permissions. A file is left unchanged, and reported, when the fixed text
would be too long for the library's positions, when the library would pair
its markers otherwise, when it is read-only, a symbolic link or has other
names (hard links), and when it cannot be written. A FILE of - (or none) is
standard input: the fixed text goes to standard output and the report to
standard error.

Exit status: 0 when every file was fixed or needed nothing, 2 when a file
cannot be read or fixed (the other files still are).

Options:
  -n, --dry-run      change no file: report the changes, and show them as a
                     diff of the notation that 'tagweft show' prints
  --include=PATTERN  in folders, fix the files that match PATTERN instead of
                     *.topic (may be given more than once)
  --exclude=PATTERN  in folders, leave out what matches PATTERN (may be
                     given more than once)
  -h, --help         show this help
)",
    kDryRun | kFolders,
    1,
    -1,
    fix,
};

} // namespace tagweft_tool
