// SPDX-License-Identifier: MIT
#include "json.hpp"

#include "render.hpp"

namespace tagweft_tool {

// Builds one JSON document in a string, with commas placed automatically. Values, keys and opening
// brackets pass through separate(), which consults a stack holding one flag per open bracket,
// while key() sets after_key_ so that the value behind it gets no comma. Calls must therefore nest
// properly: a key directly before its value, and a closing call for each opening one.
void Json::separate()
{
    // In {"a":1 the key has already cleared the object's flag, so the value only consumes
    // after_key_.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

Json &Json::open(char bracket)
{
    separate();
    out_ += bracket;
    first_.push_back(true);
    return *this;
}

Json &Json::close(char bracket)
{
    out_ += bracket;
    // Pops the inner flag; the enclosing one was cleared when this bracket opened, so the next
    // sibling gets its comma.
    first_.pop_back();
    return *this;
}

Json &Json::key(std::string_view name)
{
    string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

Json &Json::string(std::string_view bytes)
{
    separate();
    out_ += '"';
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            if (b < 32 || b > 126) {
                // Both digits come from the byte: 233 gives indexes 14 and 9 after the fixed 00.
                const char escape[] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 15]};
                out_.append(escape, sizeof escape);
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
    return *this;
}

Json &Json::number(long long value)
{
    separate();
    out_ += std::to_string(value);
    return *this;
}

Json &Json::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

Json &Json::null()
{
    separate();
    out_ += "null";
    return *this;
}

Json &Json::place(int position, int line, int column)
{
    begin_object();
    key("position").number(position);
    key("line").number(line);
    key("column").number(column);
    return end_object();
}

} // namespace tagweft_tool
