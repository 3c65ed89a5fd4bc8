// tagweft check: a linter for topic text. Errors are markers out of balance,
// as the library pairs them, and links that a line break cuts off; warnings
// are line ends other than CR LF.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tagweft.h>

#include "command.hpp"
#include "construct.hpp"
#include "json.hpp"
#include "markers.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

struct Finding {
    int position;
    bool error; // else a warning
    std::string_view kind; // for JSON
    int marker;            // the marker's code, 0 for a line end
    std::string message;
    int count = 1; // line ends: how many of the kind the file has
};

// The 1-based positions of the markers out of balance, in text order.
// WhereUnBalanced reports one marker at a time; each one reported is replaced
// by a space in a private copy, which keeps every position, and the copy is
// asked again until it balances.
std::vector<int> unbalanced_markers(const Topic &topic)
{
    std::vector<unsigned char> copy(topic.text(), topic.text() + topic.length() + 1);
    std::vector<int> found;
    // Nothing is open after a stretch that balances, so the scans may begin
    // there: a text with thousands of stray markers is not scanned from its
    // first byte for each of them.
    std::int16_t from = 0;
    for (;;) {
        std::int16_t index = WhereUnBalanced(copy.data(), from, topic.length());
        if (index == -1)
            break;
        if (index < from || index >= topic.length() || !marker_info(copy[static_cast<std::size_t>(index)]))
            throw Failure(topic.name() + ": WhereUnBalanced returned " + std::to_string(index) +
                          ", which is no marker's index");
        found.push_back(index + 1);
        copy[static_cast<std::size_t>(index)] = ' ';
        if (WhereUnBalanced(copy.data(), from, static_cast<std::int16_t>(index + 1)) == -1)
            from = static_cast<std::int16_t>(index + 1);
    }
    std::sort(found.begin(), found.end());
    return found;
}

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
                    out.push_back({position, true, "line_break_in_link", code,
                                   marker_words_of(code) + " unclosed: no end marker 31 before the line break at " +
                                       describe_place(topic, end.position)});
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
        out.push_back({odd.first_line_feed, false, "line_feed_alone", 0,
                       "line feed without a carriage return: the library breaks lines at CR LF only" +
                           more(odd.line_feeds),
                       odd.line_feeds});
    if (odd.carriage_returns > 0)
        out.push_back({odd.first_carriage_return, false, "carriage_return_alone", 0,
                       "carriage return without a line feed: the library breaks lines at CR LF only" +
                           more(odd.carriage_returns),
                       odd.carriage_returns});
}

std::vector<Finding> lint(const Topic &topic)
{
    std::vector<int> unbalanced = unbalanced_markers(topic);
    std::vector<Finding> findings;
    for (int position : unbalanced) {
        const MarkerInfo *m = marker_info(topic.at(position));
        findings.push_back({position, true, m->opens ? "unclosed" : "closes_nothing", m->code,
                            marker_words_of(m->code) + (m->opens ? " unclosed" : " closes nothing")});
    }
    links_cut_by_line_breaks(topic, unbalanced, findings);
    warn_odd_line_ends(topic, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.position < b.position; });
    return findings;
}

std::string plural(int count, std::string_view word)
{
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

int check(const Invocation &inv)
{
    bool json_out = inv.format == Format::json;
    Json json;
    json.begin_object().key("command").string("check").key("files").begin_array();
    int errors = 0, warnings = 0, checked = 0;
    int status = each_file(inv, inv.operands, json_out ? &json : nullptr, [&](const std::string &file) {
        Topic topic = Topic::load(file);
        std::vector<Finding> findings = lint(topic);
        int file_errors = 0;
        int file_warnings = 0;
        std::string report;
        if (json_out)
            json.begin_object().key("file").string(file).key("findings").begin_array();
        Place p{1, 1}; // the place of position `reached`; findings come in text order
        int reached = 1;
        for (const Finding &f : findings) {
            (f.error ? file_errors : file_warnings) += 1;
            for (; reached < f.position; ++reached)
                p = topic.at(reached) == '\n' ? Place{p.line + 1, 1} : Place{p.line, p.column + 1};
            std::string_view severity = f.error ? "error" : "warning";
            report += topic.name() + ':' + std::to_string(p.line) + ':' + std::to_string(p.column) + ": " +
                      std::string(severity) + ": " + f.message + '\n';
            if (json_out) {
                json.begin_object().key("severity").string(severity).key("kind").string(f.kind);
                json.key("marker");
                if (f.marker != 0)
                    json.number(f.marker);
                else
                    json.null();
                json.key("count").number(f.count).key("place").place(f.position, p.line, p.column);
                json.key("message").string(f.message).end_object();
            }
        }
        if (json_out)
            json.end_array().key("errors").number(file_errors).key("warnings").number(file_warnings).end_object();
        else if (!inv.quiet)
            write_out(report);
        ++checked;
        errors += file_errors;
        warnings += file_warnings;
        return file_errors > 0 || (inv.strict && file_warnings > 0) ? 1 : 0;
    });
    int unread = static_cast<int>(inv.operands.size()) - checked;
    if (json_out) {
        json.end_array().key("errors").number(errors).key("warnings").number(warnings);
        write_out(json.key("status").number(status).end_object().text());
    } else if (!inv.quiet && checked > 0) {
        write_out(plural(checked, "file") + " checked: " + plural(errors, "error") + ", " +
                  plural(warnings, "warning") + (unread > 0 ? ", " + plural(unread, "file") + " not read" : "") +
                  '\n');
    }
    return status;
}

} // namespace

const Command check_command{
    "check",
    "FILE...",
    "lint: markers out of balance, odd line ends",
    R"(Checks the topic text in each FILE (- is standard input) and reports every
finding on a line of its own, in text order, then a summary line:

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
at', stop there. Warnings: the library breaks lines at CR LF only; a line
feed or a carriage return on its own is reported once per file, at its first
place, with the number of them. Lines are counted from 1 at each line feed,
columns in bytes from 1.

Exit status: 0 when no file has an error, 1 when one has (or, with --strict,
a warning), 2 when a file cannot be checked (the other files still are).

Options:
  -q, --quiet      print no findings and no summary, only the exit status
                   (a file that cannot be read is still reported)
  --strict         warnings make the exit status 1 too
  --format=FORMAT  text (the default) or json (see the README for the schema)
  -h, --help       show this help
)",
    kQuiet | kStrict | kFormat,
    1,
    -1,
    check,
};

} // namespace tagweft_tool
