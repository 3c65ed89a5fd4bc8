// tagweft widen: a selection as a selection validator widens or refuses it.
#include <cstdint>
#include <string>
#include <string_view>

#include <tagweft.h>

#include "command.hpp"
#include "render.hpp"
#include "topic.hpp"

namespace tagweft_tool {

namespace {

using Validator = std::int16_t(TAGWEFT_CALL *)(const unsigned char *, const char *, std::int16_t *, std::int16_t *);

struct Kind {
    std::string_view name;
    std::string_view construct;
    Validator validate;
};

const Kind kKinds[] = {
    {"jump", "a jump link", ValidateJump},
    {"popup", "a pop-up link", ValidatePopUp},
    {"bitmap", "a bitmap reference", ValidateBitMap},
    {"font", "a font change", ValidateFont},
    {"indent", "an indented passage", ValidateIndent},
};

const Kind &kind_named(std::string_view name)
{
    for (const Kind &k : kKinds)
        if (k.name == name)
            return k;
    throw Failure("widen: unknown KIND '" + std::string(name) + "' (jump, popup, bitmap, font or indent)");
}

std::string refusal_reason(std::int16_t result)
{
    switch (result) {
    case -10:
        return "the selection starts at the end of the text";
    case -1:
    case -2:
        return "a link start marker " + std::to_string(-result) + " is in the way";
    case -3:
        return "a font change start marker 3 is in the way";
    case -4:
    case -5:
    case -6:
        return "a bitmap start marker " + std::to_string(-result) + " is in the way";
    case -7:
        return "an indent start marker 7 is in the way";
    case -8:
        return "the selected text holds a line break";
    case -9:
        return "the selected text holds a marker that may not stand in it";
    default:
        return "a result the library does not document";
    }
}

int widen(const Invocation &inv)
{
    const std::string &file = inv.operands[0];
    const Kind &kind = kind_named(inv.operands[1]);
    PositionArg start_arg = parse_position(file, "START", inv.operands[2]);
    PositionArg end_arg = parse_position(file, "END", inv.operands[3]);
    Topic topic = Topic::load(file);
    std::int16_t start = position_in(topic, start_arg);
    std::int16_t end = position_in(topic, end_arg);

    // The selected text as a host holds it: the bytes from START up to END.
    std::string selected = topic.slice(start, end);
    std::int16_t result = kind.validate(topic.text(), selected.c_str(), &start, &end);

    std::string out;
    if (result != 0) {
        out = "refused for " + std::string(kind.construct) + ": " + std::to_string(result) + ", " +
              refusal_reason(result) + " (the library left start " + std::to_string(start) + ", end " +
              std::to_string(end) + ")\n";
        write_out(out);
        return 1;
    }
    // The widened selection is the bytes at positions start + 1 to end - 1.
    if (start < 0 || end > topic.length() + 1)
        throw Failure(file + ": the validator accepted with start " + std::to_string(start) + ", end " +
                      std::to_string(end) + ", outside the text");
    out = "widened for " + std::string(kind.construct) + ": start " + std::to_string(start) + ", end " +
          std::to_string(end);
    if (end - start > 2)
        out += ", the bytes at positions " + std::to_string(start + 1) + " to " + std::to_string(end - 1) + ":\n";
    else if (end - start == 2)
        out += ", the byte at position " + std::to_string(start + 1) + ":\n";
    else
        out += ", an empty selection\n";
    if (end - start >= 2)
        out += render(topic.slice(start + 1, end), use_color(inv.color)) + '\n';
    write_out(out);
    return 0;
}

} // namespace

const Command widen_command{
    "widen",
    "FILE KIND START END",
    "widen a selection for a new construct, or tell why not",
    R"(Asks the library's selection validator for KIND whether the selection from
position START up to END (the byte at END not included) may become a new
construct, and shows the widened selection or the refusal.

KIND is one of jump, popup, bitmap, font, indent. START and END run from 1 to
the text's length + 1; an END not above START means the single byte at START.
The selected text passed to the validator is the bytes from START up to END
(none when END is not above START).

On success the output gives the validator's start and end (the widened
selection lies between them: positions start + 1 to end - 1) and the widened
text, rendered as 'tagweft show' renders it. On a refusal it gives the code,
its reason, and the working values the validator left in start and end.

Exit status: 0 when widened, 1 when refused, 2 on bad input.

Options:
  --color=WHEN  colour the widened text as 'tagweft show' does: auto, always,
                never
  -h, --help    show this help
)",
    true,
    4,
    4,
    widen,
};

} // namespace tagweft_tool
