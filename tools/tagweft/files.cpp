// SPDX-License-Identifier: MIT
#include "files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace fs = std::filesystem;

namespace {

// Matches the set at pattern[p] ('[' included) against byte c; sets `end`
// to the index after ']'. A '[' without its ']' is a byte like any other.
bool set_matches(std::string_view pattern, std::size_t p, char c, std::size_t &end)
{
    std::size_t i = p + 1;
    bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    // A ']' right after '[' or its negation is a member, not the close: "[]a]" matches ']' or 'a'.
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        char low = pattern[i];
        char high = low;
        // A '-' just before the closing ']' is a plain member, so "[a-]" holds 'a' and '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 2;
        }
        // Compared unsigned, so that bytes above 127 sort after ASCII where char is signed. A
        // reversed range such as "z-a" matches nothing.
        found = found || (static_cast<unsigned char>(c) >= static_cast<unsigned char>(low) &&
                          static_cast<unsigned char>(c) <= static_cast<unsigned char>(high));
        ++i;
    }
    if (i >= pattern.size()) { // no ']': the '[' stands for itself
        // Only the '[' is used up; the caller goes on with the byte after it as ordinary pattern
        // text.
        end = p + 1;
        return c == '[';
    }
    end = i + 1;
    // The '/' test comes last so that even a negated set cannot cross a folder boundary.
    return found != negated && c != '/';
}

} // namespace

bool matches_pattern(std::string_view pattern, std::string_view name)
{
    // Backtracking to the last '*' only: linear in the usual cases, and
    // never worse than the product of the lengths.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        // One pattern byte is used up, unless set_matches moves this past a whole set.
        std::size_t next = p + 1;
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first takes no bytes; star and star_n remember where to resume if the rest
            // fails.
            star = p++;
            star_n = n;
            continue;
        }
        if (p < pattern.size() &&
            (pattern[p] == '?' ? name[n] != '/'
             : pattern[p] == '[' ? set_matches(pattern, p, name[n], next)
                                 : pattern[p] == name[n])) {
            p = next;
            ++n;
        } else if (star != std::string_view::npos && name[star_n] != '/') {
            // The star takes one more byte and the rest is tried again. For "*.topic" on
            // "a.b.topic", the '.' at index 1 fails at 'b', so the star grows to "a.b" and the
            // rest matches.
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// An empty list matches nothing, so having no exclude patterns leaves nothing out.
bool any_matches(std::span<const std::string> patterns, const std::string &name, const std::string &below)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string &pattern) {
        return matches_pattern(pattern, pattern.find('/') != std::string::npos ? below : name);
    });
}

void add_folder(const std::string &operand, std::span<const std::string> include,
                std::span<const std::string> exclude, std::vector<Source> &out)
{
    std::vector<std::string> found; // paths below the folder
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(operand), fs::directory_options::none, error);
    // A failure to open the folder or to step further ends the walk through `error` instead of an
    // exception.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The generic form has '/' on every platform, which the patterns and the sort rely on.
        std::string below = it->path().lexically_relative(fs::path(operand)).generic_string();
        std::string name = it->path().filename().string();
        std::error_code kind_error;
        // This follows symbolic links but the iterator does not descend into them, so a link to a
        // folder is neither listed nor entered.
        if (it->is_directory(kind_error)) {
            if (any_matches(exclude, name, below))
                it.disable_recursion_pending();
            continue;
        }
        bool wanted = include.empty() ? matches_pattern(kTopicPattern, name) : any_matches(include, name, below);
        if (wanted && !any_matches(exclude, name, below))
            found.push_back(below);
    }
    // A walk cut short yields one failure entry and drops the files already found, rather than
    // passing off a partial list as whole.
    if (error) {
        out.push_back({operand, display_name(operand) + ": cannot read the folder: " + error.message()});
        return;
    }
    // The iterator's order is unspecified; sorting makes runs repeatable. By bytes, "a-b/x" comes
    // before "a/x", since '-' is below '/'.
    std::sort(found.begin(), found.end());
    for (const std::string &below : found)
        out.push_back({(fs::path(operand) / fs::path(below)).generic_string(), ""});
}

} // namespace

std::vector<Source> expand_folders(std::span<const std::string> operands, std::span<const std::string> include,
                                   std::span<const std::string> exclude)
{
    std::vector<Source> out;
    for (const std::string &operand : operands) {
        std::error_code error;
        // A path that cannot be examined counts as no folder and stays an operand, its error
        // discarded here.
        if (operand != kStandardInput && fs::is_directory(fs::path(operand), error))
            add_folder(operand, include, exclude, out);
        else
            out.push_back({operand, ""});
    }
    return out;
}

} // namespace tagweft_tool
