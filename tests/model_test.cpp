// SPDX-License-Identifier: MIT
// The marker model against its tables, byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "model/markers.hpp"

namespace m = tagweft::model;

namespace {

bool in(int b, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [lo, hi] : ranges)
        if (b >= lo && b <= hi)
            return true;
    return false;
}

} // namespace

TEST(Model, EveryByteHasItsRoleAndClass)
{
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE("byte " + std::to_string(v));
        const auto b = static_cast<m::byte>(v);
        const bool start = v >= 1 && v <= 7;
        const bool end = v == 28 || v == 29 || v == 31;
        EXPECT_EQ(m::is_start_marker(b), start);
        EXPECT_EQ(m::is_end_marker(b), end);
        EXPECT_EQ(m::markers_all.contains(b), start || end);
        EXPECT_EQ(m::is_line_break(b), v == 10 || v == 13);

        // Each function's fixed set, by the role of its members.
        const bool bitmap_start = v >= 4 && v <= 6;
        EXPECT_EQ(m::get_markers::delimits.contains(b), start && v != 3);
        EXPECT_EQ(m::validate_jump::delimits.contains(b), v == 1 || v == 2);
        EXPECT_EQ(m::validate_popup::delimits.contains(b), v == 1 || v == 2);
        EXPECT_EQ(m::validate_bitmap::delimits.contains(b), bitmap_start);
        EXPECT_EQ(m::remove_markers::markers.contains(b), start || end);
        EXPECT_EQ(m::marker_find_start::start_markers.contains(b), start);

        const bool punct = in(v, {{33, 47}, {58, 64}, {91, 96}, {123, 126}});
        const bool space = in(v, {{9, 13}, {32, 32}});
        const bool alnum = in(v, {{48, 57}, {65, 90}, {97, 122}});
        EXPECT_EQ(m::punctuation.contains(b), punct);
        EXPECT_EQ(m::white_space.contains(b), space);
        EXPECT_EQ(m::is_letter_or_digit(b), alnum);
        // The classes do not overlap, and what lies in none is exactly the
        // control bytes other than white space, 127 and the upper half.
        EXPECT_LE(punct + space + alnum, 1);
        EXPECT_EQ(!punct && !space && !alnum, in(v, {{0, 8}, {14, 31}, {127, 255}}));
        EXPECT_EQ(m::word_delimiters.contains(b), punct || v == 32);
    }
}

TEST(Model, KindsAndEndMarkers)
{
    struct Case {
        int start, kind, end;
    };
    for (const Case c : {Case{1, 1, 31}, {2, 2, 31}, {3, 3, 28}, {4, 4, 31}, {5, 4, 31}, {6, 4, 31}, {7, 7, 29}}) {
        SCOPED_TRACE("start marker " + std::to_string(c.start));
        EXPECT_EQ(m::kind_of(static_cast<m::byte>(c.start)), c.kind);
        EXPECT_EQ(m::end_marker_of_kind(c.kind), c.end);
        for (int e : {28, 29, 31})
            EXPECT_EQ(m::closes(static_cast<m::byte>(e), static_cast<m::byte>(c.start)), e == c.end);
    }
    // 5 and 6 are codes, not kinds; nothing else is a kind either.
    for (int v : {0, 5, 6, 8, 28, 29, 30, 31, -1, 256})
        EXPECT_EQ(m::end_marker_of_kind(v), 0) << v;
}
