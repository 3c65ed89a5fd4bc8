// tagweft check: every marker out of balance, as the library pairs them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tagweft.h>

#include "command.hpp"
#include "markers.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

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

int check(const Invocation &inv)
{
    int status = 0;
    for (const std::string &file : inv.operands) {
        try {
            Topic topic = Topic::load(file);
            std::string report;
            Place p{1, 1}; // the place of position `reached`
            int reached = 1;
            for (int position : unbalanced_markers(topic)) {
                for (; reached < position; ++reached)
                    p = topic.at(reached) == '\n' ? Place{p.line + 1, 1} : Place{p.line, p.column + 1};
                const MarkerInfo *m = marker_info(topic.at(position));
                report += file + ':' + std::to_string(p.line) + ':' + std::to_string(p.column) + ": marker " +
                          std::to_string(m->code) + " (" + std::string(m->description) + ") " +
                          (m->opens ? "unclosed" : "closes nothing") + '\n';
                status = std::max(status, 1);
            }
            write_out(report);
        } catch (const Failure &failure) {
            // Reported in its place among the other files' reports; the
            // other files are still checked.
            std::fflush(stdout);
            std::fprintf(stderr, "tagweft: %s\n", failure.what());
            status = 2;
        }
    }
    return status;
}

} // namespace

const Command check_command{
    "check",
    "FILE...",
    "report every marker that is out of balance",
    R"(Reports every marker that is out of balance in each FILE, one line each, in
text order:

  FILE:LINE:COLUMN: marker CODE (what it is) unclosed
  FILE:LINE:COLUMN: marker CODE (what it is) closes nothing

Markers pair as the library's WhereUnBalanced pairs them: 28 closes an open
3, 29 an open 7, and 31 the most recently opened of 1, 2, 4, 5 and 6. A start
marker is unclosed when nothing closes it or when a second marker of the same
code opens while it is open; an end marker closes nothing when nothing it
could close is open. Lines are counted from 1 at each line feed, columns in
bytes from 1. Balanced files give no output.

Exit status: 0 when every file balances, 1 when a marker is out of balance,
2 when a file cannot be checked (the other files are still checked).

Options:
  -h, --help    show this help
)",
    false,
    1,
    -1,
    check,
};

} // namespace tagweft_tool
