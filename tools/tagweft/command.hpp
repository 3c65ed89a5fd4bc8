// The subcommands: what each takes, its help, and the function that runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tagweft_tool {

enum class ColorWhen { automatic, always, never };

// A subcommand's operands and options, as parsed from the command line.
struct Invocation {
    std::vector<std::string> operands;
    ColorWhen color = ColorWhen::automatic;
};

struct Command {
    std::string_view name;
    std::string_view operands; // as the usage line shows them
    std::string_view summary;  // one line for the overview
    std::string_view help;     // the rest of the command's --help
    bool takes_color;          // accepts --color=WHEN
    int min_operands;
    int max_operands; // -1: no limit
    // Runs the command; returns its exit status. Throws Failure on bad input.
    int (*run)(const Invocation &);
};

extern const Command show_command;
extern const Command check_command;
extern const Command strip_command;
extern const Command at_command;
extern const Command widen_command;

// Writes to standard output as it is, bytes above 127 and all.
void write_out(std::string_view bytes);

} // namespace tagweft_tool
