// SPDX-License-Identifier: MIT
// Test texts written the way topic text is discussed: "[n]" stands for the
// single byte of value n (decimal), everything else for itself. Each Text owns
// a heap buffer of exactly its length plus the terminator, so that a sanitizer
// sees any read past the terminator.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tagweft::test {

class Text {
public:
    explicit Text(std::string_view notation = "") { assign(decode(notation)); }

    static Text raw(const std::string &bytes)
    {
        Text t;
        t.assign(bytes);
        return t;
    }

    Text(const Text &other) { assign(other.bytes()); }
    Text &operator=(const Text &other)
    {
        if (this != &other)
            assign(other.bytes());
        return *this;
    }

    unsigned char *data() { return buf_.get(); }
    const unsigned char *data() const { return buf_.get(); }
    const char *chars() const { return reinterpret_cast<const char *>(buf_.get()); }
    std::size_t size() const { return size_; }
    int16_t length() const { return static_cast<int16_t>(size_); }
    std::string bytes() const { return std::string(chars(), size_); }

    // The notation decoded: "[n]" is the byte n.
    static std::string decode(std::string_view s)
    {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '[') {
                std::size_t j = i + 1;
                int value = 0;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - i <= 3)
                    value = value * 10 + (s[j++] - '0');
                if (j > i + 1 && j < s.size() && s[j] == ']' && value < 256) {
                    out.push_back(static_cast<char>(value));
                    i = j;
                    continue;
                }
            }
            out.push_back(s[i]);
        }
        return out;
    }

    // The bytes written back in the notation, control bytes and bytes above
    // 126 as "[n]".
    static std::string encode(const std::string &bytes)
    {
        std::string out;
        for (unsigned char c : bytes) {
            if (c < 32 || c > 126)
                out += "[" + std::to_string(c) + "]";
            else
                out.push_back(static_cast<char>(c));
        }
        return out;
    }

private:
    void assign(const std::string &bytes)
    {
        size_ = bytes.size();
        buf_ = std::make_unique<unsigned char[]>(size_ + 1);
        std::memcpy(buf_.get(), bytes.data(), size_);
        buf_[size_] = 0;
    }

    std::unique_ptr<unsigned char[]> buf_;
    std::size_t size_ = 0;
};

inline std::ostream &operator<<(std::ostream &os, const Text &t) { return os << '"' << Text::encode(t.bytes()) << '"'; }

} // namespace tagweft::test
