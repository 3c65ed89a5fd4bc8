// The scanning layer's forms against one another: for every primitive, the
// byte-by-byte form, SSE2, AVX2 (where the processor has it) and the form the
// library chooses give the same results on generated texts, over ranges of
// every length and alignment, for the sets the library scans with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "support/generated.hpp"

#if defined(TAGWEFT_VECTOR)
#include "scan/vector/vector.hpp"
#endif

namespace m = tagweft::model;
namespace sc = tagweft::scan;
using m::byte;
using m::ByteSet;

namespace {

// Sets of every shape: one value, one range, a few ranges, many ranges
// (which take the nibble lookup), rows of nibbles alike and all distinct,
// and sets kept by their complement.
const ByteSet kSets[] = {
    ByteSet::of(31),
    ByteSet::of(200),
    m::markers_all,
    m::start_markers_all,
    m::end_markers_all,
    ByteSet{"\x7F\x10\x21"}, // keyed by low nibble, 0 among them
    m::letter_or_digit,
    m::punctuation,
    m::white_space | m::markers_all,
    ByteSet::where([](byte b) { return !m::is_letter_or_digit(b); }),
    ByteSet::where([](byte b) { return b != ' '; }),
    ByteSet::range(128, 255),
    // Ranges at the ends of the byte values and across 127 to 128, where
    // the vector forms' signed comparisons turn over; every byte at once.
    ByteSet::range(1, 255),
    ByteSet::range(0, 127),
    ByteSet::range(127, 128),
    ByteSet::range(0, 255),
    ByteSet::range(0, 9) | ByteSet::range(250, 255),
    ByteSet::where([](byte b) { return b < 100 || b > 140; }),
    m::punctuation | m::markers_all | ByteSet::range(0xC0, 0xC7),            // 8 ranges
    ByteSet::where([](byte b) { return b % 3 == 0 || b == 31; }),             // many ranges
    ByteSet::where([](byte b) { return (b & 0x0F) == 5 || (b & 0x0F) == 9; }), // every row alike
    ByteSet::where([](byte b) { return (b & 0x0F) == (b >> 4) || b == 0xFE; }), // a row of its own each
    ByteSet::where([](byte b) { return ((b * 37u) >> 3) % 5 == 1; }),         // more than 8 distinct rows
};

// One implementation of the primitives.
struct Form {
    const char *name;
    int (*find_first)(const byte *, int, int, const ByteSet &);
    int (*find_last)(const byte *, int, int, const ByteSet &);
    int (*count_in)(const byte *, int, int, const ByteSet &);
    int (*count_two)(const byte *, int, int, const ByteSet &, const ByteSet &, int &);
    int (*find_nth)(const byte *, int, int, const ByteSet &, int);
    int (*find_first_byte)(const byte *, int, int, byte);
    int (*find_last_byte)(const byte *, int, int, byte);
    int (*count_byte)(const byte *, int, int, byte);
    int (*find_nth_byte)(const byte *, int, int, byte, int);
    int (*remove_members)(byte *, int, int, const ByteSet &);
    void (*replace_members)(byte *, int, int, const ByteSet &, byte);
    int (*find_last_unmatched)(const byte *, int, int, const ByteSet &, const ByteSet &);
    int (*find_first_depth_break)(const byte *, int, int, const m::DepthPairs &, std::uint32_t,
                                  int (&)[m::DepthPairs::kCount]);
    int (*find_depth_below)(const byte *, int, int, byte, byte, int &);
    int (*find_last_pair)(const byte *, int, int, int, byte, int, byte);
};

int scalar_unmatched(const byte *s, int from, int to, const ByteSet &o, const ByteSet &c)
{
    return sc::scalar::find_last_unmatched(s, from, to, o, c);
}
int scalar_remove(byte *s, int from, int to, const ByteSet &set) { return sc::scalar::remove_members(s, from, to, set); }

#if defined(TAGWEFT_VECTOR)
// The forms of one implementation's table, the searches for one value
// taking it as the other forms do.
template <const tagweft::scan::vector::Functions &T>
Form table_form()
{
    return {T.name,
            T.find_first,
            T.find_last,
            T.count_in,
            T.count_two,
            T.find_nth,
            [](const byte *s, int from, int to, byte b) { return T.find_first_byte(s, from, to, sc::OneByte{b}); },
            [](const byte *s, int from, int to, byte b) { return T.find_last_byte(s, from, to, sc::OneByte{b}); },
            [](const byte *s, int from, int to, byte b) { return T.count_byte(s, from, to, sc::OneByte{b}); },
            [](const byte *s, int from, int to, byte b, int n) {
                return T.find_nth_byte(s, from, to, sc::OneByte{b}, n);
            },
            T.remove_members,
            T.replace_members,
            T.find_last_unmatched,
            T.find_first_depth_break,
            T.find_depth_below,
            T.find_last_pair};
}
#endif

std::vector<Form> forms()
{
    std::vector<Form> all = {
        {"chosen", sc::find_first, sc::find_last, sc::count_in, sc::count_two, sc::find_nth, sc::find_first_byte,
         sc::find_last_byte, sc::count_byte, sc::find_nth_byte, sc::remove_members, sc::replace_members,
         sc::find_last_unmatched, sc::find_first_depth_break, sc::find_depth_below, sc::find_last_pair},
    };
#if defined(TAGWEFT_VECTOR)
    namespace v = tagweft::scan::vector;
    all.push_back(table_form<v::scalar_functions>());
    all.push_back(table_form<v::sse2::functions>());
    if (v::avx2::supported())
        all.push_back(table_form<v::avx2::functions>());
#endif
    return all;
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

const byte *bytes(const std::string &s) { return reinterpret_cast<const byte *>(s.data()); }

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

// Calls check(form, text, from, to) for every form, text and range.
template <class Check>
void for_each_range(const std::vector<std::string> &all, Check check)
{
    for (const Form &f : forms()) {
        SCOPED_TRACE(f.name);
        for (const std::string &text : all)
            for (const auto &[from, to] : ranges(static_cast<int>(text.size())))
                check(f, text, from, to);
    }
}

} // namespace

TEST(ScanForms, SearchesAndCountsAgree)
{
    for_each_range(texts(), [](const Form &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        for (const ByteSet &set : kSets) {
            ASSERT_EQ(f.find_first(s, from, to, set), sc::scalar::find_first(s, from, to, set)) << from << ".." << to;
            ASSERT_EQ(f.find_last(s, from, to, set), sc::scalar::find_last(s, from, to, set)) << from << ".." << to;
            ASSERT_EQ(f.count_in(s, from, to, set), sc::scalar::count_in(s, from, to, set)) << from << ".." << to;
            int other = -1;
            ASSERT_EQ(f.count_two(s, from, to, set, m::markers_all, other), sc::scalar::count_in(s, from, to, set));
            ASSERT_EQ(other, sc::scalar::count_in(s, from, to, m::markers_all));
            for (int nth : {-1, 0, 1, 2, 5, 40})
                ASSERT_EQ(f.find_nth(s, from, to, set, nth), sc::scalar::find_nth(s, from, to, set, nth))
                    << from << ".." << to << " nth " << nth;
        }
        // Windows of a search string of length 40 with two bytes at places
        // a and b, wholly inside [from, to).
        for (const auto &[a, b] : {std::pair{0, 39}, std::pair{39, 0}, std::pair{5, 6}, std::pair{17, 17}})
            if (to - from >= 40) {
                for (const auto &[pa, pb] : {std::pair<byte, byte>{'a', 'Z'}, std::pair<byte, byte>{' ', ' '},
                                             std::pair<byte, byte>{1, 200}})
                    ASSERT_EQ(f.find_last_pair(s, from, to - 39, a, pa, b, pb),
                              sc::scalar::find_last_pair(s, from, to - 39, a, pa, b, pb))
                        << from << ".." << to << " places " << a << ", " << b;
            }
        for (const byte value : {byte{31}, byte{'a'}, byte{' '}, byte{200}}) {
            const ByteSet set = ByteSet::of(value);
            ASSERT_EQ(f.find_first_byte(s, from, to, value), sc::scalar::find_first(s, from, to, set));
            ASSERT_EQ(f.find_last_byte(s, from, to, value), sc::scalar::find_last(s, from, to, set));
            ASSERT_EQ(f.count_byte(s, from, to, value), sc::scalar::count_in(s, from, to, set));
            for (int nth : {0, 1, 3, 40})
                ASSERT_EQ(f.find_nth_byte(s, from, to, value, nth), sc::scalar::find_nth(s, from, to, set, nth));
        }
    });
}

TEST(ScanForms, RewritesAgree)
{
    for_each_range(texts(), [](const Form &f, const std::string &text, int from, int to) {
        for (const ByteSet &set : kSets) {
            // Removal: the kept bytes agree; what lies beyond them is left
            // undefined, and nothing from `to` on changes.
            std::string got = text, want = text;
            const int kept = f.remove_members(reinterpret_cast<byte *>(got.data()), from, to, set);
            ASSERT_EQ(kept, scalar_remove(reinterpret_cast<byte *>(want.data()), from, to, set));
            ASSERT_EQ(got.substr(0, static_cast<std::size_t>(kept)), want.substr(0, static_cast<std::size_t>(kept)));
            ASSERT_EQ(got.substr(static_cast<std::size_t>(to)), text.substr(static_cast<std::size_t>(to)));

            got = text;
            want = text;
            f.replace_members(reinterpret_cast<byte *>(got.data()), from, to, set, '_');
            sc::scalar::replace_members(reinterpret_cast<byte *>(want.data()), from, to, set, '_');
            ASSERT_EQ(got, want) << from << ".." << to;
        }
    });
}

// Removal with two members at every pair of places (one where the places
// are the same) over three blocks of two 32-byte registers, after a first
// block that starts at a member and holds 1, 2 or 33 of them, so that the
// kept bytes land at every distance behind their places; with a third
// member nowhere or at a block's edge, and with the range ending at the
// text's end, two bytes before it, or within the blocks.
TEST(ScanForms, RemovalWithMembersAtEveryPairOfPlaces)
{
    const ByteSet &set = m::remove_markers::markers;
    constexpr int kFirst = 60, kLast = 196, kLength = kLast + 3;
    for (const Form &f : forms()) {
        SCOPED_TRACE(f.name);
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
                        for (const int to : {kLength, kLength - 2, 150}) {
                            std::string got = text, want = text;
                            const int kept = f.remove_members(reinterpret_cast<byte *>(got.data()), 0, to, set);
                            ASSERT_EQ(kept, scalar_remove(reinterpret_cast<byte *>(want.data()), 0, to, set))
                                << leading << " first, then " << x << ", " << y << ", " << third << " to " << to;
                            ASSERT_EQ(got.substr(0, static_cast<std::size_t>(kept)),
                                      want.substr(0, static_cast<std::size_t>(kept)))
                                << leading << " first, then " << x << ", " << y << ", " << third << " to " << to;
                            ASSERT_EQ(got.substr(static_cast<std::size_t>(to)), text.substr(static_cast<std::size_t>(to)));
                        }
                    }
    }
}

TEST(ScanForms, NestingScansAgree)
{
    const m::DepthPairs pairs({ByteSet::of(3), ByteSet::of(7), ByteSet{"\1\2\4\5\6"}},
                              {ByteSet::of(28), ByteSet::of(29), ByteSet::of(31)});
    const m::DepthPairs wide({ByteSet::of('('), ByteSet::of('['), ByteSet::of('{')},
                             {ByteSet::of(')'), ByteSet::of(']'), ByteSet::of('}')});
    // Texts in which the nesting breaks late as well as early.
    std::vector<std::string> all = texts();
    for (const std::string &t : tagweft::test::generated_texts("\1\37\3\34\7\35 a(b)[c]{d}", 60, 200, 3))
        all.push_back(t);
    for (const std::string &t : nesting_texts({"\3", "\7", "\1\2\4\5\6"}, {"\34", "\35", "\37"}))
        all.push_back(t);
    for (const std::string &t : nesting_texts({"(", "[", "{"}, {")", "]", "}"}))
        all.push_back(t);
    for (const std::string &t : pending_texts())
        all.push_back(t);
    for (const std::string &t : brace_texts())
        all.push_back(t);
    for_each_range(all, [&](const Form &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        ASSERT_EQ(f.find_last_unmatched(s, from, to, m::get_markers::delimits, ByteSet{"\35\37"}),
                  scalar_unmatched(s, from, to, m::get_markers::delimits, ByteSet{"\35\37"}));
        for (const m::DepthPairs *p : {&pairs, &wide}) {
            for (int start : {0, 1, 2, 4, 7}) {
                int got[3] = {start & 1, (start >> 1) & 1, (start >> 2) & 1};
                int want[3] = {got[0], got[1], got[2]};
                ASSERT_EQ(f.find_first_depth_break(s, from, to, *p, 0, got),
                          sc::scalar::find_first_depth_break(s, from, to, *p, 0, want))
                    << from << ".." << to;
                ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3));
            }
        }
        for (int start : {0, 1, 2, 31, 32, 33, 40}) {
            int got = start, want = start;
            ASSERT_EQ(f.find_depth_below(s, from, to, '{', '}', got),
                      sc::scalar::find_depth_below(s, from, to, '{', '}', want))
                << from << ".." << to << " from depth " << start;
            ASSERT_EQ(got, want);
        }
    });
}

namespace {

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

} // namespace

// A barred byte stops the scan where it stands, before any depth it would
// change; bits of bytes that are no member of the pairs are not looked at.
TEST(ScanForms, DepthBreakStopsAtBarredMembers)
{
    const m::DepthPairs pairs({ByteSet::of(3), ByteSet::of(7), ByteSet{"\1\2\4\5\6"}},
                              {ByteSet::of(28), ByteSet::of(29), ByteSet::of(31)});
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
    };
    for (const Form &f : forms())
        for (const auto &c : cases) {
            const std::string text = c.text;
            int depth[3] = {0, 0, 0};
            ASSERT_EQ(f.find_first_depth_break(bytes(text), 0, static_cast<int>(text.size()), pairs, c.barred, depth),
                      c.stop)
                << f.name << " " << ::testing::PrintToString(text);
            ASSERT_EQ(std::vector<int>(depth, depth + 3), (std::vector<int>{c.font, c.indent, c.links})) << f.name;
        }
}

// Every form stops where the byte-by-byte one does, with the same depths,
// for barred sets of every size, over sparse and dense texts and ranges of
// every alignment.
TEST(ScanForms, DepthBreaksWithBarredMembersAgree)
{
    const m::DepthPairs pairs({ByteSet::of(3), ByteSet::of(7), ByteSet{"\1\2\4\5\6"}},
                              {ByteSet::of(28), ByteSet::of(29), ByteSet::of(31)});
    const m::DepthPairs wide({ByteSet::of('('), ByteSet::of('['), ByteSet::of('{')},
                             {ByteSet::of(')'), ByteSet::of(']'), ByteSet::of('}')});
    // Members below 32 that share a low nibble (3 and 19), so that they do
    // not fit a nibble-keyed set and are looked up in the table of 32 roles.
    const m::DepthPairs shared_nibble({ByteSet::of(3), ByteSet::of(7), ByteSet{"\1\2\4\5\6"}},
                                      {ByteSet{"\34\23"}, ByteSet::of(29), ByteSet::of(31)});
    ASSERT_TRUE(shared_nibble.below_32 && !shared_nibble.all.is_keyed() && pairs.all.is_keyed());
    std::vector<std::string> all = depth_break_texts();
    for (const std::string &t : nesting_texts({"\3", "\7", "\1\2\4\5\6"}, {"\34", "\35", "\37"}))
        all.push_back(t);
    for (std::size_t k = 0, count = all.size(); k < count; k += 3) { // some with 19 for every other 28
        std::string t = all[k];
        bool other = false;
        for (char &c : t)
            if (c == 28 && (other = !other))
                c = 19;
        all.push_back(t);
    }
    const std::uint32_t barred_sets[] = {0, 1u << 1, 1u << 2 | 1u << 4, 0x76, 1u << 3 | 1u << 9, 0xFFFFFFFF};
    for_each_range(all, [&](const Form &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        for (const m::DepthPairs *p : {&pairs, &wide, &shared_nibble})
            for (const std::uint32_t barred : barred_sets)
                for (int start : {0, 2, 5, 7}) {
                    int got[3] = {start & 1, (start >> 1) & 1, (start >> 2) & 1};
                    int want[3] = {got[0], got[1], got[2]};
                    ASSERT_EQ(f.find_first_depth_break(s, from, to, *p, barred, got),
                              sc::scalar::find_first_depth_break(s, from, to, *p, barred, want))
                        << from << ".." << to << " barred " << barred;
                    ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3));
                }
    });
}

// Replacement where the bytes kept include the value written (as
// ReplaceSpaces keeps '_'), which takes the vector forms' nibble lookup of
// the bytes kept.
TEST(ScanForms, ReplacementKeepingItsValueAgrees)
{
    const ByteSet keeps[] = {
        m::letter_or_digit | ByteSet::of('_'),
        ByteSet::range('_', 'z'),
        ByteSet::of('_'),
        m::markers_all | ByteSet{"_ "},
    };
    for_each_range(texts(), [&](const Form &f, const std::string &text, int from, int to) {
        for (const ByteSet &keep : keeps) {
            std::string got = text, want = text;
            f.replace_members(reinterpret_cast<byte *>(got.data()), from, to, keep, '_');
            sc::scalar::replace_members(reinterpret_cast<byte *>(want.data()), from, to, keep, '_');
            ASSERT_EQ(got, want) << from << ".." << to;
        }
    });
}

namespace {

// The enclosing scan's sets, which one nibble lookup classifies, and sets
// that it cannot, which take the matchers.
constexpr sc::CountedUnmatched kEnclosing{m::get_markers::delimits, ByteSet{"\35\37"}, 3, 28};
constexpr sc::CountedUnmatched kBrackets{ByteSet{"(["}, ByteSet{")]"}, '(', 'x'};
// Bytes of two roles each: an open that is counted, a close that is counted.
constexpr sc::CountedUnmatched kCountedBrackets{ByteSet{"("}, ByteSet{")"}, '(', ')'};
static_assert(kEnclosing.by_nibbles && !kBrackets.by_nibbles);
static_assert(kEnclosing.keyed && kCountedBrackets.keyed && !kBrackets.keyed);

using Counting = int (*)(const byte *, int, int, const sc::CountedUnmatched &, int (&)[2]);

std::vector<std::pair<const char *, Counting>> counting_forms()
{
    std::vector<std::pair<const char *, Counting>> all = {
        {"chosen", sc::find_last_unmatched_counting},
        {"byte by byte", sc::scalar::find_last_unmatched_counting},
    };
#if defined(TAGWEFT_VECTOR)
    namespace v = tagweft::scan::vector;
    all.emplace_back("table scalar", v::scalar_functions.find_last_unmatched_counting);
    all.emplace_back("sse2", v::sse2::functions.find_last_unmatched_counting);
    if (v::avx2::supported())
        all.emplace_back("avx2", v::avx2::functions.find_last_unmatched_counting);
#endif
    return all;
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

// The enclosing scan that also counts, against find_last_unmatched and the
// counts over the bytes after the index it returns.
TEST(ScanForms, CountingEnclosingScansAgree)
{
    struct Sets {
        const sc::CountedUnmatched &sets;
        const char *open, *close, *counted;
    };
    const Sets all[] = {{kEnclosing, "\1\7\2\4", "\37\35", "\3\34"},
                        {kBrackets, "([", ")]", "(x"},
                        {kCountedBrackets, "(", ")", "()"}};
    for (const Sets &k : all) {
        const sc::CountedUnmatched &u = k.sets;
        for (const auto &[name, f] : counting_forms()) {
            SCOPED_TRACE(name);
            for (const std::string &text : counting_texts(k.open, k.close, k.counted)) {
                const byte *s = bytes(text);
                for (const auto &[from, to] : ranges(static_cast<int>(text.size()))) {
                    const int want = sc::scalar::find_last_unmatched(s, from, to, u.opens, u.closes);
                    const int after = want >= from ? want + 1 : from;
                    int counts[2] = {-1, -1};
                    ASSERT_EQ(f(s, from, to, u, counts), want) << from << ".." << to << " of " << text.size();
                    ASSERT_EQ(counts[0], sc::scalar::count_in(s, after, to, sc::OneByte{u.counted[0]}));
                    ASSERT_EQ(counts[1], sc::scalar::count_in(s, after, to, sc::OneByte{u.counted[1]}));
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
    for (const Form &f : forms()) {
        SCOPED_TRACE(f.name);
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
                        ASSERT_EQ(f.find_last_pair(buffer, from, to, p.a, 'p', p.b, 'q'),
                                  sc::scalar::find_last_pair(buffer, from, to, p.a, 'p', p.b, 'q'))
                            << "places " << p.a << ", " << p.b << " windows " << from << ".." << to << " match at "
                            << k;
                    }
                }
    }
}

namespace {

using Difference = int (*)(const byte *, int, int, const sc::CountDifference &);

std::vector<std::pair<const char *, Difference>> difference_forms()
{
    std::vector<std::pair<const char *, Difference>> all = {
        {"chosen", sc::count_difference},
        {"byte by byte", sc::scalar::count_difference},
    };
#if defined(TAGWEFT_VECTOR)
    namespace v = tagweft::scan::vector;
    all.emplace_back("table scalar", v::scalar_functions.count_difference);
    all.emplace_back("sse2", v::sse2::functions.count_difference);
    if (v::avx2::supported())
        all.emplace_back("avx2", v::avx2::functions.count_difference);
#endif
    return all;
}

// Every byte value, over and over, so that a matcher or a table taking in
// one byte too many shows.
std::string every_byte_text()
{
    std::string s;
    while (s.size() < 2000)
        s += static_cast<char>(1 + s.size() % 255);
    return s;
}

} // namespace

// The difference of two counts, against the two counts: sets whose steps a
// byte shuffle looks up by the byte or by its low nibble alone (with the
// step's sign from a split or from a second table) and sets it cannot, over
// long runs of one sign that move the signed byte counters to their limits.
TEST(ScanForms, CountDifferencesAgree)
{
    static constexpr sc::CountDifference kDifferences[] = {
        {m::start_markers_all, m::end_markers_all},
        {m::end_markers_all, m::start_markers_all},
        {ByteSet{"\20\1"}, ByteSet::of(31)},
        {m::letter_or_digit, m::markers_all},
        {ByteSet::range(0x40, 0x47).without(ByteSet::of(0x43)), ByteSet::range(0xF0, 0xFF)},
        // Keys above 31, split with +1 below, split with +1 above, and not
        // split; and keys that share a byte, which counts 0.
        {ByteSet{"AB"}, ByteSet{"xy"}},
        {ByteSet{"xy"}, ByteSet{"\3AB"}},
        {ByteSet{"ac"}, ByteSet{"b"}},
        {ByteSet{"\1\2"}, ByteSet{"\2\3"}},
        // Below 32 but not keyed: 1 and 17 share a low nibble.
        {ByteSet{"\1\21"}, ByteSet{"\2"}},
    };
    static_assert(kDifferences[0].by_lookup && kDifferences[1].by_lookup && !kDifferences[2].by_lookup &&
                  !kDifferences[3].by_lookup);
    static_assert(kDifferences[0].by_split && kDifferences[0].plus_below && kDifferences[1].by_split &&
                  !kDifferences[1].plus_below && kDifferences[2].by_split && !kDifferences[3].by_keys &&
                  !kDifferences[4].by_keys);
    static_assert(kDifferences[5].by_split && kDifferences[5].plus_below && kDifferences[6].by_split &&
                  !kDifferences[6].plus_below && kDifferences[7].by_keys && !kDifferences[7].by_split &&
                  kDifferences[8].by_split && kDifferences[9].by_lookup && !kDifferences[9].by_keys);
    std::vector<std::string> all = texts();
    all.push_back(every_byte_text());
    for (const char *unit : {"\1", "\37", "\1\2\37", "\34\35\37\7a", "\20\1", "aZ\x40\xF0", "x", "A\3B", "ac", "b",
                             "\3\2", "\21\1"}) {
        std::string s;
        while (s.size() < 33000)
            s += unit;
        all.push_back(s);
    }
    for (const auto &[name, f] : difference_forms()) {
        SCOPED_TRACE(name);
        for (const std::string &text : all) {
            const byte *s = bytes(text);
            for (const auto &[from, to] : ranges(static_cast<int>(text.size())))
                for (const sc::CountDifference &d : kDifferences)
                    ASSERT_EQ(f(s, from, to, d),
                              sc::scalar::count_in(s, from, to, d.plus) - sc::scalar::count_in(s, from, to, d.minus))
                        << from << ".." << to << " of " << text.size();
        }
    }
}

// Both counts at once, for pairs of sets of every shape the counting takes:
// ranges, one value, an aligned block less one value (such as the end
// markers) and sets that only look like one; over texts long enough that
// every byte counter is added up many times.
TEST(ScanForms, PairedCountsAgree)
{
    const std::pair<ByteSet, ByteSet> pairs[] = {
        {m::start_markers_all, m::end_markers_all},
        {m::end_markers_all, m::start_markers_all},
        {ByteSet::range(0x40, 0x47).without(ByteSet::of(0x43)), ByteSet::of(31)},
        {ByteSet::range(0xF0, 0xFF).without(ByteSet::of(0xF1)), ByteSet::range(0x7C, 0x7F).without(ByteSet::of(0x7E))},
        {ByteSet{"\35\36\40"}, ByteSet{"\34\35\40"}}, // 29..30 and 32: a hole, but no aligned block
        {ByteSet::of(3), ByteSet::of(28)},
    };
    std::vector<std::string> all = texts();
    all.push_back(every_byte_text());
    for (const char *unit : {"\1\34", "\34\35\37\1\7", "\x40\x41\x47\xF0\xFF\x7F\x7C\x7E", "\3\34\35\36\40"}) {
        std::string s;
        while (s.size() < 33000)
            s += unit;
        all.push_back(s);
    }
    for (const std::string &t : tagweft::test::generated_texts("\1\3\7\34\35\36\37\40\x40\x43\x47\x7E\x7F\xF0\xF1 a", 60,
                                                               600, 9))
        all.push_back(t);
    for_each_range(all, [&](const Form &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        for (const auto &[set, other] : pairs) {
            int second = -1;
            ASSERT_EQ(f.count_two(s, from, to, set, other, second), sc::scalar::count_in(s, from, to, set))
                << from << ".." << to << " of " << text.size();
            ASSERT_EQ(second, sc::scalar::count_in(s, from, to, other)) << from << ".." << to;
        }
    });
}

// ------------------------------------------------------------------------
// The search for a set of bytes keyed by their low nibbles.

namespace {

using KeyedSearch = int (*)(const byte *, int, int, const sc::NibbleKeyed &);

std::vector<std::pair<const char *, KeyedSearch>> keyed_forms()
{
    std::vector<std::pair<const char *, KeyedSearch>> all = {{"chosen", sc::find_first_keyed}};
#if defined(TAGWEFT_VECTOR)
    namespace v = tagweft::scan::vector;
    all.emplace_back(v::scalar_functions.name, v::scalar_functions.find_first_keyed);
    all.emplace_back(v::sse2::functions.name, v::sse2::functions.find_first_keyed);
    if (v::avx2::supported())
        all.emplace_back(v::avx2::functions.name, v::avx2::functions.find_first_keyed);
#endif
    return all;
}

} // namespace

TEST(ScanForms, KeyedSearchesAgree)
{
    // One member, a few, and one for every low nibble; members at both ends
    // of 1..127.
    static constexpr sc::NibbleKeyed kKeyed[] = {
        sc::NibbleKeyed{"}"},
        sc::NibbleKeyed{"\\{}"},
        sc::NibbleKeyed{"\1\37\x7E"},
        sc::NibbleKeyed{"pqrstuvwxyz{|}~\x7F"},
        sc::NibbleKeyed{"\x10\1\2\3\4\5\6\7\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"},
    };
    // Members among bytes that share their low nibble, or all but their top
    // bit, with stretches of several registers without a member.
    std::vector<std::string> all = texts();
    for (const std::string &t : tagweft::test::sprinkled_texts("K[]kmL\xFB\xFD\xDC\x8F\xFF\x90 a", "{}\\\1\37\x7E\x7F\x10",
                                                               40, 0, 400, 13))
        all.push_back(t);
    for (const auto &[name, search] : keyed_forms()) {
        SCOPED_TRACE(name);
        for (const std::string &text : all)
            for (const auto &[from, to] : ranges(static_cast<int>(text.size())))
                for (const sc::NibbleKeyed &set : kKeyed)
                    ASSERT_EQ(search(bytes(text), from, to, set), sc::scalar::find_first(bytes(text), from, to, set))
                        << from << ".." << to;
    }
}

TEST(ScanForms, KeyedSetsHoldTheirMembersOnly)
{
    constexpr sc::NibbleKeyed set{"\\{}"};
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(set.contains(static_cast<byte>(b)), b == '\\' || b == '{' || b == '}') << b;
    // A byte above 127, the terminator, or a second byte on a taken low
    // nibble does not fit, and leaves the set as it was.
    sc::NibbleKeyed some;
    EXPECT_TRUE(some.add('{'));
    EXPECT_TRUE(some.add('{'));
    for (byte b : {byte{0}, byte{0x80}, byte{0xFB}, byte{'K'}})
        EXPECT_FALSE(some.add(b)) << int{b};
    EXPECT_EQ(some.count(), 1);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(some.contains(static_cast<byte>(b)), b == '{') << b;
}

// Depth scans over pairs whose bytes share a low nibble or lie above 127,
// which the vector forms cannot search for by nibble, against the
// byte-by-byte form.
TEST(ScanForms, DepthScansOfOtherPairsAgree)
{
    const std::pair<byte, byte> kPairs[] = {{'[', '{'}, {0x81, 0x82}, {'(', 0xA9}};
    std::vector<std::string> all = texts();
    for (const std::string &t : tagweft::test::sprinkled_texts("ab ", "[{\x81\x82(\xA9", 30, 0, 400, 17))
        all.push_back(t);
    for_each_range(all, [&](const Form &f, const std::string &text, int from, int to) {
        for (const auto &[open, close] : kPairs)
            for (int start : {0, 1, 40}) {
                int got = start, want = start;
                ASSERT_EQ(f.find_depth_below(bytes(text), from, to, open, close, got),
                          sc::scalar::find_depth_below(bytes(text), from, to, open, close, want))
                    << from << ".." << to;
                ASSERT_EQ(got, want);
            }
    });
}
