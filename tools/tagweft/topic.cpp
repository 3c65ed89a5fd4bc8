#include "topic.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "json.hpp"
#include "render.hpp"

namespace tagweft_tool {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const
    {
        if (f != stdin)
            std::fclose(f);
    }
};

} // namespace

std::string display_name(std::string_view operand)
{
    return operand == kStandardInput ? "(standard input)" : escape_bytes(operand);
}

std::string read_input(const std::string &operand, std::size_t limit, std::string_view too_long)
{
    const std::string name = display_name(operand);
    std::unique_ptr<std::FILE, FileCloser> file;
    if (operand == kStandardInput) {
#ifdef _WIN32
        // Raw bytes: no CR LF folded into LF, no byte 26 ending the input.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file.reset(stdin);
    } else {
        file.reset(std::fopen(operand.c_str(), "rb"));
    }
    if (!file)
        throw Failure(name + ": cannot open: " + std::strerror(errno));

    // Read one byte more than the limit, so that a longer input is told
    // apart without reading all of it.
    std::string bytes;
    char buffer[16384];
    while (bytes.size() <= limit) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (std::ferror(file.get()))
        throw Failure(name + ": cannot read: " + std::strerror(errno));
    if (bytes.size() > limit)
        throw Failure(name + ": longer than " + std::to_string(limit) + " bytes, " + std::string(too_long));
    return bytes;
}

Topic Topic::load(const std::string &operand)
{
    std::string bytes = read_input(operand, kLongestText, "more than the library's positions can address");
    Topic topic;
    topic.operand_ = operand;
    topic.name_ = display_name(operand);
    if (const void *nul = std::memchr(bytes.data(), 0, bytes.size())) {
        int position = static_cast<int>(static_cast<const char *>(nul) - bytes.data()) + 1;
        Place p = place_in(reinterpret_cast<const unsigned char *>(bytes.data()), position);
        throw Failure(topic.name_ + ": NUL byte at position " + std::to_string(position) + " (line " +
                      std::to_string(p.line) + ", column " + std::to_string(p.column) +
                      "); topic text cannot hold one");
    }
    topic.bytes_.assign(bytes.begin(), bytes.end());
    topic.bytes_.push_back(0);
    return topic;
}

std::string Topic::slice(int from, int to) const
{
    if (to <= from)
        return {};
    return std::string(reinterpret_cast<const char *>(text()) + (from - 1), static_cast<std::size_t>(to - from));
}

Place Topic::place_in(const unsigned char *bytes, int position)
{
    Place p{1, 1};
    for (int i = 0; i < position - 1; ++i) {
        if (bytes[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

PositionArg parse_position(std::string_view what, std::string_view arg)
{
    std::string_view digits = arg;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits)
        all_digits = all_digits && c >= '0' && c <= '9';
    if (!all_digits)
        throw Failure(std::string(what) + " '" + escape_bytes(arg) + "' is not a number");

    long long value = 0;
    auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)rest;
    if (error == std::errc::result_out_of_range)
        value = 1LL << 62; // far beyond every text; reported as out of range
    return {what, arg, arg.front() == '-' ? -value : value};
}

std::int16_t position_in(const Topic &topic, const PositionArg &arg)
{
    long long last = topic.length() + 1;
    if (arg.value < 1 || arg.value > last)
        throw Failure(topic.name() + ": " + std::string(arg.what) + " " + escape_bytes(arg.text) +
                      " is out of range: positions in this text run from 1 to " + std::to_string(last));
    return static_cast<std::int16_t>(arg.value);
}

std::string describe_place(const Topic &topic, int position)
{
    Place p = topic.place(position);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

std::string describe_position(const Topic &topic, int position)
{
    return "position " + std::to_string(position) + " (" + describe_place(topic, position) + ")";
}

void json_place(Json &json, const Topic &topic, std::optional<int> position)
{
    if (!position)
        return void(json.null());
    Place p = topic.place(*position);
    json.place(*position, p.line, p.column);
}

} // namespace tagweft_tool
