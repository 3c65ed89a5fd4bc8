// SPDX-License-Identifier: MIT
// Every primitive of every implementation against inaccessible pages: each
// range is placed so that its last byte lies right before an inaccessible
// page, and again so that its first byte lies right after one, for every
// length from 0 to four 32-byte registers and a few more, with members of
// the sets at the range's first and last places and at every register edge.
// A primitive that reads or writes one byte outside its range faults, and
// the test program dies. The results are held to the byte-by-byte form's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "support/guarded_buffer.hpp"
#include "support/platform.hpp"
#include "support/scan_sets.hpp"

namespace m = tagweft::model;
namespace sc = tagweft::scan;
using m::byte;
using m::ByteSet;
using sc::Implementation;
using tagweft::test::GuardedBuffer;

using namespace tagweft::test::scan_sets;

namespace {

constexpr int kLongest = 4 * 32 + 8;

// Members of every set below, in turn, at the places given; 'a' elsewhere.
std::string text_of(int length, int variant)
{
    static const char kMembers[] = "\1\37\3\34 {}\310.\7\35\2\4(";
    std::string s(static_cast<std::size_t>(length), 'a');
    int k = variant;
    auto put = [&](int at) {
        if (at >= 0 && at < length)
            s[static_cast<std::size_t>(at)] = kMembers[static_cast<std::size_t>(k++) % (sizeof kMembers - 1)];
    };
    put(0);
    put(length - 1);
    for (int edge = 16; edge < length; edge += 16) {
        put(edge - 1);
        put(edge);
    }
    return s;
}

constexpr sc::BracePair kBracePair{'{', '}'};

// Every reading primitive over [0, n) of s, each result folded into one
// list, so that two implementations can be compared.
std::vector<int> read_all(const Implementation &f, const byte *s, int n)
{
    const sc::Keyed markers = sc::keyed(m::markers_all);
    const sc::Table word_ends = sc::table(kWordEnds);
    std::vector<int> r;
    r.push_back(f.find_first_table(s, 0, n, word_ends));
    r.push_back(f.find_last_byte(s, 0, n, {31}));
    r.push_back(f.find_last_keyed(s, 0, n, markers));
    r.push_back(f.find_last_table(s, 0, n, word_ends));
    int other = 0;
    r.push_back(f.count_two(s, 0, n, {3}, {28}, other));
    r.push_back(other);
    int counts[2] = {0, 0};
    r.push_back(f.find_last_unmatched_counting(s, 0, n, kEnclosing, counts));
    r.insert(r.end(), counts, counts + 2);
    int depth[3] = {0, 0, 0};
    r.push_back(f.find_first_depth_break_or_end(s, 0, n, kPairings, 0, depth));
    r.insert(r.end(), depth, depth + 3);
    int braces = 0;
    r.push_back(f.find_depth_below_or_end(s, 0, n, kBracePair, braces));
    r.push_back(braces);
    // Windows of a search string of 8 bytes, its two places at either end
    // and in the middle: windows [0, n - 7) read [0, n).
    if (n >= 8)
        for (const auto &[a, b] : {std::pair{0, 7}, std::pair{7, 0}, std::pair{3, 5}})
            r.push_back(f.find_last_pair(s, 0, n - 7, a, s[a], b, 'a'));
    // Windows of a search string of 8 bytes with places at both ends.
    if (n >= 8) {
        for (int count : {sc::Places::kFew, sc::Places::kCount})
            for (int run_at : {-1, 0}) {
                sc::Places p{{7, 0, 3, 5, 0, 7, 1, 6}, {s[7], s[0], s[3], 'a', s[0], s[7], s[1], s[6]}, count, run_at};
                std::memcpy(&p.run, s, 8);
                std::uint32_t others = 0;
                r.push_back(f.find_last_places(s, 0, n - 7, p, others));
            }
    }
    return r;
}

std::vector<const Implementation *> supported()
{
    std::vector<const Implementation *> all;
    for (const Implementation *i : sc::implementations())
        if (i->supported())
            all.push_back(i);
    return all;
}

} // namespace

TEST(ScanBounds, ReadsStayWithinTheRange)
{
    for (const Implementation *f : supported()) {
        SCOPED_TRACE(f->name);
        for (int n = 0; n <= kLongest; ++n)
            for (int variant = 0; variant < 3; ++variant) {
                const std::string text = text_of(n, variant);
                GuardedBuffer before_guard = GuardedBuffer::prefix_against_trailing_guard(text, text.size());
                GuardedBuffer after_guard = GuardedBuffer::against_leading_guard(text);
                const std::vector<int> want = read_all(sc::scalar_implementation, after_guard.data(), n);
                ASSERT_EQ(read_all(*f, before_guard.data(), n), want) << "length " << n;
                ASSERT_EQ(read_all(*f, after_guard.data(), n), want) << "length " << n;
            }
    }
}

// The fused rewrites measure the text as they rewrite it: texts whose
// terminator is the last byte before an inaccessible page, or whose first
// byte is the first after one, with limits below, at and above the length,
// and texts without a terminator whose limit is their length, the page
// after them inaccessible. The texts hold members at every edge of a
// register. Nothing outside the text (the terminator included) may change.
std::string rewrite_to_end(const Implementation &f, byte *s, int n, int max)
{
    const std::string before(reinterpret_cast<const char *>(s), static_cast<std::size_t>(n));
    int length = -1;
    const int kept = f.remove_members_to_end(s, max, sc::keyed(m::markers_all), ' ', length);
    std::string out = std::to_string(kept) + '|';
    out.append(reinterpret_cast<const char *>(s), static_cast<std::size_t>(length));
    std::copy(before.begin(), before.end(), s);
    out += '|' + std::to_string(f.replace_members_to_end(s, max, kKeptTable, '_')) + '|';
    out.append(reinterpret_cast<const char *>(s), static_cast<std::size_t>(n));
    return out;
}

TEST(ScanBounds, FusedRewritesStayWithinTheText)
{
    for (const Implementation *f : supported()) {
        SCOPED_TRACE(f->name);
        for (int n = 0; n <= 2 * kLongest; ++n)
            for (int variant = 0; variant < 3; ++variant) {
                const std::string text = text_of(n, variant);
                for (const int max : {0, 1, n / 2, n, 32766}) {
                    std::string copy = text;
                    const std::string want =
                        rewrite_to_end(sc::scalar_implementation, reinterpret_cast<byte *>(copy.data()), n, max);
                    auto check = [&](GuardedBuffer g, bool terminated) {
                        ASSERT_EQ(rewrite_to_end(*f, g.data(), n, max), want);
                        if (terminated) {
                            ASSERT_EQ(g.data()[n], 0);
                        }
                        ASSERT_TRUE(g.untouched_outside());
                    };
                    SCOPED_TRACE(testing::Message() << "length " << n << " max " << max);
                    check(GuardedBuffer::against_trailing_guard(text), true);
                    check(GuardedBuffer::against_leading_guard(text), true);
                    if (max == n)
                        check(GuardedBuffer::prefix_against_trailing_guard(text, text.size()), false);
                }
            }
    }
}

// Replacement stores only the registers that hold a byte it replaces: with a
// register's width of letters on a read-only page and then as many bytes,
// one a space, on a writable page, the text that ends there is rewritten
// without a fault.
TEST(ScanBounds, ReplacementWritesOnlyRegistersThatChange)
{
    namespace platform = tagweft::test::platform;
    const std::size_t page = platform::page_size();
    unsigned char *pages = platform::map_pages(3 * page);
    unsigned char *const boundary = pages + page;
    for (const Implementation *f : supported()) {
        SCOPED_TRACE(f->name);
        for (const int part : {f->width, 2 * f->width})
            for (int space = 0; space < part; ++space) {
                platform::protect_pages(pages, 2 * page, platform::Access::read_write);
                byte *const s = boundary - part;
                for (int i = 0; i < 2 * part; ++i)
                    s[i] = static_cast<byte>('a' + i % 26);
                s[part + space] = ' ';
                platform::protect_pages(pages, page, platform::Access::read);
                s[2 * part] = 0;
                ASSERT_EQ(f->replace_members_to_end(s, 32766, kKeptTable, '_'), 2 * part);
                ASSERT_EQ(s[part + space], '_') << part << " " << space;
            }
    }
    platform::unmap_pages(pages, 3 * page);
}

// The length measure reads whole aligned blocks, but never one of a page
// the text does not occupy: texts whose terminator is the last byte before
// an inaccessible page, and texts whose first byte is the first after one,
// of every length up to a few blocks, with limits below and above it.
TEST(ScanBounds, MeasureTouchesOnlyTheTextsPages)
{
    for (const Implementation *f : supported()) {
        SCOPED_TRACE(f->name);
        for (int n = 0; n <= 2 * kLongest; ++n) {
            const std::string text(static_cast<std::size_t>(n), 'a');
            GuardedBuffer ending = GuardedBuffer::against_trailing_guard(text);
            GuardedBuffer starting = GuardedBuffer::against_leading_guard(text);
            for (const std::size_t max : {std::size_t{0}, std::size_t{1}, static_cast<std::size_t>(n),
                                          static_cast<std::size_t>(-1)}) {
                const std::size_t want = max < static_cast<std::size_t>(n) ? max : static_cast<std::size_t>(n);
                ASSERT_EQ(f->measure(ending.data(), max), want) << "length " << n;
                ASSERT_EQ(f->measure(starting.data(), max), want) << "length " << n;
            }
            // Only the first n bytes mapped, and no terminator: a limit of n
            // stops the measure before the inaccessible page.
            GuardedBuffer prefix = GuardedBuffer::prefix_against_trailing_guard(text, text.size());
            ASSERT_EQ(f->measure(prefix.data(), static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
            // The fused searches likewise, from every place, a member at the
            // text's last byte or none.
            for (int from = 0; from <= n; ++from) {
                ASSERT_EQ(f->find_first_or_end_keyed(ending.data(), from, 32766, sc::keyed(m::markers_all)), n);
                ASSERT_EQ(f->find_first_or_end_keyed(starting.data(), from, 32766, sc::keyed(m::markers_all)), n);
                for (const sc::FoldedKeyed &set : kFoldedSets)
                    if (!set.contains('a')) {
                        ASSERT_EQ(f->find_first_folded_or_end(ending.data(), from, 32766, set), n);
                        ASSERT_EQ(f->find_first_folded_or_end(starting.data(), from, 32766, set), n);
                        ASSERT_EQ(f->find_first_folded_or_end(prefix.data(), from, n, set), n);
                    }
                ASSERT_EQ(f->find_first_or_end_table(prefix.data(), from, n, sc::table(kWordEnds)), n);
                ASSERT_EQ(f->find_first_or_end_byte(prefix.data(), from, n, {31}), n);
                ASSERT_EQ(f->find_first_or_end_high(prefix.data(), from, n, {}), n);
            }
            for (const sc::Keyed set : {sc::keyed(m::markers_all), sc::keyed(m::link_family)}) {
                int length = -1;
                ASSERT_EQ(f->find_last_to_end_keyed(ending.data(), 32766, set, length), -1);
                ASSERT_EQ(length, n);
                ASSERT_EQ(f->find_last_to_end_keyed(starting.data(), 32766, set, length), -1);
                ASSERT_EQ(length, n);
                ASSERT_EQ(f->find_last_to_end_keyed(prefix.data(), n, set, length), -1);
                ASSERT_EQ(length, n);
            }
            for (const sc::FoldedKeyed &set : kFoldedSets) {
                if (set.contains('a'))
                    continue;
                int length = -1;
                ASSERT_EQ(f->find_last_folded_to_end(ending.data(), 32766, set, length), -1);
                ASSERT_EQ(length, n);
                ASSERT_EQ(f->find_last_folded_to_end(starting.data(), 32766, set, length), -1);
                ASSERT_EQ(length, n);
                ASSERT_EQ(f->find_last_folded_to_end(prefix.data(), n, set, length), -1);
                ASSERT_EQ(length, n);
            }
            if (n > 0) { // a marker at either end, against either guard
                std::string marked = text;
                marked.front() = 1;
                marked.back() = 31;
                GuardedBuffer marked_ending = GuardedBuffer::against_trailing_guard(marked);
                GuardedBuffer marked_starting = GuardedBuffer::against_leading_guard(marked);
                int length = -1;
                ASSERT_EQ(f->find_last_to_end_keyed(marked_ending.data(), 32766, sc::keyed(m::markers_all), length), n - 1);
                ASSERT_EQ(f->find_last_to_end_keyed(marked_starting.data(), 32766, sc::keyed(m::markers_all), length), n - 1);
                ASSERT_EQ(f->find_last_to_end_keyed(marked_starting.data(), n - 1, sc::keyed(m::markers_all), length),
                          n > 1 ? 0 : -1);
                for (const GuardedBuffer *b : {&marked_ending, &marked_starting}) {
                    const sc::FoldedKeyed markers = sc::folded_keyed(m::markers_all);
                    ASSERT_EQ(f->find_last_folded_to_end(b->data(), 32766, markers, length), n - 1);
                    ASSERT_EQ(f->find_last_folded_to_end(b->data(), n - 1, markers, length), n > 1 ? 0 : -1);
                    // The stop at the text's last byte, or its first one.
                    ASSERT_EQ(f->find_first_folded_or_end(b->data(), 0, 32766, sc::folded_keyed(kOneEnd)), n - 1);
                }
                for (const GuardedBuffer *b : {&marked_ending, &marked_starting}) {
                    int depths[3] = {0, 0, 0};
                    ASSERT_EQ(f->find_first_depth_break_or_end(b->data(), 0, 32766, kPairings, 0, depths), n > 1 ? n : 0);
                }
                // The search before the enclosing scan: a font marker first
                // and an end marker last, or the end marker alone.
                std::string fonts = text;
                fonts.front() = 3;
                fonts.back() = 31;
                GuardedBuffer fonts_ending = GuardedBuffer::against_trailing_guard(fonts);
                GuardedBuffer fonts_starting = GuardedBuffer::against_leading_guard(fonts);
                for (const GuardedBuffer *b : {&fonts_ending, &fonts_starting}) {
                    int counts[2] = {-1, -1};
                    ASSERT_EQ(f->find_first_role_or_end(b->data(), 32766, kEnclosing, counts), n - 1);
                    ASSERT_EQ(counts[0], n > 1 ? 1 : 0);
                }
            }
            {
                int length = -1;
                ASSERT_EQ(f->find_last_to_end_table(ending.data(), 32766, sc::table(kWordEnds), length), -1);
                ASSERT_EQ(f->find_last_to_end_table(prefix.data(), n, sc::table(kWordEnds), length), -1);
                ASSERT_EQ(length, n);
            }
            for (const GuardedBuffer *b : {&ending, &starting, &prefix}) {
                int counts[2] = {-1, -1};
                ASSERT_EQ(f->find_first_role_or_end(b->data(), b == &prefix ? n : 32766, kEnclosing, counts), n);
                ASSERT_EQ(counts[0] + counts[1], 0);
            }
            int length = -1;
            ASSERT_EQ(f->count_byte_to_end(ending.data(), 32766, {'a'}, length), n);
            ASSERT_EQ(length, n);
            ASSERT_EQ(f->count_byte_to_end(starting.data(), 32766, {'a'}, length), n);
            ASSERT_EQ(f->count_byte_to_end(prefix.data(), n, {'a'}, length), n);
            ASSERT_EQ(length, n);
            // The fused pair search, its pair at the text's last two bytes.
            const int pair = n >= 2 ? n - 1 : -1;
            ASSERT_EQ(f->find_last_pair_to_end(ending.data(), 32766, {'a'}, {'a'}, length), pair);
            ASSERT_EQ(length, n);
            ASSERT_EQ(f->find_last_pair_to_end(starting.data(), 32766, {'a'}, {'a'}, length), pair);
            ASSERT_EQ(f->find_last_pair_to_end(prefix.data(), n, {'a'}, {'a'}, length), pair);
            ASSERT_EQ(length, n);
            for (int from = 0; from <= n; ++from) {
                int last = 0;
                ASSERT_EQ(f->count_difference_to_end(ending.data(), from, 32766, kStartsLessEnds, length, last), 0);
                ASSERT_EQ(length, n);
                ASSERT_EQ(f->count_difference_to_end(starting.data(), from, 32766, kStartsLessEnds, length, last), 0);
                ASSERT_EQ(f->count_difference_to_end(prefix.data(), from, n, kStartsLessEnds, length, last), 0);
                ASSERT_EQ(length, n);
                ASSERT_EQ(last, from - 1);
            }
            for (const int nth : {1, n, n + 1}) {
                if (nth < 1)
                    continue;
                int left = nth;
                ASSERT_EQ(f->find_nth_or_end(ending.data(), 32766, {'a'}, left), nth <= n ? nth - 1 : n);
                left = nth;
                ASSERT_EQ(f->find_nth_or_end(starting.data(), 32766, {'a'}, left), nth <= n ? nth - 1 : n);
                left = nth;
                ASSERT_EQ(f->find_nth_or_end(prefix.data(), n, {'a'}, left), nth <= n ? nth - 1 : n);
                ASSERT_EQ(left, nth <= n ? 0 : nth - n);
            }
            for (int from = 0; from <= n; ++from) {
                int depth = 0;
                ASSERT_EQ(f->find_depth_below_or_end(ending.data(), from, 32766, kBracePair, depth), n);
                ASSERT_EQ(f->find_depth_below_or_end(starting.data(), from, 32766, kBracePair, depth), n);
                ASSERT_EQ(f->find_depth_below_or_end(prefix.data(), from, n, kBracePair, depth), n);
            }
            for (int from = 0; from <= n; ++from) {
                int depths[3] = {0, 0, 0};
                ASSERT_EQ(f->find_first_depth_break_or_end(ending.data(), from, 32766, kPairings, 0, depths), n);
                ASSERT_EQ(f->find_first_depth_break_or_end(starting.data(), from, 32766, kPairings, 0, depths), n);
                ASSERT_EQ(f->find_first_depth_break_or_end(prefix.data(), from, n, kPairings, 0, depths), n);
            }
        }
    }
}
