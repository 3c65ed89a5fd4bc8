// SPDX-License-Identifier: MIT
// tagweft check: a linter for topic text. Errors are markers out of balance,
// as the library pairs them, and links that a line break cuts off; warnings
// are line ends other than CR LF.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <tagweft.h>

#include "command.hpp"
#include "construct.hpp"
#include "files.hpp"
#include "json.hpp"
#include "markers.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

struct Finding {
    int position;
    bool error;            // else a warning
    std::string_view kind; // for JSON
    int marker;            // the marker's code, 0 for a line end
    std::string message;
    int count; // line ends: how many of the kind the file has
    // Set once all are found:
    Place place{1, 1};
    std::string line;   // the bytes of the line around the place, for the text report
    int line_first = 1; // the position of line's first byte
    bool cut_before = false, cut_after = false; // the line is cut short there
    bool lone_line_feed = false; // the line ends with a line feed on its own
};

// The markers out of balance, in text order, paired as the library's
// WhereUnBalanced pairs them: 28 closes an open 3, 29 an open 7, 31 the most
// recently opened of 1, 2, 4, 5 and 6; a start marker opening while one of
// its code is open leaves the earlier one unclosed; whatever is open at the
// end is unclosed. One pass, however many markers are out of balance.
std::vector<int> paired_out_of_balance(const Topic &topic)
{
    std::vector<int> found;
    int open_font = 0, open_indent = 0;  // positions, 0 when none is open
    std::vector<int> links;             // positions of open 1, 2, 4, 5, 6
    for (int position = 1; position <= topic.length(); ++position) {
        unsigned char b = topic.at(position);
        auto open = [&](int &open_at) {
            if (open_at)
                found.push_back(open_at);
            open_at = position;
        };
        auto close = [&](int &open_at) {
            if (open_at)
                open_at = 0;
            else
                found.push_back(position);
        };
        switch (b) {
        case 3:
            open(open_font);
            break;
        case 7:
            open(open_indent);
            break;
        case 28:
            close(open_font);
            break;
        case 29:
            close(open_indent);
            break;
        case 31:
            if (links.empty())
                found.push_back(position);
            else
                links.pop_back();
            break;
        case 1:
        case 2:
        case 4:
        case 5:
        case 6: {
            auto same = std::find_if(links.begin(), links.end(), [&](int at) { return topic.at(at) == b; });
            if (same != links.end()) {
                found.push_back(*same);
                links.erase(same);
            }
            links.push_back(position);
            break;
        }
        default:
            break;
        }
    }
    for (int at : {open_font, open_indent})
        if (at)
            found.push_back(at);
    found.insert(found.end(), links.begin(), links.end());
    std::sort(found.begin(), found.end());
    return found;
}

// Whether the library agrees: the text with those markers blanked balances,
// and the first marker it reports in the whole text is one of them.
bool library_agrees(const Topic &topic, const std::vector<int> &found)
{
    std::int16_t first = WhereUnBalanced(topic.text(), 0, topic.length());
    if (found.empty())
        return first == -1;
    if (!std::binary_search(found.begin(), found.end(), first + 1))
        return false;
    std::vector<unsigned char> copy(topic.text(), topic.text() + topic.length() + 1);
    for (int position : found)
        copy[static_cast<std::size_t>(position - 1)] = ' ';
    return WhereUnBalanced(copy.data(), 0, topic.length()) == -1;
}

// The markers out of balance as the library reports them, one at a time:
// each one reported is replaced by a space in a private copy, which keeps
// every position, and the copy is asked again until it balances.
std::vector<int> asked_one_by_one(const Topic &topic)
{
    std::vector<unsigned char> copy(topic.text(), topic.text() + topic.length() + 1);
    std::vector<int> found;
    for (;;) {
        std::int16_t index = WhereUnBalanced(copy.data(), 0, topic.length());
        if (index == -1)
            break;
        if (index < 0 || index >= topic.length() || !marker_info(copy[static_cast<std::size_t>(index)]))
            throw Failure(topic.name() + ": WhereUnBalanced returned " + std::to_string(index) +
                          ", which is no marker's index");
        found.push_back(index + 1);
        copy[static_cast<std::size_t>(index)] = ' ';
    }
    std::sort(found.begin(), found.end());
    return found;
}

Finding finding(int position, bool error, std::string_view kind, int marker, std::string message, int count = 1)
{
    Finding f;
    f.position = position;
    f.error = error;
    f.kind = kind;
    f.marker = marker;
    f.message = std::move(message);
    f.count = count;
    return f;
}

} // namespace

std::vector<int> unbalanced_markers(const Topic &topic)
{
    // The pairing is found in one pass and confirmed by the library in two
    // calls; asking the library marker by marker takes a scan of the text
    // for each marker, and is left for a text it pairs otherwise.
    std::vector<int> found = paired_out_of_balance(topic);
    return library_agrees(topic, found) ? found : asked_one_by_one(topic);
}

namespace {

// Links whose end marker, balanced as it may be, comes only after a line
// break: the library's MarkerFindEnd stops there, and so does 'at'.
void links_cut_by_line_breaks(const Topic &topic, const std::vector<int> &unbalanced, std::vector<Finding> &out)
{
    for (std::int16_t code : {1, 2}) {
        std::int16_t position = 1;
        while (position <= topic.length() && FindNextMarker(topic.text(), &position, code) == code) {
            if (!std::binary_search(unbalanced.begin(), unbalanced.end(), position)) {
                End end = find_end(topic, code, position, position);
                if (end.kind == End::Kind::line_break)
                    out.push_back(finding(position, true, "line_break_in_link", code,
                                           marker_words_of(code) +
                                               " unclosed: no end marker 31 before the line break at " +
                                               describe_place(topic, end.position)));
            }
            ++position;
        }
    }
}

// One warning for each kind of line end other than CR LF, at its first
// occurrence, with the number of such line ends.
void warn_odd_line_ends(const Topic &topic, std::vector<Finding> &out)
{
    OddLineEnds odd = odd_line_ends(topic);
    auto more = [](int count) {
        return count > 1 ? " (" + std::to_string(count) + " such line ends in the text)" : std::string();
    };
    if (odd.line_feeds > 0)
        out.push_back(finding(odd.first_line_feed, false, "line_feed_alone", 0,
                              std::string(kLineFeedAlone) + more(odd.line_feeds), odd.line_feeds));
    if (odd.carriage_returns > 0)
        out.push_back(finding(odd.first_carriage_return, false, "carriage_return_alone", 0,
                              std::string(kCarriageReturnAlone) + more(odd.carriage_returns),
                              odd.carriage_returns));
}

// How much of a line is shown under a finding, in columns of the notation
// before and after the place: a longer line is cut around it.
constexpr int kShownBefore = 36;
constexpr int kShownAfter = 40;

// The columns a byte takes in the notation (inside a line: no CR LF).
int width_of(unsigned char b)
{
    if (const MarkerInfo *m = marker_info(b))
        return static_cast<int>(tag_of(*m).size());
    if (b == '\t' || b == '\r' || b == '\\' || b == '{' || b == '}')
        return 2;
    return b < 32 || b > 126 ? 4 : 1;
}

// Places every finding (they come in text order) and takes the line around
// it.
void place_findings(const Topic &topic, std::vector<Finding> &findings)
{
    Place p{1, 1};
    int reached = 1, line_first = 1;
    int line_end = 0; // the line feed that ends the line, or the terminator
    for (Finding &f : findings) {
        for (; reached < f.position; ++reached) {
            if (topic.at(reached) == '\n') {
                p = {p.line + 1, 1};
                line_first = reached + 1;
            } else {
                p.column += 1;
            }
        }
        f.place = p;
        if (line_end < f.position) {
            line_end = f.position;
            while (line_end <= topic.length() && topic.at(line_end) != '\n')
                ++line_end;
        }
        f.lone_line_feed = line_end <= topic.length() && (line_end == 1 || topic.at(line_end - 1) != '\r');
        int from = f.position, to = f.position;
        for (int columns = 0; from > line_first && (columns += width_of(topic.at(from - 1))) <= kShownBefore;)
            --from;
        for (int columns = 0; to < line_end && (columns += width_of(topic.at(to))) <= kShownAfter;)
            ++to;
        f.cut_before = from > line_first;
        f.cut_after = to < line_end;
        f.line_first = from;
        f.line = topic.slice(from, to);
    }
}

std::vector<Finding> lint(const Topic &topic)
{
    std::vector<int> unbalanced = unbalanced_markers(topic);
    std::vector<Finding> findings;
    for (int position : unbalanced) {
        const MarkerInfo *m = marker_info(topic.at(position));
        findings.push_back(finding(position, true, m->opens ? "unclosed" : "closes_nothing", m->code,
                                   marker_words_of(m->code) + (m->opens ? " unclosed" : " closes nothing")));
    }
    links_cut_by_line_breaks(topic, unbalanced, findings);
    warn_odd_line_ends(topic, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.position < b.position; });
    place_findings(topic, findings);
    return findings;
}

// One file's result: its findings, or why it could not be checked.
struct FileCheck {
    std::string operand;
    std::string name;
    std::string failure;
    std::vector<Finding> findings;
    int errors = 0;
    int warnings = 0;
};

FileCheck check_file(const Source &source)
{
    FileCheck result{source.operand, display_name(source.operand), source.failure, {}, 0, 0};
    if (!result.failure.empty())
        return result;
    try {
        Topic topic = Topic::load(source.operand);
        result.findings = lint(topic);
        for (const Finding &f : result.findings)
            (f.error ? result.errors : result.warnings) += 1;
    } catch (const Failure &failure) {
        result.failure = failure.what();
    }
    return result;
}

// Every file checked, on as many threads as the machine has cores (up to
// eight); standard input, when it is among them, is read by one. A progress
// line on standard error, when that is a terminal, for a long run.
std::vector<FileCheck> check_all(const std::vector<Source> &sources)
{
    std::vector<FileCheck> results(sources.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < sources.size(); ++done)
            results[i] = check_file(sources[i]);
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (sources.size() + 15) / 16));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    std::thread progress;
    if (sources.size() >= 200 && stderr_is_terminal())
        progress = std::thread([&] {
            while (done < sources.size()) {
                std::string line = "\rtagweft: check: " + std::to_string(done.load()) + " of " +
                                   std::to_string(sources.size()) + " files";
                std::fputs(line.c_str(), stderr);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::fputs("\r\x1b[K", stderr); // the line cleared
        });
    work();
    for (std::thread &t : pool)
        t.join();
    if (progress.joinable())
        progress.join();
    return results;
}

std::string plural(int count, std::string_view word)
{
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

struct Styles {
    std::string_view bold, error, warning, caret, reset;
};

// The finding as compilers show one: the place and message, then the line
// in the notation with a caret under the place.
std::string finding_text(const FileCheck &file, const Finding &f, const Styles &s, bool color)
{
    std::string out = std::string(s.bold) + file.name + ':' + std::to_string(f.place.line) + ':' +
                      std::to_string(f.place.column) + ":" + std::string(s.reset) + " " +
                      std::string(f.error ? s.error : s.warning) + (f.error ? "error:" : "warning:") +
                      std::string(s.reset) + " " + f.message + '\n';
    // The line without the line break that ends it; a line feed on its own
    // is shown as the \n it is in the notation.
    std::string line = f.line;
    std::string before = line.substr(0, static_cast<std::size_t>(f.position - f.line_first));
    bool crlf_end = !line.empty() && line.back() == '\r' && !f.cut_after;
    std::string shown = render(crlf_end ? line.substr(0, line.size() - 1) : line, color);
    std::string lead = render(before, false);
    if (f.cut_before) {
        shown = "..." + shown;
        lead = "..." + lead;
    }
    if (f.cut_after)
        shown += "...";
    else if (f.lone_line_feed)
        shown += render("\n", color).substr(0, render("\n", color).size() - 1); // \n, not the layout after it
    std::string number = std::to_string(f.place.line);
    out += ' ' + number + " | " + shown + '\n';
    out += ' ' + std::string(number.size(), ' ') + " | " + std::string(lead.size(), ' ') + std::string(s.caret) +
           '^' + std::string(s.reset) + '\n';
    return out;
}

std::string report_text(const Invocation &inv, const std::vector<FileCheck> &files)
{
    bool color = use_color(inv.color);
    Styles s = color ? Styles{"\x1b[1m", "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;32m", "\x1b[0m"} : Styles{};
    std::string out;
    int errors = 0, warnings = 0, checked = 0, unread = 0;
    for (const FileCheck &file : files) {
        if (!file.failure.empty()) {
            ++unread;
            continue;
        }
        ++checked;
        errors += file.errors;
        warnings += file.warnings;
        for (const Finding &f : file.findings)
            out += finding_text(file, f, s, color);
    }
    return out + plural(checked, "file") + " checked: " + plural(errors, "error") + ", " +
           plural(warnings, "warning") + (unread > 0 ? ", " + plural(unread, "file") + " not read" : "") + '\n';
}

std::string report_json(const std::vector<FileCheck> &files, int status)
{
    Json json;
    json.begin_object().key("command").string("check").key("files").begin_array();
    int errors = 0, warnings = 0;
    for (const FileCheck &file : files) {
        json.begin_object().key("file").string(file.operand);
        if (!file.failure.empty()) {
            json.key("failure").string(file.failure).end_object();
            continue;
        }
        json.key("findings").begin_array();
        for (const Finding &f : file.findings) {
            json.begin_object().key("severity").string(f.error ? "error" : "warning").key("kind").string(f.kind);
            json.key("marker");
            if (f.marker != 0)
                json.number(f.marker);
            else
                json.null();
            json.key("count").number(f.count).key("place").place(f.position, f.place.line, f.place.column);
            json.key("message").string(f.message).end_object();
        }
        json.end_array().key("errors").number(file.errors).key("warnings").number(file.warnings).end_object();
        errors += file.errors;
        warnings += file.warnings;
    }
    json.end_array().key("errors").number(errors).key("warnings").number(warnings);
    return json.key("status").number(status).end_object().text();
}

int check(const Invocation &inv)
{
    std::vector<FileCheck> files = check_all(sources_of(inv, inv.operands));
    int status = 0;
    for (const FileCheck &file : files) {
        if (!file.failure.empty())
            report_failure(inv.command, file.failure);
        int file_status = !file.failure.empty()                              ? 2
                          : file.errors > 0 || (inv.strict && file.warnings > 0) ? 1
                                                                                 : 0;
        status = std::max(status, file_status);
    }
    if (!inv.quiet)
        write_out(inv.format == Format::json ? report_json(files, status) : report_text(inv, files));
    return status;
}

} // namespace

const Command check_command{
    "check",
    "[FILE...]",
    "lint: markers out of balance, odd line ends",
    R"(Checks the topic text in each FILE (- or none: standard input; a folder:
every topic file below it) and reports every finding in text order, each
with its line in the notation of 'tagweft show' and a caret under the
place, then one summary line for all files:

  FILE:LINE:COLUMN: error: marker CODE (what it is) unclosed
  FILE:LINE:COLUMN: error: marker CODE (what it is) closes nothing
  FILE:LINE:COLUMN: error: marker CODE (...) unclosed: no end marker 31
                           before the line break at line L, column C
  FILE:LINE:COLUMN: warning: line feed without a carriage return: ...
  FILE:LINE:COLUMN: warning: carriage return without a line feed: ...
  N files checked: E errors, W warnings

Errors: markers pair as the library's WhereUnBalanced pairs them: 28 closes
an open 3, 29 an open 7, and 31 the most recently opened of 1, 2, 4, 5 and 6.
A start marker is unclosed when nothing closes it or when a second marker of
the same code opens while it is open; an end marker closes nothing when
nothing it could close is open. A link (1 or 2) is also unclosed when a line
break comes before its end marker: the library's MarkerFindEnd, and 'tagweft
at', stop there. Warnings: topic text breaks lines with CR LF; a line feed
or a carriage return on its own is reported once per file, at its first
place, with the number of them and what the library does with it ('tagweft
fix' makes them CR LF). Lines are counted from 1 at each line feed, columns
in bytes from 1.

A folder is read through, in the byte order of the paths below it, for the
files that match an --include pattern (by default *.topic) and no --exclude
pattern; a pattern with a '/' is matched against the path below the folder,
any other against the file's name, and a folder whose name an --exclude
pattern matches is passed over. Files are checked in parallel; a long run
shows its progress on standard error when that is a terminal.

Exit status: 0 when no file has an error, 1 when one has (or, with --strict,
a warning), 2 when a file cannot be checked (the other files still are).

Options:
  -q, --quiet        print no findings and no summary, only the exit status
                     (a file that cannot be read is still reported)
  --strict           warnings make the exit status 1 too
  --color=WHEN       colour the findings: auto (the default: when standard
                     output is a terminal and NO_COLOR is not set), always,
                     never; --colour is the same
  --format=FORMAT    text (the default) or json ('tagweft help json')
  --include=PATTERN  in folders, check the files that match PATTERN
                     instead of *.topic (may be given more than once)
  --exclude=PATTERN  in folders, leave out what matches PATTERN (may be
                     given more than once)
  -h, --help         show this help
)",
    kQuiet | kStrict | kFormat | kColor | kFolders,
    1,
    -1,
    check,
};

} // namespace tagweft_tool
