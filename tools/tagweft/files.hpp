// SPDX-License-Identifier: MIT
// The files a command's operands name: a file as it is, a folder as every
// topic file below it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagweft_tool {

// The default --include: the files that count as topics below a folder.
inline constexpr std::string_view kTopicPattern = "*.topic";

// Whether `name` matches the shell pattern: '*' any run of bytes but '/',
// '?' one byte but '/', [...] one of a set (with ranges; [!...] or [^...]
// negated), anything else itself.
bool matches_pattern(std::string_view pattern, std::string_view name);

// One input to read: a file's operand, or why a folder could not be read.
struct Source {
    std::string operand;
    std::string failure; // empty for a file to read
};

// The operands with every folder replaced by the files below it, in the
// byte order of their paths below the folder: those that match an
// `include` pattern (kTopicPattern when there is none) and no `exclude`
// pattern. A pattern with a '/' is matched against the path below the
// folder, any other against the file's name; a folder whose name matches
// an `exclude` pattern is passed over whole. Operands that are not folders
// are kept as they are, whatever the patterns.
std::vector<Source> expand_folders(std::span<const std::string> operands, std::span<const std::string> include,
                                   std::span<const std::string> exclude);

} // namespace tagweft_tool
