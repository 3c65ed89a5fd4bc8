// The scanning layer's forms against one another: for every primitive, the
// byte-by-byte form, SSE2, AVX2 (where the processor has it) and the form the
// library chooses give the same results on generated texts, over ranges of
// every length and alignment, for the sets the library scans with.
#include <gtest/gtest.h>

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

// Sets of every shape: one value, one range, several ranges, and sets kept
// by their complement.
const ByteSet kSets[] = {
    ByteSet::of(31),
    ByteSet::of(200),
    m::markers_all,
    m::start_markers_all,
    m::end_markers_all,
    m::letter_or_digit,
    m::punctuation,
    m::white_space | m::markers_all,
    ByteSet::where([](byte b) { return !m::is_letter_or_digit(b); }),
    ByteSet::where([](byte b) { return b != ' '; }),
    ByteSet::range(128, 255),
};

// One implementation of the primitives.
struct Form {
    const char *name;
    int (*find_first)(const byte *, int, int, const ByteSet &);
    int (*find_last)(const byte *, int, int, const ByteSet &);
    int (*count_in)(const byte *, int, int, const ByteSet &);
    int (*find_nth)(const byte *, int, int, const ByteSet &, int);
    int (*remove_members)(byte *, int, int, const ByteSet &);
    void (*replace_members)(byte *, int, int, const ByteSet &, byte);
    int (*find_last_unmatched)(const byte *, int, int, const ByteSet &, const ByteSet &);
    int (*find_first_depth_break)(const byte *, int, int, const m::DepthPairs &, int (&)[m::DepthPairs::kCount]);
};

int scalar_unmatched(const byte *s, int from, int to, const ByteSet &o, const ByteSet &c)
{
    return sc::scalar::find_last_unmatched(s, from, to, o, c);
}
int scalar_remove(byte *s, int from, int to, const ByteSet &set) { return sc::scalar::remove_members(s, from, to, set); }

std::vector<Form> forms()
{
    std::vector<Form> all = {
        {"chosen", sc::find_first, sc::find_last, sc::count_in, sc::find_nth, sc::remove_members, sc::replace_members,
         sc::find_last_unmatched, sc::find_first_depth_break},
    };
#if defined(TAGWEFT_VECTOR)
    namespace v = tagweft::scan::vector;
    all.push_back({"sse2", v::sse2::find_first, v::sse2::find_last, v::sse2::count_in, v::sse2::find_nth,
                   v::sse2::remove_members, v::sse2::replace_members, v::sse2::find_last_unmatched,
                   v::sse2::find_first_depth_break});
    if (v::avx2::supported())
        all.push_back({"avx2", v::avx2::find_first, v::avx2::find_last, v::avx2::count_in, v::avx2::find_nth,
                       v::avx2::remove_members, v::avx2::replace_members, v::avx2::find_last_unmatched,
                       v::avx2::find_first_depth_break});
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
            for (int nth : {-1, 0, 1, 2, 5, 40})
                ASSERT_EQ(f.find_nth(s, from, to, set, nth), sc::scalar::find_nth(s, from, to, set, nth))
                    << from << ".." << to << " nth " << nth;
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
    for_each_range(all, [&](const Form &f, const std::string &text, int from, int to) {
        const byte *s = bytes(text);
        ASSERT_EQ(f.find_last_unmatched(s, from, to, m::get_markers::delimits, ByteSet{"\35\37"}),
                  scalar_unmatched(s, from, to, m::get_markers::delimits, ByteSet{"\35\37"}));
        for (const m::DepthPairs *p : {&pairs, &wide}) {
            for (int start : {0, 1, 2, 4, 7}) {
                int got[3] = {start & 1, (start >> 1) & 1, (start >> 2) & 1};
                int want[3] = {got[0], got[1], got[2]};
                ASSERT_EQ(f.find_first_depth_break(s, from, to, *p, got),
                          sc::scalar::find_first_depth_break(s, from, to, *p, want))
                    << from << ".." << to;
                ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3));
            }
        }
    });
}
