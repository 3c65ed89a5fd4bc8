// tagweft: a command-line tool for people who debug topic text, built on the
// library's public interface.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "command.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

const Command *const kCommands[] = {&show_command, &check_command, &strip_command, &at_command, &widen_command};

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

Shows what the markers in topic text do: files of raw bytes, as a host keeps
them, in which single control bytes open and close links (1 jump, 2 pop-up),
bitmap references (4, 5, 6), all closed by 31, font changes (3, closed by 28)
and indented passages (7, closed by 29).

Commands:
)";
    for (const Command *c : kCommands) {
        std::string head = "  " + std::string(c->name) + " " + std::string(c->operands);
        head.resize(std::max<std::size_t>(head.size() + 2, 30), ' ');
        text += head + std::string(c->summary) + '\n';
    }
    text += R"(
Positions count bytes from 1; the text's length + 1 names its end. A text may
be at most 32766 bytes long and hold no NUL byte.

Run 'tagweft COMMAND --help' for a command's options and output. Exit status:
0 on success, 1 when 'check' finds a marker out of balance or 'widen' is
refused, 2 on bad input or a usage error.
)";
    return text;
}

std::string command_help(const Command &c)
{
    std::string usage = "usage: tagweft " + std::string(c.name) + " ";
    if (c.takes_color)
        usage += "[--color=WHEN] ";
    return usage + std::string(c.operands) + "\n\n" + std::string(c.help);
}

// Parses the command's options and operands; "--" ends the options, and an
// argument such as "-3" is an operand (a position out of range), not an option.
// Returns false when --help was asked for.
bool parse(const Command &c, std::span<char *const> args, Invocation &inv)
{
    std::string see = " (see 'tagweft " + std::string(c.name) + " --help')";
    bool options_done = false;
    for (std::string_view arg : args) {
        bool option = !options_done && arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!option) {
            inv.operands.emplace_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            return false;
        } else if (c.takes_color && (arg == "--color" || arg.starts_with("--color="))) {
            std::string_view when = arg == "--color" ? "always" : arg.substr(8);
            if (when == "auto")
                inv.color = ColorWhen::automatic;
            else if (when == "always")
                inv.color = ColorWhen::always;
            else if (when == "never")
                inv.color = ColorWhen::never;
            else
                throw Failure(std::string(c.name) + ": --color takes auto, always or never, not '" +
                              std::string(when) + "'" + see);
        } else {
            throw Failure(std::string(c.name) + ": unknown option '" + std::string(arg) + "'" + see);
        }
    }
    int count = static_cast<int>(inv.operands.size());
    if (count < c.min_operands || (c.max_operands >= 0 && count > c.max_operands))
        throw Failure(std::string(c.name) + ": expects " + std::string(c.operands) + ", got " +
                      std::to_string(count) + (count == 1 ? " operand" : " operands") + see);
    return true;
}

int run(std::span<char *const> args)
{
    if (args.empty())
        throw Failure("no command given (see 'tagweft --help')");
    std::string_view name = args[0];
    if (name == "--help" || name == "-h") {
        write_out(overview());
        return 0;
    }
    if (name == "help") { // tagweft help [COMMAND]
        const Command *c = args.size() > 1 ? command_named(args[1]) : nullptr;
        write_out(c ? command_help(*c) : overview());
        return 0;
    }
    const Command *c = command_named(name);
    if (!c) {
        if (name.starts_with("-"))
            throw Failure("unknown option '" + std::string(name) + "' (see 'tagweft --help')");
        throw Failure("unknown command '" + std::string(name) + "' (see 'tagweft --help')");
    }
    Invocation inv;
    if (!parse(*c, args.subspan(1), inv)) {
        write_out(command_help(*c));
        return 0;
    }
    return c->run(inv);
}

} // namespace

void write_out(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace tagweft_tool

int main(int argc, char **argv)
{
    using namespace tagweft_tool;
    int status;
    try {
        status = run(std::span<char *const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    } catch (const Failure &failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "tagweft: %s\n", failure.what());
        status = 2;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tagweft: cannot write the output: %s\n", std::strerror(errno));
        return 2;
    }
    return status;
}
