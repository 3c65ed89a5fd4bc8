// SPDX-License-Identifier: MIT
// The texts the benchmarks run on, built in the benchmark itself.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace tagweft::bench {

// Topic text as a host keeps it: words, a CR LF line end about every 70
// bytes, and a construct (link, pop-up, bitmap reference, font change or
// indented passage) about every 200 bytes.
inline std::string typical_text(std::size_t size)
{
    static const char *const words[] = {"the", "topic", "link", "opens", "a", "window", "with", "help",
                                        "text", "for", "each", "command", "and", "menu", "item", "see"};
    std::mt19937 rng(1);
    std::string s;
    std::size_t next_line = 70, next_construct = 200;
    while (s.size() < size) {
        if (s.size() >= next_construct) {
            static const char opens[] = {1, 2, 4, 3, 7};
            static const char closes[] = {31, 31, 31, 28, 29};
            const std::size_t k = rng() % 5;
            s += opens[k];
            s += k == 2 ? "picture.bmp" : "construct text";
            s += closes[k];
            next_construct = s.size() + 200;
        } else if (s.size() >= next_line) {
            s += "\r\n";
            next_line = s.size() + 70;
        } else {
            s += words[rng() % 16];
            s += ' ';
        }
    }
    s.resize(size);
    return s;
}

// `unit` repeated to `size` bytes, between `head` and `tail` when given.
inline std::string repeated(const std::string &unit, std::size_t size, const std::string &head = "",
                            const std::string &tail = "")
{
    std::string s = head;
    while (s.size() + tail.size() < size)
        s += unit[(s.size() - head.size()) % unit.size()];
    return s + tail;
}

// Every other byte a marker, in pairs that balance: the worst case for work
// done at each marker.
inline std::string dense_text(std::size_t size)
{
    return repeated(std::string{1, 'a', 31, 'b', 3, 'c', 28, 'd', 7, 'e', 29, 'f', 5, 'g', 31, 'h'}, size);
}

// The typical text with its markers replaced by letters.
inline std::string plain_text(std::size_t size)
{
    std::string s = typical_text(size);
    for (char &c : s)
        if ((c >= 1 && c <= 7) || c == 28 || c == 29 || c == 31)
            c = 'x';
    return s;
}

// Every byte a marker, in pairs that keep the text balanced to its end.
inline std::string all_markers_text(std::size_t size)
{
    const std::string unit{1, 31, 3, 28, 7, 29};
    return repeated(unit, size - size % unit.size());
}

// A link start, then pop-up starts each closed at once: the nesting goes
// 2, 1, 2, 1 ... to the end.
inline std::string nesting_text(std::size_t size) { return repeated(std::string{2, 31}, size, std::string{1}); }

// One word of letters, or of bytes above 127, with no space in it.
inline std::string word_text(std::size_t size) { return repeated("abcdefghijklmnopqrstuvwxyz", size); }
inline std::string high_text(std::size_t size)
{
    std::string unit;
    for (int b = 128; b < 256; ++b)
        unit += static_cast<char>(b);
    return repeated(unit, size);
}

// A brace every 9 bytes inside one group, and braces nested half the text
// deep.
inline std::string braces_text(std::size_t size) { return repeated("{\\b x} y ", size, "{", "}"); }
inline std::string deep_text(std::size_t size)
{
    return std::string(size / 2, '{') + std::string(size - size / 2, '}');
}

// Two letters in turn, and a search string of the same two letters in turn
// but for one in its middle: it never occurs, yet every other place in the
// text agrees with it at both ends and over half its length.
inline std::string periodic_text(std::size_t size) { return repeated("ab", size); }
inline std::string periodic_pattern()
{
    std::string p = repeated("ab", 128);
    p[64] = 'b';
    return p;
}

} // namespace tagweft::bench
