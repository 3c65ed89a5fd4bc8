// SPDX-License-Identifier: MIT
// The scanning layer's implementations against one another: for every
// primitive, each implementation in the list (implementation.hpp) that this
// processor runs, and the functions of scan.hpp that choose among them, give
// what the byte-by-byte form gives on generated texts, over ranges of every
// length and alignment, for sets of every form the exports pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "support/generated.hpp"
#include "support/scan_sets.hpp"

namespace m = tagweft::model;
namespace sc = tagweft::scan;
using m::byte;
using m::ByteSet;
using sc::Implementation;

using namespace tagweft::test::scan_sets;

namespace {

// The functions of scan.hpp as a table, so that they are tested like every
// implementation.
const Implementation kChosen = {
    .name = "scan.hpp",
    .width = 1,
    .supported = [] { return true; },
    .measure = [](const byte *s, std::size_t max) { return sc::measure(s, max); },
    .find_first_table = [](const byte *s, int f, int t, sc::Table k) { return sc::find_first(s, f, t, k); },
    .find_first_or_end_byte = [](const byte *s, int f, int t, sc::OneByte b) { return sc::find_first_or_end(s, f, t, b); },
    .find_first_or_end_keyed = [](const byte *s, int f, int t, sc::Keyed k) { return sc::find_first_or_end(s, f, t, k); },
    .find_first_or_end_table = [](const byte *s, int f, int t, sc::Table k) { return sc::find_first_or_end(s, f, t, k); },
    .find_first_or_end_high = [](const byte *s, int f, int t, sc::HighBytes h) { return sc::find_first_or_end(s, f, t, h); },
    .find_last_byte = [](const byte *s, int f, int t, sc::OneByte b) { return sc::find_last(s, f, t, b); },
    .find_last_keyed = [](const byte *s, int f, int t, sc::Keyed k) { return sc::find_last(s, f, t, k); },
    .find_last_table = [](const byte *s, int f, int t, sc::Table k) { return sc::find_last(s, f, t, k); },
    .find_last_pair = sc::find_last_pair,
    .find_last_to_end_keyed = [](const byte *s, int max, sc::Keyed k, int &n) { return sc::find_last_to_end(s, max, k, n); },
    .find_last_to_end_table = [](const byte *s, int max, sc::Table k, int &n) { return sc::find_last_to_end(s, max, k, n); },
    .find_first_folded_or_end = [](const byte *s, int f, int t, sc::FoldedKeyed k) { return sc::find_first_folded_or_end(s, f, t, k); },
    .find_last_folded_to_end = [](const byte *s, int max, sc::FoldedKeyed k, int &n) { return sc::find_last_folded_to_end(s, max, k, n); },
    .count_byte_to_end = [](const byte *s, int max, sc::OneByte b, int &length) {
        return sc::count_byte_to_end(s, max, b.value, length);
    },
    .count_two = [](const byte *s, int f, int t, sc::OneByte b, sc::OneByte o, int &n) {
        return sc::count_two(s, f, t, b.value, o.value, n);
    },
    .count_difference_to_end = sc::count_difference_to_end,
    .find_nth_or_end = [](const byte *s, int max, sc::OneByte b, int &n) { return sc::find_nth_or_end(s, max, b.value, n); },
    .replace_members_to_end = sc::replace_members_to_end,
    .remove_members_to_end = sc::remove_members_to_end,
    .find_last_unmatched_counting = sc::find_last_unmatched_counting,
    .find_first_depth_break_or_end = sc::find_first_depth_break_or_end,
    .find_depth_below_or_end = sc::find_depth_below_or_end,
    .find_last_pair_to_end = [](const byte *s, int max, sc::OneByte a, sc::OneByte b, int &length) {
        return sc::find_last_pair_to_end(s, max, a.value, b.value, length);
    },
    .find_last_places = sc::find_last_places,
    .find_first_role_or_end = sc::find_first_role_or_end,
};

// Every form under test: scan.hpp's, then each implementation this
// processor runs.
std::vector<const Implementation *> forms()
{
    std::vector<const Implementation *> all = {&kChosen};
    for (const Implementation *i : sc::implementations())
        if (i->supported())
            all.push_back(i);
    return all;
}

const Implementation &bytewise = sc::scalar_implementation;


// Sets of every form the exports pass, with members among the bytes the
// texts hold.
constexpr ByteSet kOneMember = ByteSet::of(31);
constexpr ByteSet kStarts = m::start_markers_all;
const sc::Keyed kKeyedSets[] = {sc::keyed(m::markers_all), sc::keyed(m::link_family), sc::keyed(kStarts),
                                sc::keyed(kLinkStops), sc::keyed(kBraces), sc::keyed(kOneMember)};

constexpr ByteSet kBelowSpace = ByteSet::range(1, 31);
constexpr ByteSet kHighAndLow = ByteSet::range(1, 9) | ByteSet::range(200, 255);
const sc::Table kTableSets[] = {sc::table(kWordEnds), sc::table(kNotSpace), sc::table(kBelowSpace), sc::table(kKept),
                                sc::table(kHighAndLow), sc::table(m::markers_all)};
const byte kValues[] = {31, 'a', ' ', 200, 0x7F, 0x80};

// Every byte value, over and over, so that a matcher or a table taking in
// one byte too many shows.
std::string every_byte_text()
{
    std::string s;
    while (s.size() < 2000)
        s += static_cast<char>(1 + s.size() % 255);
    return s;
}

// Texts dense in the bytes the sets divide, of lengths up to a few
// registers, and one long one.
std::vector<std::string> texts()
{
    auto out = tagweft::test::generated_texts("\1\3\7\34\35\37\t\n\r aZ09_.{}\177\200\310\377", 120, 140, 51);
    out.push_back(tagweft::test::generated_texts("\1\2\3\4\5\6\7\34\35\37 abc", 1, 5000, 7)[0]);
    out.push_back(std::string(300, 'a'));
    return out;
}

// Every range [from, to) near the ends and in the middle of a text; for a
// long text a few that cover most of it.
std::vector<std::pair<int, int>> ranges(int n)
{
    std::vector<std::pair<int, int>> out;
    if (n > 300)
        return {{0, n}, {1, n}, {17, n - 1}, {n / 2, n}};
    for (int from : {0, 1, 7, 15, 16, 17, 31, 33, n / 2})
        for (int to : {n, n - 1, n - 16, n - 33, from + 1, from + 31, from + 32, from + 64, from + 65})
            if (from >= 0 && from <= n && to >= from && to <= n)
                out.emplace_back(from, to);
    return out;
}


// Texts in which every pairing of `p` keeps its depth within 0..1 for a long
// stretch, so that whole registers pass, each followed by a copy with one
// byte that breaks the nesting somewhere late.
std::vector<std::string> nesting_texts(const std::string (&opens)[3], const std::string (&closes)[3])
{
    std::mt19937 rng(12);
    std::vector<std::string> out;
    for (int n = 0; n < 40; ++n) {
        std::string s;
        int depth[3] = {0, 0, 0};
        const int length = 100 + static_cast<int>(rng() % 1500);
        while (static_cast<int>(s.size()) < length) {
            const unsigned pick = rng() % 10;
            if (pick < 4) {
                s += "ab "[rng() % 3];
                continue;
            }
            const int k = static_cast<int>(pick % 3);
            const std::string &from = depth[k] == 0 ? opens[k] : closes[k];
            s += from[rng() % from.size()];
            depth[k] ^= 1;
        }
        out.push_back(s);
        std::string broken = s;
        broken[broken.size() - 1 - rng() % 40] = closes[rng() % 3][0];
        out.push_back(broken);
    }
    return out;
}

// Runs of closes then opens, which take the count of closes pending far up
// and down again, with filler between.
std::vector<std::string> pending_texts()
{
    std::vector<std::string> out;
    for (int k : {1, 15, 16, 17, 31, 32, 33, 40, 64, 100})
        for (int extra : {0, 1})
            for (const char *filler : {"", " ", "abc"}) {
                std::string s;
                for (int i = 0; i < k + extra; ++i)
                    s += std::string("\1") + filler;
                for (int i = 0; i < k; ++i)
                    s += std::string("\37") + filler;
                out.push_back(std::string(37, 'x') + s);
            }
    return out;
}

// Braces nested deep and closed again, with filler between, so that the
// depth carried from register to register is high as well as low.
std::vector<std::string> brace_texts()
{
    std::vector<std::string> out;
    for (int k : {1, 15, 16, 17, 31, 32, 33, 64, 100})
        for (const char *filler : {"", " ", "x} y {"}) {
            std::string s;
            for (int i = 0; i < k; ++i)
                s += std::string("{") + filler;
            for (int i = 0; i < k + 1; ++i)
                s += std::string("}") + filler;
            out.push_back(s);
        }
    std::string every_ninth = "{";
    while (every_ninth.size() < 400)
        every_ninth += "{\\b x} y ";
    out.push_back(every_ninth + "}");
    return out;
}

// Texts for the depth-break scan's two ways through a block of two
// registers: one or two members (by packed steps) and more (by registers).
// Sparse texts put one, two or three markers at every offset of a block,
// dense ones a marker in every few bytes; both keep the depths within 0..1
// for long stretches and break at every offset.
std::vector<std::string> depth_break_texts()
{
    std::vector<std::string> out;
    const std::string members = "\1\2\3\4\5\6\7\34\35\37";
    for (int count = 1; count <= 3; ++count)
        for (int at = 0; at < 70; ++at) {
            std::string s(260, 'x');
            for (int k = 0; k < count; ++k)
                s[static_cast<std::size_t>(64 + at + 9 * k)] = members[static_cast<std::size_t>(at + k) % members.size()];
            out.push_back(s);
        }
    std::mt19937 rng(77);
    for (int n = 0; n < 30; ++n) {
        std::string s;
        const int spread = 1 + static_cast<int>(rng() % 6);
        while (s.size() < 600) {
            s.append(rng() % static_cast<unsigned>(spread), 'x');
            s += members[rng() % members.size()];
        }
        out.push_back(s);
    }
    return out;
}


const byte *bytes(const std::string &s) { return reinterpret_cast<const byte *>(s.data()); }

// Calls check(form, text, from, to) for every form, text and range.
template <class Check>
void for_each_range(const std::vector<std::string> &all, Check check)
{
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const std::string &text : all)
            for (const auto &[from, to] : ranges(static_cast<int>(text.size())))
                check(*f, text, from, to);
    }
}

} // namespace

// The implementation chosen is the one TAGWEFT_SCAN names where the
// processor runs it, and otherwise the first of the list it runs; where the
// test run says which it must be (TAGWEFT_EXPECT_SCAN), it is that one.
TEST(Dispatch, ChoosesTheImplementationAskedFor)
{
    const sc::ImplementationList all = sc::implementations();
    ASSERT_GE(all.count, 1);
    EXPECT_STREQ(all.items[all.count - 1]->name, "scalar");
    const char *wanted = std::getenv("TAGWEFT_SCAN");
    const Implementation *expected = nullptr;
    for (const Implementation *i : all)
        if (wanted != nullptr && std::strcmp(i->name, wanted) == 0 && i->supported())
            expected = i;
    for (const Implementation *i : all)
        if (expected == nullptr && i->supported())
            expected = i;
    for (const Implementation *i : all)
        std::cout << "implementation " << i->name << (i->supported() ? ": tested" : ": not tested, the processor lacks it")
                  << "\n";
    std::cout << "scanning implementation: " << sc::chosen().name << "\n";
    RecordProperty("implementation", sc::chosen().name);
    EXPECT_EQ(&sc::chosen(), expected);
    if (const char *must = std::getenv("TAGWEFT_EXPECT_SCAN")) {
        EXPECT_STREQ(sc::chosen().name, must);
    }
}

TEST(ScanForms, SearchesAgree)
{
    for_each_range(texts(), [](const Implementation &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        for (const sc::Keyed set : kKeyedSets)
            ASSERT_EQ(f.find_last_keyed(s, from, to, set), bytewise.find_last_keyed(s, from, to, set)) << from << ".." << to;
        for (const sc::Table set : kTableSets) {
            ASSERT_EQ(f.find_first_table(s, from, to, set), bytewise.find_first_table(s, from, to, set)) << from << ".." << to;
            ASSERT_EQ(f.find_last_table(s, from, to, set), bytewise.find_last_table(s, from, to, set)) << from << ".." << to;
        }
        for (const byte value : kValues) {
            const sc::OneByte b{value};
            ASSERT_EQ(f.find_last_byte(s, from, to, b), bytewise.find_last_byte(s, from, to, b));
        }
        // Windows of a search string of length 40 with two bytes at places
        // a and b, wholly inside [from, to).
        for (const auto &[a, b] : {std::pair{0, 39}, std::pair{39, 0}, std::pair{5, 6}, std::pair{17, 17}}) {
            if (to - from < 40)
                continue;
            for (const auto &[pa, pb] : {std::pair<byte, byte>{'a', 'Z'}, std::pair<byte, byte>{' ', ' '},
                                         std::pair<byte, byte>{1, 200}})
                ASSERT_EQ(f.find_last_pair(s, from, to - 39, a, pa, b, pb),
                          bytewise.find_last_pair(s, from, to - 39, a, pa, b, pb))
                    << from << ".." << to << " places " << a << ", " << b;
        }
    });
}

TEST(ScanForms, CountsAgree)
{
    std::vector<std::string> all = texts();
    all.push_back(every_byte_text());
    for (const char *unit : {"\1", "\37", "\3\34", "\34\35\37\1\7", "a"}) {
        std::string s;
        while (s.size() < 33000)
            s += unit;
        all.push_back(s);
    }
    for_each_range(all, [](const Implementation &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        for (const byte value : kValues) {
            const sc::OneByte b{value};
            int got = -1, want = -2;
            ASSERT_EQ(f.count_two(s, from, to, b, sc::OneByte{28}, got), bytewise.count_two(s, from, to, b, sc::OneByte{28}, want));
            ASSERT_EQ(got, want);
        }
    });
}

namespace {
// The members of `set` in [from, to), counted one byte at a time.
int members_in(const byte *s, int from, int to, const ByteSet &set)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += set.contains(s[i]);
    return n;
}
} // namespace

// The difference of two counts, against the two counts, over long runs of
// one sign that move the signed byte counters to their limits.
TEST(ScanForms, CountDifferencesAgree)
{
    static constexpr sc::CountDifference kDifferences[] = {
        {m::start_markers_all, m::end_markers_all},
        {m::end_markers_all, m::start_markers_all},
        {ByteSet{"\20\1"}, ByteSet::of(31)},
        {ByteSet{"AB"}, ByteSet{"xy"}},
        {ByteSet{"ac"}, ByteSet{"b"}},
    };
    for (const sc::CountDifference &d : kDifferences)
        ASSERT_TRUE(sc::fits_difference(d));
    std::vector<std::string> all = texts();
    all.push_back(every_byte_text());
    for (const char *unit : {"\1", "\37", "\1\2\37", "\34\35\37\7a", "\20\1", "x", "A\3B", "ac", "b"}) {
        std::string s;
        while (s.size() < 33000)
            s += unit;
        all.push_back(s);
    }
    // Over [from, to) of each text, its terminator at `to` or beyond it. The
    // fused form reads whole aligned blocks, so each text lies in a buffer
    // of whole blocks of 128 bytes (a memory checker would take its reads
    // past the terminator for faults in a buffer of the text's size).
    for_each_range(all, [&](const Implementation &f, const std::string &text, int from, int to) {
        for (const sc::CountDifference &d : kDifferences)
            for (const int max : {to, 32766}) {
                const std::size_t size = max == to ? static_cast<std::size_t>(to) : text.size();
                std::vector<byte> storage(size + 1 + 256, 'x');
                byte *const cut = storage.data() + (128 - reinterpret_cast<std::uintptr_t>(storage.data()) % 128) % 128;
                std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), cut);
                cut[size] = 0;
                const int end = std::min(static_cast<int>(size), max);
                int got = -1, last = -2;
                ASSERT_EQ(f.count_difference_to_end(cut, from, max, d, got, last),
                          members_in(cut, from, end, d.plus) - members_in(cut, from, end, d.minus))
                    << from << ".." << to << " of " << text.size();
                ASSERT_EQ(got, end);
                ASSERT_EQ(last, std::max(sc::scalar::find_last(cut, from, end, sc::Table{&d.plus}),
                                         sc::scalar::find_last(cut, from, end, sc::Table{&d.minus})));
            }
    });
}

// The fused rewrites over each range of each text taken as a text of its
// own, at the place within a block of 128 bytes where the range starts, in a
// buffer of whole blocks (for their reads past the terminator), limited by
// the terminator or by a max within the text: the results agree, and the
// buffers agree byte for byte, so nothing outside the text is written.
TEST(ScanForms, RewritesAgree)
{
    const sc::Table keep = kKeptTable;
    ASSERT_TRUE(sc::fits_replacement(*keep.set, '_'));
    for_each_range(texts(), [&](const Implementation &f, const std::string &text, int from, int to) {
        const int n = to - from, offset = from % 128;
        // A buffer of whole blocks with the text at `offset` in its first.
        auto place = [&](std::vector<byte> &storage) {
            storage.assign(static_cast<std::size_t>(offset + n + 1) / 128 * 128 + 3 * 128, 'x');
            byte *const s = storage.data() + (128 - reinterpret_cast<std::uintptr_t>(storage.data()) % 128) % 128 + offset;
            for (int i = 0; i < n; ++i) // no terminator inside
                s[i] = text[static_cast<std::size_t>(from + i)] == 0 ? byte{'z'}
                                                                     : static_cast<byte>(text[static_cast<std::size_t>(from + i)]);
            s[n] = 0;
            return s;
        };
        // The two buffers agree from their first blocks on.
        std::vector<byte> got, want;
        auto same = [&](const byte *g, const byte *w) {
            const std::size_t blocks = got.size() - 128;
            return std::equal(g - offset, g - offset + blocks, w - offset);
        };
        for (const int max : {n, n / 2 + 1, 32766}) {
            for (const sc::Keyed set : kKeyedSets) {
                int length = -1, want_length = -2;
                byte *const g = place(got), *const w = place(want);
                const int kept = f.remove_members_to_end(g, max, set, ' ', length);
                ASSERT_EQ(kept, bytewise.remove_members_to_end(w, max, set, ' ', want_length))
                    << from << ".." << to << " max " << max;
                ASSERT_EQ(length, want_length);
                ASSERT_TRUE(same(g, w)) << from << ".." << to << " max " << max;
            }
            byte *const g = place(got), *const w = place(want);
            ASSERT_EQ(f.replace_members_to_end(g, max, keep, '_'), bytewise.replace_members_to_end(w, max, keep, '_'));
            ASSERT_TRUE(same(g, w)) << from << ".." << to << " max " << max;
        }
    });
}

// Removal with two members at every pair of places (one where the places
// are the same) over three blocks of two 32-byte registers, after a first
// block that starts at a member and holds 1, 2 or 33 of them, so that the
// kept bytes land at every distance behind their places; with a third
// member nowhere or at a block's edge.
TEST(ScanForms, RemovalWithMembersAtEveryPairOfPlaces)
{
    const sc::Keyed set = sc::keyed(m::remove_markers::markers);
    constexpr int kFirst = 60, kLast = 196, kLength = kLast + 3;
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const int leading : {1, 2, 33})
            for (const int third : {-1, 63, 64, 127, 128})
                for (int x = kFirst; x < kLast; ++x)
                    for (int y = x; y < kLast; ++y) {
                        std::string text;
                        for (int i = 0; i < kLength; ++i)
                            text += static_cast<char>(i % 9 == 4 ? ' ' : 'a' + i % 26);
                        for (int i = 0; i < leading; ++i)
                            text[static_cast<std::size_t>(i)] = "\1\37\3\34"[i % 4];
                        for (const int at : {x, y, third})
                            if (at >= 0)
                                text[static_cast<std::size_t>(at)] = "\7\35\2\37"[at % 4];
                        // The text at a few places within a block of 128
                        // bytes (in a buffer of whole blocks, for the reads
                        // past the terminator), its limit the text's end, two
                        // bytes before it, or within the blocks.
                        for (const int offset : {0, 1, 63})
                            for (const int max : {kLength, kLength - 2, 150}) {
                                alignas(128) byte got[3 * 128], want[3 * 128];
                                std::fill(std::begin(got), std::end(got), byte{'x'});
                                std::copy(text.begin(), text.end(), got + offset);
                                got[offset + kLength] = 0;
                                std::copy(std::begin(got), std::end(got), want);
                                int length = -1, want_length = -1;
                                const int kept = f->remove_members_to_end(got + offset, max, set, ' ', length);
                                ASSERT_EQ(kept, sc::scalar::remove_members_to_end(want + offset, max, set, byte{' '},
                                                                                   want_length))
                                    << leading << " first, then " << x << ", " << y << ", " << third << " at "
                                    << offset << " max " << max;
                                ASSERT_EQ(length, want_length);
                                ASSERT_TRUE(std::equal(std::begin(got), std::end(got), want))
                                    << leading << " first, then " << x << ", " << y << ", " << third << " at "
                                    << offset << " max " << max;
                            }
                    }
    }
}

// Removal over blocks of many members, each block drawn with its own share
// of members (none to all of them), so that every 8- and 16-byte piece of a
// register keeps from none to all of its bytes and the pieces land at every
// distance behind their places; the text at a few places within a block.
TEST(ScanForms, RemovalOverBlocksOfManyMembers)
{
    const sc::Keyed set = sc::keyed(m::remove_markers::markers);
    static const char kMembers[] = "\1\2\3\4\5\6\7\34\35\37";
    constexpr int kLength = 1000;
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        while (text.size() < kLength) {
            const unsigned share = rng() % 17; // members in 16ths
            for (int k = 0; k < 64 && text.size() < kLength; ++k)
                text += rng() % 16 < share ? kMembers[rng() % 10] : static_cast<char>('a' + rng() % 26);
        }
        for (const Implementation *f : forms())
            for (const int offset : {0, 5, 32, 77}) {
                alignas(128) byte got[9 * 128], want[9 * 128];
                std::fill(std::begin(got), std::end(got), byte{'x'});
                std::copy(text.begin(), text.end(), got + offset);
                got[offset + kLength] = 0;
                std::copy(std::begin(got), std::end(got), want);
                int length = -1, want_length = -1;
                const int kept = f->remove_members_to_end(got + offset, kLength, set, ' ', length);
                ASSERT_EQ(kept, sc::scalar::remove_members_to_end(want + offset, kLength, set, byte{' '}, want_length))
                    << f->name << " round " << round << " at " << offset;
                ASSERT_EQ(length, want_length);
                ASSERT_TRUE(std::equal(std::begin(got), std::end(got), want)) << f->name << " round " << round << " at " << offset;
            }
    }
}

namespace {
// Other pairs of bytes below 32 that fit one keyed set, one byte among them
// both opening and closing its pairing, which leaves its depth as it is.
const m::DepthPairs kOtherPairings({ByteSet::of(26), ByteSet{"\1\2"}, ByteSet::of(9)},
                                   {ByteSet{"\24\25"}, ByteSet::of(3), ByteSet::of(9)});
constexpr sc::BracePair kBracePairs[] = {{'{', '}'}, {'(', ')'}, {'[', ']'}};

// A copy of `text` at the start of a buffer of whole blocks of 128 bytes,
// its terminator at `end`, `fill` after it: the scans that stop at the
// terminator read whole aligned blocks, which a memory checker would take
// for faults in a buffer of the text's size, and what they read past the
// terminator must not count.
struct InBlocks {
    InBlocks(const std::string &text, int end, byte fill = 'x') : storage(text.size() + 1 + 256, fill)
    {
        s = storage.data() + (128 - reinterpret_cast<std::uintptr_t>(storage.data()) % 128) % 128;
        std::copy(text.begin(), text.end(), s);
        s[end] = 0;
    }
    std::vector<byte> storage;
    byte *s;
};
} // namespace

// The depth-break scan over [from, to) of each text with its terminator at
// `to` or the limit there, from every depth and with barred bytes.
TEST(ScanForms, NestingScansAgree)
{
    ASSERT_TRUE(sc::fits_depth_pairs(kPairings) && sc::fits_depth_pairs(kOtherPairings));
    std::vector<std::string> all = texts();
    for (const std::string &t : tagweft::test::generated_texts("\1\37\3\34\7\35 a(b)[c]{d}\32\24\25\11", 60, 200, 3))
        all.push_back(t);
    for (const std::string &t : nesting_texts({"\3", "\7", "\1\2\4\5\6"}, {"\34", "\35", "\37"}))
        all.push_back(t);
    for (const std::string &t : pending_texts())
        all.push_back(t);
    for (const std::string &t : brace_texts())
        all.push_back(t);
    for (const std::string &t : depth_break_texts())
        all.push_back(t);
    const std::uint32_t barred_sets[] = {0, 1u << 1, 1u << 2 | 1u << 4, 0x76, 1u << 3 | 1u << 9, 0xFFFFFFFF};
    for_each_range(all, [&](const Implementation &f, const std::string &text, int from, int to) {
        for (const bool ends_at_to : {true, false}) {
            // Past the terminator, link starts, which would break the nesting.
            const InBlocks copy(text, ends_at_to ? to : static_cast<int>(text.size()), 1);
            const int max = ends_at_to ? 32766 : to;
            for (const m::DepthPairs *p : {&kPairings, &kOtherPairings})
                for (const std::uint32_t barred : barred_sets)
                    for (int start : {0, 2, 5, 7}) {
                        int got[3] = {start & 1, (start >> 1) & 1, (start >> 2) & 1};
                        int want[3] = {got[0], got[1], got[2]};
                        ASSERT_EQ(f.find_first_depth_break_or_end(copy.s, from, max, *p, barred, got),
                                  bytewise.find_first_depth_break_or_end(copy.s, from, max, *p, barred, want))
                            << from << ".." << to << (ends_at_to ? " ends" : " max") << " barred " << barred
                            << (p == &kPairings ? " markers" : " other pairs") << " from depths " << start;
                        ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3));
                    }
        }
    });
}

// The brace depth scan, which stops at the terminator as well, over [from,
// to) of each text with its terminator at `to` or the limit there, from
// depths around the register widths. It reads whole aligned blocks, so each
// text lies in a buffer of whole blocks of 128 bytes (a memory checker
// would take its reads past the terminator for faults in a buffer of the
// text's size).
TEST(ScanForms, BraceDepthScansAgree)
{
    for (const sc::BracePair &p : kBracePairs)
        ASSERT_TRUE(sc::fits_braces(p));
    std::vector<std::string> all = texts();
    for (const std::string &t : tagweft::test::generated_texts("a(b)[c]{d}\\ \373\375", 60, 200, 3))
        all.push_back(t);
    for (const std::string &t : brace_texts())
        all.push_back(t);
    for_each_range(all, [&](const Implementation &f, const std::string &text, int from, int to) {
        for (const bool ends_at_to : {true, false}) {
            const InBlocks copy(text, ends_at_to ? to : static_cast<int>(text.size()));
            byte *const s = copy.s;
            const int max = ends_at_to ? 32766 : to;
            for (const sc::BracePair &pair : kBracePairs)
                for (int start : {0, 1, 2, 15, 16, 17, 31, 32, 33, 40, 127, 128, 129}) {
                    int got = start, want = start;
                    ASSERT_EQ(f.find_depth_below_or_end(s, from, max, pair, got),
                              bytewise.find_depth_below_or_end(s, from, max, pair, want))
                        << from << ".." << to << (ends_at_to ? " ends" : " max") << " from depth " << start;
                    ASSERT_EQ(got, want);
                }
        }
    });
}

// A barred byte stops the scan where it stands, before any depth it would
// change; bits of bytes that are no member of the pairs are not looked at.
TEST(ScanForms, DepthBreakStopsAtBarredMembers)
{
#define kSeventy "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    const struct {
        const char *text;
        std::uint32_t barred;
        int stop, font, indent, links;
    } cases[] = {
        {"a\1b\37c\2d", 1u << 2, 5, 0, 0, 0},          // the barred 2, after a pair that closed
        {"a\1b\37c\2d", 1u << 1, 1, 0, 0, 0},          // the barred 1 at once
        {"a\3b\1c\34", 1u << 1, 3, 1, 0, 0},           // the depths as before the barred byte
        {"a\tb\1c\37", 1u << 9, 6, 0, 0, 0},           // 9 is no member: not barred
        {"\7\35\7", 1u << 7 | 1u << 2, 0, 0, 0, 0},    // an indent start barred
        {"xx\1\37\1\1", 0, 5, 0, 0, 1},                // no bar: the second 1 goes too deep
        // A second close in a block of two, after a first that took its
        // depth to 0, with an open pairing above it
        {"\7\3" kSeventy "\34\34" kSeventy, 0, 73, 0, 1, 0},
        {"\3a\1" kSeventy "\37\37" kSeventy, 0, 74, 1, 0, 0},
    };
#undef kSeventy
    for (const Implementation *f : forms())
        for (const auto &c : cases)
            for (const int pad : {0, 70}) { // alone, and after registers without markers
                const std::string text = std::string(static_cast<std::size_t>(pad), 'x') + c.text;
                const InBlocks copy(text, static_cast<int>(text.size()));
                int depth[3] = {0, 0, 0};
                ASSERT_EQ(f->find_first_depth_break_or_end(copy.s, 0, 32766, kPairings, c.barred, depth), c.stop + pad)
                    << f->name << " " << ::testing::PrintToString(text);
                ASSERT_EQ(std::vector<int>(depth, depth + 3), (std::vector<int>{c.font, c.indent, c.links})) << f->name;
            }
}

namespace {

// Bytes of two roles each beside the enclosing scan's sets: an open that is
// counted, a close that is counted.
constexpr sc::CountedUnmatched kCountedBrackets{ByteSet{"("}, ByteSet{")"}, '(', ')'};
static_assert(sc::fits_unmatched(kEnclosing) && sc::fits_unmatched(kCountedBrackets));

// The reference: the open found scanning back, and the counts after it.
int unmatched(const byte *s, int from, int to, const sc::CountedUnmatched &u, int (&counts)[2])
{
    int pending = 0, i = to - 1;
    for (; i >= from; --i) {
        if (u.opens.contains(s[i])) {
            if (pending == 0)
                break;
            --pending;
        } else if (u.closes.contains(s[i])) {
            ++pending;
        }
    }
    counts[0] = counts[1] = 0;
    for (int j = i < from ? from : i + 1; j < to; ++j) {
        counts[0] += s[j] == u.counted[0];
        counts[1] += s[j] == u.counted[1];
    }
    return i;
}

// The reference of the search before it: the first open or close, or the
// end, and the counts before it.
int first_role(const byte *s, int max, const sc::CountedUnmatched &u, int (&counts)[2])
{
    int i = 0;
    counts[0] = counts[1] = 0;
    for (; i < max && s[i] != 0 && !u.opens.contains(s[i]) && !u.closes.contains(s[i]); ++i) {
        counts[0] += s[i] == u.counted[0];
        counts[1] += s[i] == u.counted[1];
    }
    return i;
}

// Texts for the enclosing scan in the bytes of both sets: one open at every
// lane of a few registers, alone, closed above it, or closed with a second
// open below; long runs of closes then opens, and of counted bytes, that
// fill the byte counters many times over; marker-dense texts that stay
// balanced.
std::vector<std::string> counting_texts(const std::string &open, const std::string &close, const std::string &counted)
{
    std::vector<std::string> out = texts();
    for (int n : {31, 32, 33, 63, 64, 65, 127, 128, 129})
        for (int at = 0; at < n; ++at) {
            std::string s(static_cast<std::size_t>(n), 'a');
            s[static_cast<std::size_t>(at)] = open[0];
            out.push_back(s);
            if (at + 1 < n) {
                s[static_cast<std::size_t>(n - 1 - (at % 3))] = close[0];
                out.push_back(s);
                s[static_cast<std::size_t>(at / 2)] = open.back();
                out.push_back(s);
                s[static_cast<std::size_t>(at / 3)] = counted[at % counted.size()];
                out.push_back(s);
            }
        }
    // A construct, or an open and a counted byte, at every place of the
    // first steps of four registers, its close at distances within the same
    // four bytes, the same step and the step above; the open alone with a
    // close above the text's first steps.
    for (int at = 0; at < 300; ++at)
        for (int d : {1, 2, 3, 13, 100, 140}) {
            std::string s(320, 'a');
            s[static_cast<std::size_t>(at)] = open[0];
            if (at + d < 320)
                s[static_cast<std::size_t>(at + d)] = d == 2 ? counted[0] : close[0];
            s[static_cast<std::size_t>(319 - at % 7)] = d == 140 ? close.back() : counted.back();
            out.push_back(s);
        }
    for (int k : {1000, 4100, 9000}) {
        out.push_back(std::string(static_cast<std::size_t>(k + 1), open[0]) +
                      std::string(static_cast<std::size_t>(k), close.back()));
        std::string run = open;
        while (run.size() < 20000)
            run += counted + close + open + "ab";
        out.push_back(run);
    }
    std::string dense;
    while (dense.size() < 5000)
        dense += open.substr(0, 1) + close.substr(0, 1) + counted;
    out.push_back(dense);
    for (const std::string &t : tagweft::test::generated_texts(open + close + counted + "ab \310", 40, 3000, 8))
        out.push_back(t);
    return out;
}

} // namespace

TEST(ScanForms, CountingEnclosingScansAgree)
{
    struct Sets {
        const sc::CountedUnmatched &sets;
        const char *open, *close, *counted;
    };
    const Sets all[] = {{kEnclosing, "\1\7\2\4", "\37\35", "\3\34"}, {kCountedBrackets, "(", ")", "()"}};
    for (const Sets &k : all) {
        const sc::CountedUnmatched &u = k.sets;
        const std::vector<std::string> texts = counting_texts(k.open, k.close, k.counted);
        for (const Implementation *f : forms()) {
            SCOPED_TRACE(f->name);
            for (const std::string &text : texts) {
                const byte *s = bytes(text);
                for (const auto &[from, to] : ranges(static_cast<int>(text.size()))) {
                    int want[2], got[2] = {-1, -1};
                    ASSERT_EQ(f->find_last_unmatched_counting(s, from, to, u, got), unmatched(s, from, to, u, want))
                        << from << ".." << to << " of " << text.size();
                    ASSERT_EQ(got[0], want[0]);
                    ASSERT_EQ(got[1], want[1]);
                }
                // The search before the scan, over the whole text and up to
                // limits within it.
                const InBlocks copy(text, static_cast<int>(text.size()));
                const int n = static_cast<int>(text.size());
                for (const int max : {n, n / 2, n / 3 + 1, 32766}) {
                    int want[2], got[2] = {-1, -1};
                    ASSERT_EQ(f->find_first_role_or_end(copy.s, max, u, got), first_role(s, max, u, want))
                        << "max " << max << " of " << n;
                    ASSERT_EQ(got[0], want[0]);
                    ASSERT_EQ(got[1], want[1]);
                }
            }
        }
    }
}

// The pair search places its registers by the text's alignment, so every
// place a window can take relative to a register must be tried: the
// windows' stretch starts at every offset of a buffer, and the one window
// that matches sits at each end, at every register boundary near them, and
// nowhere at all. Each byte around it matches one of the two places alone.
TEST(ScanForms, PairSearchAgreesAtEveryAlignment)
{
    struct Places {
        int a, b;
    };
    static constexpr Places kPlaces[] = {{0, 1}, {1, 0}, {0, 39}, {39, 0}, {3, 17}, {31, 32}, {0, 64}};
    alignas(64) static byte buffer[512];
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const Places &p : kPlaces)
            for (int offset = 0; offset < 64; ++offset)
                for (int windows : {1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 300}) {
                    const int from = offset, to = offset + windows;
                    std::vector<int> tops = {-1};
                    for (int k = from; k < to; ++k)
                        if (k - from < 66 || to - k < 66 || k % 32 < 2 || k % 32 > 29)
                            tops.push_back(k);
                    for (int k : tops) {
                        std::fill(std::begin(buffer), std::end(buffer), byte{'x'});
                        // Lone halves of the pair all through the stretch.
                        for (int i = from; i + p.a < to + 64; i += 3)
                            buffer[i + p.a] = 'p';
                        if (k >= 0) {
                            buffer[k + p.a] = 'p';
                            buffer[k + p.b] = 'q';
                        }
                        ASSERT_EQ(f->find_last_pair(buffer, from, to, p.a, 'p', p.b, 'q'),
                                  bytewise.find_last_pair(buffer, from, to, p.a, 'p', p.b, 'q'))
                            << "places " << p.a << ", " << p.b << " windows " << from << ".." << to << " match at " << k;
                    }
                }
    }
}

// The search for windows where four or eight places line up (and eight
// bytes from run_at, where given), over stretches at every offset of a
// buffer: one window that matches at each end, at register boundaries near
// them, or nowhere, among windows that match at all places but one, and
// some that match as well. Places repeat, lie apart by up to more than a
// register, and lie 32 bytes apart in pairs. The other windows a search
// reports must match too.
TEST(ScanForms, PlacesSearchAgreesAtEveryAlignment)
{
    const sc::Places kSets[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}, 8},
        {{62, 0, 31, 32, 1, 17, 40, 55}, {'c', 'a', 'b', 'a', 'a', 'b', 'a', 'b'}, 8},
        {{62, 0, 31, 32, 1, 17, 40, 55}, {'c', 'a', 'b', 'a', 'a', 'b', 'a', 'b'}, 4},
        {{70, 0, 0, 0, 70, 70, 35, 35}, {'q', 'p', 'p', 'p', 'q', 'q', 'r', 'r'}, 8},
        {{30, 0, 9, 10, 62, 32, 41, 42}, {'a', 'b', 'b', 'a', 'b', 'a', 'a', 'b'}, 8},
        {{30, 0, 9, 10, 62, 32, 41, 42}, {'a', 'b', 'b', 'a', 'b', 'a', 'a', 'b'}, 8, 12, 0x6162636465666768},
        {{30, 0, 9, 10, 62, 32, 41, 42}, {'a', 'b', 'b', 'a', 'b', 'a', 'a', 'b'}, 4, 1, 0x6162636465666768},
    };
    auto put_run = [](byte *s, int k, const sc::Places &p) {
        if (p.run_at >= 0)
            std::memcpy(s + k + p.run_at, &p.run, 8);
    };
    auto matches = [](const byte *s, int k, const sc::Places &p) {
        for (int i = 0; i < p.count; ++i)
            if (s[k + p.at[i]] != p.value[i])
                return false;
        return p.run_at < 0 || std::memcmp(s + k + p.run_at, &p.run, 8) == 0;
    };
    alignas(64) static byte buffer[512];
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (int set = 0; set < static_cast<int>(std::size(kSets)); ++set) {
            const sc::Places &p = kSets[set];
            for (int offset = 0; offset < 64; ++offset)
                for (int windows : {1, 31, 32, 33, 63, 64, 65, 100, 200}) {
                    const int from = offset, to = offset + windows;
                    for (int k : {-1, from, from + 1, from + 31, from + 32, to - 33, to - 32, to - 2, to - 1}) {
                        if (k != -1 && (k < from || k >= to))
                            continue;
                        std::fill(std::begin(buffer), std::end(buffer), byte{'x'});
                        // Every third window matches all places but one, and
                        // a few below k match all.
                        for (int w = from; w < to; w += 3)
                            for (int i = 0; i < p.count; ++i)
                                if (i != w % p.count)
                                    buffer[w + p.at[i]] = p.value[i];
                        for (int w : {k, k - 1, k - 5, k - 31, k - 32})
                            if (w >= from) {
                                put_run(buffer, w, p);
                                for (int i = 0; i < p.count; ++i)
                                    buffer[w + p.at[i]] = p.value[i];
                            }
                        std::uint32_t others = 0, none = 0;
                        const int got = f->find_last_places(buffer, from, to, p, others);
                        ASSERT_EQ(got, bytewise.find_last_places(buffer, from, to, p, none))
                            << "set " << set << " windows " << from << ".." << to << " match at " << k;
                        for (int i = 0; i < 32; ++i) {
                            const int w = got - 32 + i;
                            if (others >> i & 1) {
                                ASSERT_TRUE(w >= from && w < got && matches(buffer, w, p))
                                    << "set " << set << " windows " << from << ".." << to << " other " << i;
                            }
                        }
                    }
                }
        }
    }
}

// The fused searches, which stop at the terminator as well, from every place
// of texts at every alignment, with limits below, at and beyond their end.
TEST(ScanForms, FusedSearchesAgree)
{
    alignas(256) static byte buffer[1024];
    std::string source;
    for (const std::string &t : texts())
        if (source.size() < 400)
            source += t;
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (int offset : {0, 1, 15, 16, 31, 63, 100})
            for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 300}) {
                std::copy(source.begin(), source.begin() + length, buffer + offset);
                for (int i = 0; i < length; ++i) // no terminator inside
                    buffer[offset + i] = buffer[offset + i] == 0 ? byte{'z'} : buffer[offset + i];
                buffer[offset + length] = 0;
                std::fill(buffer + offset + length + 1, std::end(buffer), byte{1});
                const byte *s = buffer + offset;
                for (int from = 0; from <= length; from += from < 40 ? 1 : 7)
                    for (const int max : {from, from + 1, length, length + 1, 32766}) {
                        for (const sc::Keyed set : kKeyedSets)
                            ASSERT_EQ(f->find_first_or_end_keyed(s, from, max, set), bytewise.find_first_or_end_keyed(s, from, max, set))
                                << offset << " " << length << " from " << from << " max " << max;
                        for (const sc::FoldedKeyed &set : kFoldedSets)
                            ASSERT_EQ(f->find_first_folded_or_end(s, from, max, set), bytewise.find_first_folded_or_end(s, from, max, set))
                                << offset << " " << length << " from " << from << " max " << max;
                        for (const sc::Table set : kTableSets)
                            ASSERT_EQ(f->find_first_or_end_table(s, from, max, set), bytewise.find_first_or_end_table(s, from, max, set))
                                << offset << " " << length << " from " << from << " max " << max;
                        for (const byte value : kValues)
                            ASSERT_EQ(f->find_first_or_end_byte(s, from, max, {value}), bytewise.find_first_or_end_byte(s, from, max, {value}));
                        ASSERT_EQ(f->find_first_or_end_high(s, from, max, {}), bytewise.find_first_or_end_high(s, from, max, {}));
                    }
                for (const int max : {1, length / 2, length, length + 1, 32766}) {
                    int got = -1, want = -2;
                    for (const sc::Keyed set : kKeyedSets) {
                        ASSERT_EQ(f->find_last_to_end_keyed(s, max, set, got), bytewise.find_last_to_end_keyed(s, max, set, want))
                            << offset << " " << length << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                    for (const sc::Table set : kTableSets) {
                        ASSERT_EQ(f->find_last_to_end_table(s, max, set, got), bytewise.find_last_to_end_table(s, max, set, want))
                            << offset << " " << length << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                    for (const sc::FoldedKeyed &set : kFoldedSets) {
                        ASSERT_EQ(f->find_last_folded_to_end(s, max, set, got), bytewise.find_last_folded_to_end(s, max, set, want))
                            << offset << " " << length << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                }
                for (int from = 0; from <= length; from += from < 40 ? 1 : 7)
                    for (const int max : {from, from + 1, length, 32766}) {
                        const sc::CountDifference d{m::start_markers_all, m::end_markers_all};
                        int got = -1, want = -2, last = -3, want_last = -4;
                        ASSERT_EQ(f->count_difference_to_end(s, from, max, d, got, last),
                                  bytewise.count_difference_to_end(s, from, max, d, want, want_last))
                            << offset << " " << length << " from " << from << " max " << max;
                        ASSERT_EQ(got, want);
                        for (const int depth : {0, 1, 3, 40}) {
                            got = want = depth;
                            ASSERT_EQ(f->find_depth_below_or_end(s, from, max, kBracePairs[0], got),
                                      bytewise.find_depth_below_or_end(s, from, max, kBracePairs[0], want))
                                << offset << " " << length << " from " << from << " max " << max << " depth " << depth;
                            ASSERT_EQ(got, want);
                        }
                        ASSERT_EQ(last, want_last);
                    }
                for (const int max : {0, 1, length / 2, length, length + 1, 32766})
                    for (const byte value : kValues) {
                        int got = -1, want = -2;
                        ASSERT_EQ(f->count_byte_to_end(s, max, {value}, got), bytewise.count_byte_to_end(s, max, {value}, want))
                            << offset << " " << length << " max " << max;
                        ASSERT_EQ(got, want);
                        for (const int nth : {-1, 0, 1, 2, 3, 9, 40, 1000}) {
                            int n = nth, want_n = nth;
                            ASSERT_EQ(f->find_nth_or_end(s, max, {value}, n), bytewise.find_nth_or_end(s, max, {value}, want_n))
                                << offset << " " << length << " max " << max << " nth " << nth;
                            ASSERT_EQ(n, want_n);
                        }
                    }
            }
    }
}

// The sums that tell a rewrite's kept bytes: for each set they fit, the top
// bit of the sum tells every byte as the set does; a set with a byte above
// 127, or whose rows no order of the low nibbles makes prefixes or suffixes
// of (three rows, each two of the same three low nibbles), has none.
TEST(ScanForms, KeptSumsTellEveryByte)
{
    static constexpr ByteSet kTriangle{"abRS13"}, kLetters = ByteSet::range('a', 'z');
    static const ByteSet kWithHigh = kLetters | ByteSet::of(0xC0);
    const struct {
        const ByteSet *set;
        bool fits;
    } cases[] = {{&kKept, true}, {&tagweft::model::letter_or_digit, true}, {&kLetters, true}, {&kLinkStops, true},
                 {&kTriangle, false}, {&kWithHigh, false}};
    for (const auto &c : cases) {
        const sc::KeptSums k = sc::kept_sums(*c.set);
        ASSERT_EQ(k.fits, c.fits);
        for (int b = 0; b < 256 && k.fits; ++b) {
            const int sum = (b < 128 ? k.low[b & 15] : 0) + k.high[b >> 4];
            ASSERT_EQ((sum & 0x80) != 0, c.set->contains(static_cast<byte>(b))) << b;
        }
    }
}

// The fused searches of a Table set over long runs of one byte value that
// no set holds, or that some do (letters, spaces, bytes above 127, a line
// feed): a member or the terminator at and around every place where a
// register or a step begins, a few other bytes scattered before it (so that
// the runs' range test gives up), and a set whose rows take every bit of
// its tables, which leaves none for the terminator.
TEST(ScanForms, FusedTableSearchesAgreeOverRuns)
{
    static constexpr ByteSet kEveryRowBit{"\x01\x12\x23\x34\x45\x56\x67\x78"};
    static_assert(sc::fits_table(kEveryRowBit) && kEveryRowBit.nibbles().high[0][7] == 0x80);
    std::vector<sc::Table> sets(std::begin(kTableSets), std::end(kTableSets));
    sets.push_back(sc::table(kEveryRowBit));
    constexpr int kLength = 700;
    alignas(128) static byte buffer[kLength + 512];
    const byte runs[] = {'a', ' ', 0xC5, '\n', 0x7F};
    const byte strays[] = {'.', 'Q', 0x12, 0xFF};
    std::vector<int> places;
    for (int p = 0; p < kLength; ++p)
        if (p < 40 || p % 128 < 2 || p % 128 == 31 || p % 128 == 32 || p % 128 == 127)
            places.push_back(p);
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (int offset : {0, 33})
            for (const byte run : runs)
                for (int strays_every : {0, 40})
                    for (int place : places) {
                        byte *s = buffer + offset;
                        std::fill(s, s + kLength, run);
                        s[kLength] = 0;
                        for (int i = strays_every; strays_every > 0 && i < place; i += strays_every)
                            s[i] = strays[i % std::size(strays)];
                        std::fill(s + kLength + 1, std::end(buffer), byte{'a'});
                        for (const byte at_place : {byte{0}, byte{'.'}, byte{0xC6}}) {
                            s[place] = at_place;
                            for (const sc::Table set : sets) {
                                for (const int from : {0, 5})
                                    ASSERT_EQ(f->find_first_or_end_table(s, from, 32766, set),
                                              bytewise.find_first_or_end_table(s, from, 32766, set))
                                        << offset << " run " << int{run} << " place " << place << " byte " << int{at_place};
                                int got = -1, want = -2;
                                ASSERT_EQ(f->find_last_to_end_table(s, 32766, set, got),
                                          bytewise.find_last_to_end_table(s, 32766, set, want))
                                    << offset << " run " << int{run} << " place " << place << " byte " << int{at_place};
                                ASSERT_EQ(got, want);
                            }
                        }
                        s[place] = run;
                    }
    }
}

// The difference count where a step of four registers holds the
// terminator: in one lane, the terminator in one register and in the other
// three the same byte (a start, an end, another terminator or a letter), so
// that the lane's sum over the step is each value a terminator may leave
// it at; the bytes before the terminator in that lane belong to the text.
TEST(ScanForms, DifferenceCountStopsAtATerminatorWhateverSharesItsLane)
{
    alignas(128) static byte text[512];
    const sc::CountDifference d{m::start_markers_all, m::end_markers_all};
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const int reg : {0, 1, 2, 3})
            for (const byte beside : {byte{1}, byte{28}, byte{0}, byte{'x'}})
                for (const int lane : {0, 5, 15, 31}) {
                    std::fill(std::begin(text), std::end(text), byte{'x'});
                    text[10] = 2;
                    text[140] = 31;
                    for (int q = 0; q < 4; ++q)
                        text[256 + 32 * q + lane] = q == reg ? byte{0} : beside;
                    for (const int from : {0, 11, 141}) {
                        int end = -1, last = -2, want_end = -3, want_last = -4;
                        ASSERT_EQ(f->count_difference_to_end(text, from, 32766, d, end, last),
                                  bytewise.count_difference_to_end(text, from, 32766, d, want_end, want_last))
                            << "register " << reg << " beside " << int{beside} << " lane " << lane;
                        ASSERT_EQ(end, want_end);
                        ASSERT_EQ(last, want_last);
                    }
                }
    }
}

// The fused counts over long texts of one byte, where a step of four
// registers is added up by groups: a lone marker, or the n-th byte sought,
// at and around the places where groups begin and end, with the terminator
// or the limit before, at and after it.
TEST(ScanForms, FusedCountsFindTheirByteInEveryGroup)
{
    constexpr int kSize = 20000;
    std::vector<byte> storage(kSize + 512);
    byte *const text = storage.data() + (128 - reinterpret_cast<std::uintptr_t>(storage.data()) % 128) % 128 + 5;
    const sc::CountDifference d{m::start_markers_all, m::end_markers_all};
    std::vector<int> places = {0, 1, 2, 100, kSize - 1};
    for (const int group : {128 * 3, 64 * 16, 128 * 16, 64 * 31, 128 * 31, 64 * 63, 128 * 63})
        for (int k = 1; k <= 4; ++k)
            for (const int d_at : {-130, -65, -33, -1, 0, 1, 31, 64})
                if (group * k + d_at - 123 >= 0 && group * k + d_at - 123 < kSize)
                    places.push_back(group * k + d_at - 123);
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const int at : places)
            for (const int length : {at, at + 1, std::min(at + 200, kSize), kSize}) {
                // A lone end marker, a lone start marker, and a start marker
                // with an end marker a register after it, which cancel in a
                // step's sum.
                for (const int pair : {0, 1, 2}) {
                    std::fill(text, text + kSize, byte{'x'});
                    text[at] = pair == 0 ? byte{31} : byte{1};
                    if (pair == 2 && at + 32 < kSize)
                        text[at + 32] = 28;
                    text[length] = 0;
                    for (const int max : {length, length + 1, at, 32766}) {
                        int end = -1, last = -2, want_end = -3, want_last = -4;
                        ASSERT_EQ(f->count_difference_to_end(text, 0, max, d, end, last),
                                  bytewise.count_difference_to_end(text, 0, max, d, want_end, want_last))
                            << "marker at " << at << " length " << length << " max " << max;
                        ASSERT_EQ(end, want_end);
                        ASSERT_EQ(last, want_last) << "marker at " << at << " length " << length << " max " << max;
                    }
                }
                // Every byte is a member: the n-th is at n - 1.
                std::fill(text, text + kSize, byte{31});
                text[length] = 0;
                for (const int n : {at, at + 1, at + 2}) {
                    int left = n, want_left = n;
                    ASSERT_EQ(f->find_nth_or_end(text, 32766, {31}, left), bytewise.find_nth_or_end(text, 32766, {31}, want_left))
                        << "n " << n << " length " << length;
                    ASSERT_EQ(left, want_left);
                }
            }
    }
}

// The last member before the end over texts of many steps, where the
// search judges most steps by the least byte of each lane: markers behind
// line feeds in the same lane of a step, stretches of line breaks without
// markers long enough to make it test every step again, and members in the
// first and last steps, with limits inside the text and beyond it.
TEST(ScanForms, LastMemberToEndAgreesOverLongTexts)
{
    struct Shape {
        const char *name;
        int marker_every; // 0 for none after the first
        int line_every;   // 0 for none
        int plain_from;   // markers stop here (0: they never stop)
    };
    const Shape shapes[] = {
        {"markers and lines", 200, 70, 0},
        {"dense markers behind lines", 31, 32, 0},
        {"one marker, then lines", 0, 33, 0},
        {"markers, then a long stretch of lines", 97, 40, 1500},
        {"lines only", -1, 64, 0},
        {"no low bytes", -1, 0, 0},
    };
    alignas(256) static byte buffer[6144];
    std::mt19937 rng(7);
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (int round = 0; round < 24; ++round) {
            const int length = 1000 + static_cast<int>(rng() % 4800), offset = static_cast<int>(rng() % 130);
            byte *s = buffer + offset;
            const byte markers[] = {1, 31, 3, 28, 7, 29, 5, 2};
            for (int i = 0; i < length; ++i) {
                byte b = static_cast<byte>('a' + rng() % 26);
                if (shape.line_every > 0 && i % shape.line_every == shape.line_every - 1)
                    b = rng() % 2 ? byte{'\n'} : byte{'\r'};
                const bool marking = shape.marker_every > 0 && (shape.plain_from == 0 || i < shape.plain_from);
                if ((marking && rng() % static_cast<unsigned>(shape.marker_every) == 0) ||
                    (shape.marker_every == 0 && i == 5))
                    b = markers[rng() % 8];
                s[i] = b;
            }
            // A marker hidden behind a line feed 32 bytes before it, near the end.
            if (shape.line_every > 0 && round % 3 == 0 && length > 200) {
                s[length - 60] = 31;
                s[length - 92] = '\n';
            }
            s[length] = 0;
            for (const Implementation *f : forms())
                for (const int max : {length, length + 1, 32766, length / 2, static_cast<int>(rng() % length) + 1}) {
                    int got = -1, want = -2;
                    for (const sc::Keyed set : kKeyedSets) {
                        ASSERT_EQ(f->find_last_to_end_keyed(s, max, set, got), bytewise.find_last_to_end_keyed(s, max, set, want))
                            << f->name << " length " << length << " offset " << offset << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                    for (const sc::Table set : kTableSets) {
                        ASSERT_EQ(f->find_last_to_end_table(s, max, set, got), bytewise.find_last_to_end_table(s, max, set, want))
                            << f->name << " length " << length << " offset " << offset << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                    for (const sc::FoldedKeyed &set : kFoldedSets) {
                        ASSERT_EQ(f->find_last_folded_to_end(s, max, set, got), bytewise.find_last_folded_to_end(s, max, set, want))
                            << f->name << " length " << length << " offset " << offset << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                    // The forward search for stops, from a few places.
                    for (const int from : {0, 1, length / 3})
                        for (const sc::FoldedKeyed &set : kFoldedSets)
                            ASSERT_EQ(f->find_first_folded_or_end(s, from, max, set),
                                      bytewise.find_first_folded_or_end(s, from, max, set))
                                << f->name << " length " << length << " from " << from << " max " << max;
                }
        }
    }
}

// The folded searches over texts of one filler byte, every byte value that
// is no member in turn: most of them fold above the set's top and are
// passed, the others fold low and make every step be tested byte by byte
// (and, after several, the search hand over). A member early, in the
// middle or near the end, or none, with line breaks among the filler.
TEST(ScanForms, FoldedSearchesAgreeOverEveryFiller)
{
    constexpr int kLength = 900;
    alignas(128) static byte buffer[kLength + 256];
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const sc::FoldedKeyed &set : kFoldedSets) {
            int member = 1;
            while (!set.contains(static_cast<byte>(member)))
                ++member;
            for (int filler = 1; filler < 256; ++filler) {
                if (set.contains(static_cast<byte>(filler)))
                    continue;
                for (const int at : {-1, 3, 450, kLength - 2}) {
                    byte *s = buffer + 37;
                    std::fill(s, s + kLength, static_cast<byte>(filler));
                    for (int i = 70; i < kLength; i += 71)
                        if (!set.contains('\n'))
                            s[i] = '\n';
                    if (at >= 0)
                        s[at] = static_cast<byte>(member);
                    s[kLength] = 0;
                    for (const int from : {0, 1})
                        ASSERT_EQ(f->find_first_folded_or_end(s, from, 32766, set),
                                  bytewise.find_first_folded_or_end(s, from, 32766, set))
                            << "filler " << filler << " member at " << at;
                    for (const int max : {32766, 600}) {
                        int got = -1, want = -2;
                        ASSERT_EQ(f->find_last_folded_to_end(s, max, set, got), bytewise.find_last_folded_to_end(s, max, set, want))
                            << "filler " << filler << " member at " << at << " max " << max;
                        ASSERT_EQ(got, want);
                    }
                }
            }
        }
    }
}

// The last member before the end over texts where every lane of every
// chunk of steps has a smaller byte than the members it holds, so that no
// chunk shows one: repeated markers whose members (3 and 7, or 7 alone) sit
// in the lanes of 1, ending at every place of a step, then letters or
// nothing, so that the last member lies in the last step or far before it;
// limits inside the text as well.
TEST(ScanForms, LastMemberToEndFindsMembersHiddenInEveryLane)
{
    static constexpr ByteSet kStarts{"\x03\x07\x09\x0a\x20"}, kIndents{"\x05\x06\x07\x0a"};
    static_assert(sc::fits_table(kStarts) && sc::fits_keyed(kIndents));
    const std::string units[] = {{1, 31, 3, 28, 7, 29}, {1, 31, 2, 28, 7, 29}};
    alignas(128) static byte buffer[4096 + 1024];
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (const std::string &unit : units)
            for (const int offset : {0, 7})
                for (const int letters : {0, 200, 900})
                    for (int markers = 3000; markers < 3000 + 2 * 128; markers += 13) {
                        byte *s = buffer + offset;
                        for (int i = 0; i < markers; ++i)
                            s[i] = static_cast<byte>(unit[static_cast<std::size_t>(i) % unit.size()]);
                        const int length = markers + letters;
                        std::fill(s + markers, s + length, byte{'x'});
                        s[length] = 0;
                        for (const int max : {length, length - 700, 32766}) {
                            int got = -1, want = -2;
                            ASSERT_EQ(f->find_last_to_end_table(s, max, sc::table(kStarts), got),
                                      bytewise.find_last_to_end_table(s, max, sc::table(kStarts), want))
                                << "length " << length << " max " << max;
                            ASSERT_EQ(got, want);
                            ASSERT_EQ(f->find_last_to_end_keyed(s, max, sc::keyed(kIndents), got),
                                      bytewise.find_last_to_end_keyed(s, max, sc::keyed(kIndents), want))
                                << "length " << length << " max " << max;
                            ASSERT_EQ(got, want);
                        }
                    }
    }
}

// The fused pair search on texts of two letters at every alignment, with
// limits below, at and beyond their end: pairs that occur, one that does
// not, and pairs that would be found in the bytes past the terminator (the
// text's last letter then the filler byte, the terminator then the filler).
TEST(ScanForms, FusedPairSearchAgrees)
{
    alignas(256) static byte buffer[1024];
    std::mt19937 rng(11);
    std::string source;
    for (int i = 0; i < 400; ++i) // stretches of each letter, so that pairs are far apart as well as near
        source += (rng() % 8 < (i / 50 % 2 == 0 ? 1u : 4u)) ? 'b' : 'a';
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (int offset : {0, 1, 15, 16, 31, 63, 100})
            for (int length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 300, 400}) {
                std::copy(source.begin(), source.begin() + length, buffer + offset);
                buffer[offset + length] = 0;
                std::fill(buffer + offset + length + 1, std::end(buffer), byte{'b'});
                const byte *s = buffer + offset;
                const byte last = length > 0 ? s[length - 1] : byte{'a'};
                const std::pair<byte, byte> pairs[] = {{'a', 'b'}, {'b', 'a'}, {'b', 'b'}, {'a', 'c'}, {last, 0}, {0, 'b'}};
                for (const int max : {0, 1, 2, length / 2, length - 1, length, length + 1, 32766})
                    for (const auto &[one, two] : pairs) {
                        int got = -1, want = -2;
                        ASSERT_EQ(f->find_last_pair_to_end(s, max, {one}, {two}, got),
                                  bytewise.find_last_pair_to_end(s, max, {one}, {two}, want))
                            << offset << " " << length << " max " << max << " pair " << one << two;
                        ASSERT_EQ(got, want);
                    }
            }
    }
}

// The length measure at every alignment of the text's first byte, for every
// length up to several blocks, with the limit below, at and above it.
TEST(ScanForms, MeasuresAgree)
{
    alignas(256) static byte buffer[1024];
    for (const Implementation *f : forms()) {
        SCOPED_TRACE(f->name);
        for (int offset = 0; offset < 128; ++offset)
            for (int length = 0; length < 300; ++length) {
                std::fill(std::begin(buffer), std::end(buffer), byte{'x'});
                buffer[offset + length] = 0;
                for (const std::size_t max : {std::size_t{0}, std::size_t{1}, static_cast<std::size_t>(length),
                                              static_cast<std::size_t>(length + 1), std::size_t{129},
                                              static_cast<std::size_t>(-1)})
                    ASSERT_EQ(f->measure(buffer + offset, max), std::min(max, static_cast<std::size_t>(length)))
                        << "offset " << offset << " length " << length << " max " << max;
            }
    }
}
