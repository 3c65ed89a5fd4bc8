// SPDX-License-Identifier: MIT
// The tag notation read back: for every text x of up to 32766 bytes without
// NUL, pack(notation(x)) == x, with colour or without; and what 'show'
// prints holds no control byte but the line feed that breaks its lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "render.hpp"
#include "support/generated.hpp"

namespace {

using tagweft_tool::notation;
using tagweft_tool::pack;

constexpr int kLongest = 32766;

std::string every_byte_but_nul()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Pieces that look like the notation, so that generated texts hold tags,
// escapes, colour sequences and line breaks written as text, next to real
// markers and lone line feeds and carriage returns.
const std::vector<std::string> kLookalikes = {
    "{", "}", "<", ">", "\\", ":", "1", "n", "x", "0", "jump", "end font", "|", " ", "a",
    "{1:jump>", "<31:end link|bitmap}", "<31:end link|bitmap", "<28:end font", "{7:indent", "\\n", "\\x1f",
    "\\x0", "\\\\", "\\{", "\r\n", "\n", "\r", "\r\r\n", "\n\n", "\x1b[0m", "\x1b[1;36m", "\x1b", "[0m",
    "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07", "\x1c", "\x1d", "\x1f", "\x1e", "\xe9", "\x7f",
};

std::vector<std::string> lookalike_texts(int count, int max_pieces, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pieces(0, max_pieces);
    std::uniform_int_distribution<std::size_t> pick(0, kLookalikes.size() - 1);
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n) {
        std::string s;
        for (int i = pieces(rng); i > 0; --i)
            s += kLookalikes[pick(rng)];
        texts.push_back(s.substr(0, kLongest));
    }
    return texts;
}

// A text made only of the piece, as long as the library allows.
std::string longest_of(std::string_view piece)
{
    std::string s;
    while (s.size() + piece.size() <= static_cast<std::size_t>(kLongest))
        s += piece;
    return s;
}

std::vector<std::string> texts()
{
    std::vector<std::string> all = {""};
    std::string bytes = every_byte_but_nul();
    // Every byte alone, first and last in a text, and after each other byte.
    for (char b : bytes) {
        all.push_back(std::string(1, b));
        all.push_back(std::string(1, b) + "a\r\n");
        all.push_back("a\r\n" + std::string(1, b));
        for (char before : bytes)
            all.push_back(std::string{before, b});
    }
    for (std::string &t : tagweft::test::generated_texts(bytes, 300, 400, 14))
        all.push_back(std::move(t));
    for (std::string &t : tagweft::test::generated_texts("\x01\x02\x03\x04\x05\x06\x07\x1c\x1d\x1f\r\n\\{}<>:", 300, 200, 15))
        all.push_back(std::move(t));
    for (std::string &t : lookalike_texts(1000, 60, 16))
        all.push_back(std::move(t));
    for (std::string &t : tagweft::test::generated_texts(bytes, 2, kLongest, 17))
        all.push_back(t + std::string(kLongest - t.size(), '\x1f'));
    for (std::string &t : lookalike_texts(2, 20000, 18))
        all.push_back(std::move(t));
    all.push_back(longest_of("\n"));
    all.push_back(longest_of("\x01\x1f"));
    all.push_back(longest_of("\r\n"));
    return all;
}

TEST(Notation, PackGivesBackEveryText)
{
    for (const std::string &x : texts()) {
        for (bool color : {false, true}) {
            tagweft_tool::Packed packed = pack(notation(x, color));
            ASSERT_TRUE(packed.ok()) << "color " << color << ", line " << packed.line << ", column "
                                     << packed.column << ": expected " << packed.expected << "\nin "
                                     << testing::PrintToString(x);
            ASSERT_EQ(packed.bytes, x) << "color " << color;
        }
    }
}

TEST(Notation, ShowPrintsNoControlByteButTheLineFeed)
{
    for (const std::string &x : texts()) {
        std::string shown = notation(x, false);
        for (char c : shown) {
            auto b = static_cast<unsigned char>(c);
            ASSERT_TRUE(b == '\n' || (b >= 32 && b < 127)) << "byte " << int(b) << " in the notation of "
                                                           << testing::PrintToString(x);
        }
    }
}

// Notation as people write it need not be what show prints; whatever pack
// takes, showing and packing its text again gives the same text.
TEST(Notation, WhatPackTakesRoundTrips)
{
    for (const std::string &n : lookalike_texts(3000, 40, 19)) {
        tagweft_tool::Packed once = pack(n);
        if (!once.ok())
            continue;
        EXPECT_EQ(once.bytes.find('\0'), std::string::npos);
        ASSERT_LE(once.bytes.size(), static_cast<std::size_t>(kLongest));
        EXPECT_EQ(pack(notation(once.bytes, false)).bytes, once.bytes) << testing::PrintToString(n);
    }
}

} // namespace
