#include "topic.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tagweft_tool {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

Topic Topic::load(const std::string &path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw Failure(path + ": cannot open: " + std::strerror(errno));

    // Read one byte more than the longest text, so that a longer file is
    // told apart without reading all of it.
    std::vector<unsigned char> bytes(kLongestText + 1);
    std::size_t size = 0;
    while (size < bytes.size()) {
        std::size_t got = std::fread(bytes.data() + size, 1, bytes.size() - size, file.get());
        if (got == 0)
            break;
        size += got;
    }
    if (std::ferror(file.get()))
        throw Failure(path + ": cannot read: " + std::strerror(errno));
    if (size > static_cast<std::size_t>(kLongestText))
        throw Failure(path + ": longer than " + std::to_string(kLongestText) +
                      " bytes, more than the library's positions can address");

    bytes.resize(size);
    if (const void *nul = std::memchr(bytes.data(), 0, size)) {
        int position = static_cast<int>(static_cast<const unsigned char *>(nul) - bytes.data()) + 1;
        Place p = place_in(bytes.data(), position);
        throw Failure(path + ": NUL byte at position " + std::to_string(position) + " (line " +
                      std::to_string(p.line) + ", column " + std::to_string(p.column) +
                      "); topic text cannot hold one");
    }
    bytes.push_back(0);

    Topic topic;
    topic.name_ = path;
    topic.bytes_ = std::move(bytes);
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

PositionArg parse_position(std::string_view file, std::string_view what, std::string_view arg)
{
    std::string_view digits = arg;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits)
        all_digits = all_digits && c >= '0' && c <= '9';
    if (!all_digits)
        throw Failure(std::string(file) + ": " + std::string(what) + " '" + std::string(arg) + "' is not a number");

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
        throw Failure(topic.name() + ": " + std::string(arg.what) + " " + std::string(arg.text) +
                      " is out of range: positions in this text run from 1 to " + std::to_string(last));
    return static_cast<std::int16_t>(arg.value);
}

std::string describe_place(const Topic &topic, int position)
{
    Place p = topic.place(position);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

} // namespace tagweft_tool
