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

// Every other byte a marker, in pairs that balance: the worst case for work
// done at each marker.
inline std::string dense_text(std::size_t size)
{
    static const char pattern[] = {1, 'a', 31, 'b', 3, 'c', 28, 'd', 7, 'e', 29, 'f', 5, 'g', 31, 'h'};
    std::string s;
    while (s.size() < size)
        s += pattern[s.size() % sizeof pattern];
    return s;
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

} // namespace tagweft::bench
