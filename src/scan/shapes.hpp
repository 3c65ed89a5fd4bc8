// SPDX-License-Identifier: MIT
// The forms in which the exports hand their byte sets to the scans. Each
// call site names the form of its set, made at compile time from a set of
// the model; a set that does not fit the form named fails to compile. Every
// form has a byte-by-byte test (contains) and the vector implementations
// test each form a register at a time in the way their instruction set does
// best, so that only the forms named here are compiled for them.
#pragma once

#include <array>
#include <cstdint>

#include "model/markers.hpp"

namespace tagweft::scan {
using namespace tagweft::model;

// One value, known only at run time.
struct OneByte {
    byte value;
    constexpr bool contains(byte b) const { return b == value; }
};

// The bytes from 128 on.
struct HighBytes {
    constexpr bool contains(byte b) const { return b >= 128; }
};

// Places of a search string and the bytes it holds there, for the search of
// the windows where all of them line up (find_last_places): the first
// `count` of them, kFew or kCount, and where run_at is not -1, the eight
// bytes from there, as `run` holds them in memory. A string with fewer
// distinct places repeats some.
struct Places {
    static constexpr int kFew = 4, kCount = 8;
    std::array<int, kCount> at;
    std::array<byte, kCount> value;
    int count;
    int run_at = -1;
    std::uint64_t run = 0;
};

// A set that fits a NibbleKeyed set with low nibble 0 free (the markers and
// their families, the braces), held as well by its ranges, which
// instruction sets without a byte shuffle test.
struct Keyed {
    const ByteSet *set;
    constexpr bool contains(byte b) const { return set->contains(b); }
};

struct KeptSums;

// Any other set whose nibble lookup takes one pair of tables, held as well
// by its ranges (or its complement's). A set that a rewrite keeps may carry
// its KeptSums too.
struct Table {
    const ByteSet *set;
    const KeptSums *sums = nullptr;
    constexpr bool contains(byte b) const { return set->contains(b); }
};

// The bytes a rewrite keeps, told by one sum of two nibble lookups: for a
// byte b below 128, low[b & 15] + high[b >> 4], modulo 256, has its top bit
// set exactly where b is kept; from 128 on, where a byte shuffle looks up 0
// by the low nibble, high[b >> 4] alone, which is 0 (not kept). The sum's
// top bit is what a blend and a mask of top bits take, so the test needs no
// comparison. It exists when the low nibbles can be ordered so that every
// row of a high nibble keeps a prefix or a suffix of that order: the low
// nibbles then look up 8 times their place, and each row's entry moves its
// prefix or suffix to 128..255 and the rest of the row below 128.
struct KeptSums {
    bool fits = false;
    std::array<byte, 16> low{}, high{};
};

constexpr KeptSums kept_sums(const ByteSet &s)
{
    std::array<unsigned, 16> rows{}; // bit l of rows[h]: byte 16 * h + l is kept
    for (int h = 0; h < 16; ++h)
        for (int l = 0; l < 16; ++l)
            rows[h] |= static_cast<unsigned>(s.contains(static_cast<byte>(16 * h + l))) << l;
    for (int h = 8; h < 16; ++h)
        if (rows[h] != 0)
            return {};
    // Bit h of `suffixes`: row h is taken as a suffix, else as a prefix.
    // Within a valid order, a low nibble comes before another when more
    // prefixes and fewer suffixes hold it, so the order is found by that
    // count and then checked.
    for (unsigned suffixes = 0; suffixes < 256; ++suffixes) {
        std::array<int, 16> key{}, order{};
        for (int l = 0; l < 16; ++l) {
            order[l] = l;
            for (int h = 0; h < 8; ++h)
                if ((rows[h] >> l) & 1)
                    key[l] += ((suffixes >> h) & 1) ? -1 : 1;
        }
        for (int a = 1; a < 16; ++a) // insertion sort, by key from the highest
            for (int b = a; b > 0 && key[order[b]] > key[order[b - 1]]; --b) {
                const int t = order[b];
                order[b] = order[b - 1];
                order[b - 1] = t;
            }
        KeptSums k;
        for (int place = 0; place < 16; ++place)
            k.low[order[place]] = static_cast<byte>(8 * place);
        for (int h = 0; h < 8; ++h) {
            int count = 0;
            for (int l = 0; l < 16; ++l)
                count += (rows[h] >> l) & 1;
            const bool suffix = (suffixes >> h) & 1;
            k.high[h] = static_cast<byte>(count == 0 ? 0 : suffix ? 128 - 8 * (16 - count) : 256 - 8 * count);
        }
        k.fits = true;
        for (int b = 0; b < 256 && k.fits; ++b) {
            const int sum = (b < 128 ? k.low[b & 15] : 0) + k.high[b >> 4];
            k.fits = ((sum & 0x80) != 0) == s.contains(static_cast<byte>(b));
        }
        if (k.fits)
            return k;
    }
    return {};
}

// The sets of find_last_unmatched_counting: the opens and closes of its
// backward scan (scan.hpp), and two byte values counted on the way. roles[b] holds every role of byte b at once (a byte in both sets
// opens, as the scan takes it). The vector forms with a byte shuffle find
// the roles with two nibble tables, where those can tell every byte apart
// (`by_nibbles`): low[b & 15] & high[b >> 4] is roles[b] for every byte below
// 128 (bytes from 128 on look up 0). The roles then look up each byte's step,
// -1 (0xFF) at an open and +1 at a close.
//
// Where every byte with a role is below 128 and no two share a low nibble
// (`keyed`), one lookup by the low nibble gives the byte that nibble stands
// for (`members`, kNone where none) and three more give its code, step and
// counted values. A code is what a four-byte sum of codes is tested with:
// 0x80 for an open, 0x60 for a close, 0x90 and 0x70 for the two counted
// values, so that two or more bytes with a role always sum to 0xC0 or more,
// and a byte of two roles has such a code of its own.
struct CountedUnmatched {
    static constexpr byte kOpens = 1, kCloses = 2, kFirst = 4, kSecond = 8;

    constexpr CountedUnmatched(const ByteSet &opens_, const ByteSet &closes_, byte first, byte second)
        : opens(opens_), closes(closes_), counted{first, second}
    {
        for (int b = 0; b < 256; ++b) {
            const byte v = static_cast<byte>(b);
            roles[b] = static_cast<byte>((opens.contains(v) ? kOpens : closes.contains(v) ? kCloses : 0) |
                                         (v == first ? kFirst : 0) | (v == second ? kSecond : 0));
            if (b < 128) {
                low[b & 15] |= roles[b];
                high[b >> 4] |= roles[b];
            }
        }
        by_nibbles = true;
        for (int b = 0; b < 256; ++b)
            by_nibbles = by_nibbles && (b < 128 ? low[b & 15] & high[b >> 4] : 0) == roles[b];
        for (int r = 0; r < 16; ++r)
            steps[r] = r & kOpens ? byte{0xFF} : r & kCloses ? byte{1} : byte{0};
        for (int b = 0; b < 256; ++b)
            role_end = roles[b] != 0 ? b + 1 : role_end;
        members.fill(NibbleKeyed::kNone);
        NibbleKeyed all;
        keyed = roles[0] == 0;
        for (int b = 1; b < 256; ++b) {
            const byte r = roles[b];
            if (r == 0)
                continue;
            keyed = keyed && all.add(static_cast<byte>(b));
            if (b >= 128)
                continue;
            const int code = (r & kOpens ? kOpenCode : r & kCloses ? kCloseCode : 0) + (r & kFirst ? kFirstCode : 0) +
                             (r & kSecond ? kSecondCode : 0);
            members[b & 15] = static_cast<byte>(b);
            codes[b & 15] = static_cast<byte>(code > 0xFF ? 0xFF : code);
            keyed_steps[b & 15] = steps[r];
            keyed_counted[b & 15] = static_cast<byte>((r & kFirst ? kFirstUnit : 0) + (r & kSecond ? kSecondUnit : 0));
        }
    }

    static constexpr byte kOpenCode = 0x80, kCloseCode = 0x60, kFirstCode = 0x90, kSecondCode = 0x70;
    // The counted values by nibble: each fills a field of three bits.
    static constexpr byte kFirstUnit = 1, kSecondUnit = 8;

    ByteSet opens, closes;
    byte counted[2];
    std::array<byte, 256> roles{};
    std::array<byte, 16> low{}, high{}, steps{};
    bool by_nibbles = false;
    std::array<byte, 16> members{}, codes{}, keyed_steps{}, keyed_counted{};
    bool keyed = false;
    // One past the highest byte with a role (0 where none has one).
    int role_end = 0;
};

// The sets of count_difference_to_end: the members of `plus` count +1 and those of
// `minus` -1 (a byte in both, 0). Where the bytes whose step is not 0 fit a
// NibbleKeyed set (`by_keys`), as the markers do, a byte's low nibble looks
// up both the one byte of the set it could be (keys) and that byte's step
// (key_steps): the step is the byte's where it is that byte, 0 elsewhere.
struct CountDifference {
    constexpr CountDifference(const ByteSet &plus_, const ByteSet &minus_) : plus(plus_), minus(minus_)
    {
        NibbleKeyed stepping;
        by_keys = true;
        for (int b = 0; b < 256; ++b) {
            steps[b] = static_cast<std::int8_t>(step_of(static_cast<byte>(b)));
            if (steps[b] != 0 && !stepping.add(static_cast<byte>(b)))
                by_keys = false;
        }
        keys = stepping.by_nibble();
        for (int l = 0; l < 16; ++l)
            key_steps[l] = keys[l] == NibbleKeyed::kNone ? byte{0} : static_cast<byte>(steps[keys[l]]);
        // Where the bytes 1 to t - 1 are all the bytes of one step (as the
        // start markers are), low_end is t; otherwise 0.
        int t = 1;
        while (t < 256 && steps[t] != 0 && steps[t] == steps[1])
            ++t;
        bool low = t > 1 && steps[0] == 0;
        for (int b = t; b < 256; ++b)
            low = low && steps[b] != steps[1];
        low_end = low ? t : 0;
        // The same keys with the terminator in them, where its nibble is
        // free (key 0), and each key's code for the counts kept apart: a
        // member of plus kPlusCode, of minus kMinusCode, the terminator
        // kEndCode.
        folds_end = keys[0] == NibbleKeyed::kNone;
        end_keys = keys;
        for (int l = 0; l < 16; ++l)
            end_codes[l] = key_steps[l] == 1 ? kPlusCode : key_steps[l] == 0xFF ? kMinusCode : byte{0};
        if (folds_end) {
            end_keys[0] = 0;
            end_codes[0] = kEndCode;
        }
    }

    constexpr int step_of(byte b) const { return plus.contains(b) - minus.contains(b); }

    ByteSet plus, minus;
    std::array<std::int8_t, 256> steps{}; // step_of(b), byte by byte
    std::array<byte, 16> keys{}, key_steps{};
    bool by_keys = false;
    int low_end = 0;
    static constexpr byte kPlusCode = 1, kMinusCode = 16, kEndCode = 0x80;
    std::array<byte, 16> end_keys{}, end_codes{};
    bool folds_end = false;
};

// The two bytes of find_depth_below_or_end, and the set of both, which the vector
// forms search for as a NibbleKeyed set.
struct BracePair {
    constexpr BracePair(byte open_, byte close_)
        : open(open_), close(close_), either(ByteSet::where([open_, close_](byte b) { return b == open_ || b == close_; }))
    {
        if (either.is_keyed()) {
            stops = either.keyed().by_nibble();
            stops[0] = 0;
        }
    }
    byte open, close;
    ByteSet either;
    // Both bytes by low nibble and the terminator at nibble 0, ready for one
    // lookup (a keyed set leaves nibble 0 free: fits_braces).
    std::array<byte, 16> stops{};
};

namespace shape_detail {
// Not constexpr: reaching one of them stops the compile-time makers below.
inline void set_does_not_fit_a_keyed_set() {}
inline void set_does_not_fit_one_pair_of_nibble_tables() {}
} // namespace shape_detail

// The highest member of a set, by its ranges; 255 where they do not tell
// (none, or its complement's), which every byte is at or below.
constexpr byte highest_member(const ByteSet &s)
{
    const ByteRanges &r = s.ranges();
    if (r.count <= 0 || r.complement)
        return 0xFF;
    return static_cast<byte>(r.lo[r.count - 1] + r.span[r.count - 1]);
}

// Whether a set has each form.
// Whether a set's ranges (not its complement's) hold it, as the forms'
// tests without a byte shuffle need.
constexpr bool has_ranges(const ByteSet &s) { return s.ranges().count > 0 && !s.ranges().complement; }
// A keyed set leaves low nibble 0 free, for the terminator: the fused
// searches look both up in one table.
constexpr bool fits_keyed(const ByteSet &s)
{
    return s.is_keyed() && s.keyed().by_nibble()[0] == NibbleKeyed::kNone && has_ranges(s);
}
constexpr bool fits_table(const ByteSet &s) { return s.nibbles().pairs == 1 && !s.contains(0); }

consteval Keyed keyed(const ByteSet &s)
{
    if (!fits_keyed(s))
        shape_detail::set_does_not_fit_a_keyed_set();
    return Keyed{&s};
}

consteval Table table(const ByteSet &s)
{
    if (!fits_table(s))
        shape_detail::set_does_not_fit_one_pair_of_nibble_tables();
    return Table{&s};
}
// A set kept by a rewrite, with its sums (kept_sums).
consteval Table table(const ByteSet &s, const KeptSums &sums)
{
    if (!fits_table(s) || !sums.fits)
        shape_detail::set_does_not_fit_one_pair_of_nibble_tables();
    return Table{&s, &sums};
}

// A keyed set of low bytes with a test that passes most steps of text
// without members in one operation a register: fold(b) is b ^ flip, or
// b | fill where fill is not 0, and it is at most `top` for every member
// and for the terminator. The fold is chosen so that as few bytes as may be
// pass that test, and never a line break that is no member: a step of text
// without markers (line breaks and letters) is then passed by its folded
// least bytes alone, at about the speed of the length measure
// (vector/stops.hpp).
struct FoldedKeyed {
    Keyed keyed;
    byte flip, fill, top;
    constexpr bool contains(byte b) const { return keyed.contains(b); }
    constexpr int fold(byte b) const { return fill != 0 ? b | fill : b ^ flip; }
};

namespace shape_detail {
inline void set_does_not_fold_below_the_line_breaks() {}
} // namespace shape_detail

// A fold of a keyed set (flip or fill, and top, as FoldedKeyed holds them),
// and the cost it was chosen by; a cost below 0 where none exists.
struct Fold {
    byte flip = 0, fill = 0, top = 0;
    int cost = -1;
    constexpr int of(int b) const { return fill != 0 ? b | fill : b ^ flip; }
    // Whether b passes the fold's test (what a step with b must be looked
    // at again for).
    constexpr bool passes(int b) const { return of(b) <= top; }
};

// The fold of a keyed set that the fewest bytes pass, never a line break
// that is no member (where the other is no member either); where `spared` is given, first the fold that the
// fewest of its bytes pass that are no members (the markers, for a search
// that should pass text of other markers at the length measure's speed).
// Not consteval, so that a set built at compile time inside another
// object (a validator's scan) can take it.
constexpr Fold best_fold(const ByteSet &s, const ByteSet &spared = ByteSet{})
{
    // What each byte counts, and the members (a keyed set has at most 16
    // and the terminator): a loop of few operations, as compile-time
    // evaluation of a validator's scans allows.
    std::array<int, 256> weight{};
    std::array<byte, 17> members{};
    int count = 1; // members[0] is the terminator
    byte all = 0;
    for (int b = 0; b < 256; ++b) {
        const bool member = b == 0 || s.contains(static_cast<byte>(b));
        if (b != 0 && member && count < 17) {
            members[count++] = static_cast<byte>(b);
            all = static_cast<byte>(all | b);
        }
        // A line break that is no member may never pass, unless the other
        // one is a member: in text the two stand together, and the member
        // ends the search there anyway. Such a line break, and each of
        // `spared` that is no member, counts as more than all others
        // together.
        const bool line_break = b == '\n' || b == '\r';
        const bool other_is_member = s.contains(b == '\n' ? byte{'\r'} : byte{'\n'});
        weight[b] = member                                          ? 1
                    : line_break                                    ? (other_is_member ? 256 : -1)
                    : spared.contains(static_cast<byte>(b)) ? 256
                                                                    : 1;
    }
    auto with_top = [&](Fold f, int bound) {
        int top = 0;
        for (int k = 0; k < count; ++k)
            top = f.of(members[k]) > top ? f.of(members[k]) : top;
        f.top = static_cast<byte>(top);
        // The bytes that pass the fold's test, by their weights; given up
        // once no better than `bound`.
        int cost = 0;
        for (int b = 0; b < 256 && (bound < 0 || cost < bound); ++b)
            if (f.passes(b)) {
                if (weight[b] < 0)
                    return Fold{};
                cost += weight[b];
            }
        f.cost = bound < 0 || cost < bound ? cost : -1;
        return f;
    };
    Fold best = with_top(Fold{0, all, 0, 0}, -1);
    for (int flip = 0; flip < 256; ++flip) {
        const Fold f = with_top(Fold{static_cast<byte>(flip), 0, 0, 0}, best.cost);
        if (f.cost >= 0)
            best = f;
    }
    return best;
}

consteval FoldedKeyed folded_keyed(const ByteSet &s)
{
    const Keyed k = keyed(s);
    const Fold f = best_fold(s);
    if (f.cost < 0)
        shape_detail::set_does_not_fold_below_the_line_breaks();
    return FoldedKeyed{k, f.flip, f.fill, f.top};
}

} // namespace tagweft::scan
