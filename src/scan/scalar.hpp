// The scanning primitives byte by byte: the portable form of every scan in
// scan.hpp, and the form the vector kernels fall back on for the bytes that
// do not fill a register. The functions have internal linkage, so that each
// compilation, the vector ones with their own instruction sets among them,
// has a copy of its own.
#pragma once

#include <array>

#include "model/markers.hpp"

// The scans are written in the model's terms: its bytes, sets and pairs.
namespace tagweft::scan {
using namespace tagweft::model;

// A set of one value known only at run time: what the scans for one byte
// take instead of a ByteSet, which would be built at every call.
struct OneByte {
    byte value;
    constexpr bool contains(byte b) const { return b == value; }
};

// The sets of find_last_unmatched_counting: the opens and closes of a
// backward scan like find_last_unmatched's, and two byte values counted on
// the way. roles[b] holds every role of byte b at once (a byte in both sets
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
};

// The sets of count_difference: the members of `plus` count +1 and those of
// `minus` -1 (a byte in both, 0). Where every member lies below 32 and byte
// 16 is in neither set (`by_lookup`), a byte shuffle finds each byte's step
// in two 16-entry tables: low[min(b, 16) & 15] + high[min(b, 32) & 15] is
// the step of every byte b, bytes from 32 on looking up low[0] + high[0],
// which are 0.
//
// Where the bytes whose step is not 0 fit a NibbleKeyed set (`by_keys`), as
// the markers do, a byte's low nibble looks up both the one byte of the set
// it could be (keys) and that byte's step (key_steps): the step is the
// byte's where it is that byte, 0 elsewhere. Where moreover every key that
// counts +1 lies below `split` and every key that counts -1 above it
// (`by_split`, plus_below), or the other way round, the sign of a key's
// difference from `split` gives its step, and the step table is not needed.
struct CountDifference {
    constexpr CountDifference(const ByteSet &plus_, const ByteSet &minus_) : plus(plus_), minus(minus_)
    {
        by_lookup = step_of(16) == 0;
        for (int b = 32; b < 256; ++b)
            by_lookup = by_lookup && step_of(static_cast<byte>(b)) == 0;
        NibbleKeyed stepping;
        by_keys = true;
        for (int b = 0; b < 256; ++b) {
            steps[b] = static_cast<std::int8_t>(step_of(static_cast<byte>(b)));
            if (steps[b] != 0 && !stepping.add(static_cast<byte>(b)))
                by_keys = false;
        }
        keys = stepping.by_nibble();
        int plus_lo = 256, plus_hi = -1, minus_lo = 256, minus_hi = -1;
        for (int l = 0; l < 16; ++l) {
            key_steps[l] = keys[l] == NibbleKeyed::kNone ? byte{0} : static_cast<byte>(steps[keys[l]]);
            if (keys[l] == NibbleKeyed::kNone)
                continue;
            int &lo = steps[keys[l]] > 0 ? plus_lo : minus_lo, &hi = steps[keys[l]] > 0 ? plus_hi : minus_hi;
            lo = keys[l] < lo ? keys[l] : lo;
            hi = keys[l] > hi ? keys[l] : hi;
        }
        // Keys lie in 1..127, so a key less `split` never leaves -127..127.
        if (plus_hi + 1 < minus_lo) {
            by_split = by_keys;
            plus_below = true;
            split = static_cast<byte>(plus_hi + 1);
        } else if (minus_hi + 1 < plus_lo) {
            by_split = by_keys;
            plus_below = false;
            split = static_cast<byte>(minus_hi + 1);
        }
        for (int l = 1; l < 16; ++l) {
            high[l] = static_cast<byte>(step_of(static_cast<byte>(16 + l)));
            low[l] = static_cast<byte>(step_of(static_cast<byte>(l)) - step_of(static_cast<byte>(16 + l)));
        }
    }

    constexpr int step_of(byte b) const { return plus.contains(b) - minus.contains(b); }

    ByteSet plus, minus;
    std::array<std::int8_t, 256> steps{}; // step_of(b), byte by byte
    std::array<byte, 16> low{}, high{};
    bool by_lookup = false;
    std::array<byte, 16> keys{}, key_steps{};
    bool by_keys = false;
    bool by_split = false, plus_below = false;
    byte split = 0;
};
} // namespace tagweft::scan

namespace tagweft::scan::scalar {
namespace {

template <class Set>
inline int find_first(const byte *s, int from, int to, const Set &set)
{
    while (from < to && !set.contains(s[from]))
        ++from;
    return from;
}

template <class Set>
inline int find_last(const byte *s, int from, int to, const Set &set)
{
    while (to > from && !set.contains(s[to - 1]))
        --to;
    return to - 1;
}

template <class Set>
inline int count_in(const byte *s, int from, int to, const Set &set)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += set.contains(s[i]);
    return n;
}

// The members of `set` in [from, to), with those of `other` in
// `other_count`.
inline int count_two(const byte *s, int from, int to, const ByteSet &set, const ByteSet &other, int &other_count)
{
    int n = 0, m = 0;
    for (int i = from; i < to; ++i) {
        n += set.contains(s[i]);
        m += other.contains(s[i]);
    }
    other_count = m;
    return n;
}

template <class Set>
inline int find_nth(const byte *s, int from, int to, const Set &set, int n)
{
    if (n < 1)
        return to;
    for (int i = from; i < to; ++i)
        if (set.contains(s[i]) && --n == 0)
            return i;
    return to;
}

// The searches and counts for one value.
inline int find_first_byte(const byte *s, int from, int to, const OneByte &b) { return find_first(s, from, to, b); }
inline int find_last_byte(const byte *s, int from, int to, const OneByte &b) { return find_last(s, from, to, b); }
inline int count_byte(const byte *s, int from, int to, const OneByte &b) { return count_in(s, from, to, b); }
inline int find_nth_byte(const byte *s, int from, int to, const OneByte &b, int n) { return find_nth(s, from, to, b, n); }

// The members of d.plus in [from, to) less those of d.minus.
inline int count_difference(const byte *s, int from, int to, const CountDifference &d)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += d.steps[s[i]];
    return n;
}

// Writes the non-members of [from, to) from `out` on (out <= from) and
// returns the end of what it wrote.
//
// A byte is stored only where its value changes: nothing is written before
// the first member, and a text without members is never written at all.
inline int remove_members(byte *s, int from, int to, const ByteSet &set, int out)
{
    for (int i = from; i < to; ++i) {
        const byte b = s[i];
        if (set.contains(b))
            continue;
        if (s[out] != b)
            s[out] = b;
        ++out;
    }
    return out;
}

// Up to the first member every byte stays where it is: those are only read.
inline int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    const int first = find_first(s, from, to, set);
    return remove_members(s, first, to, set, first);
}

// The bytes that are not members of `keep` and do not hold `value` yet.
inline void replace_members(byte *s, int from, int to, const ByteSet &keep, byte value)
{
    for (int i = from; i < to; ++i)
        if (!keep.contains(s[i]) && s[i] != value)
            s[i] = value;
}

// `pending` closes carried in from the bytes after `to`.
inline int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes,
                               int pending = 0)
{
    for (int i = to - 1; i >= from; --i) {
        if (opens.contains(s[i])) {
            if (pending == 0)
                return i;
            --pending;
        } else if (closes.contains(s[i])) {
            ++pending;
        }
    }
    return from - 1;
}

// find_last_unmatched with `pending` closes carried in, adding to `counts`
// the bytes equal to each counted value that it passes: those after the
// index it returns.
inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2],
                                        int pending)
{
    // The counts are kept here, not in `counts`, which the compiler would
    // otherwise have to store at every byte: the text's bytes may alias it.
    int n0 = counts[0], n1 = counts[1];
    int i = to - 1;
    for (; i >= from; --i) {
        const byte r = u.roles[s[i]];
        if (r == 0)
            continue;
        if (r & CountedUnmatched::kOpens) {
            if (pending == 0)
                break;
            --pending;
        } else if (r & CountedUnmatched::kCloses) {
            ++pending;
        }
        n0 += (r & CountedUnmatched::kFirst) != 0;
        n1 += (r & CountedUnmatched::kSecond) != 0;
    }
    counts[0] = n0;
    counts[1] = n1;
    return i;
}

inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    counts[0] = counts[1] = 0;
    return find_last_unmatched_counting(s, from, to, u, counts, 0);
}

inline int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p, std::uint32_t barred,
                                  int (&depth)[DepthPairs::kCount])
{
    barred &= p.members_below_32;
    for (int i = from; i < to; ++i) {
        if (s[i] < 32 && ((barred >> s[i]) & 1) != 0)
            return i;
        int next[DepthPairs::kCount];
        for (int k = 0; k < DepthPairs::kCount; ++k) {
            next[k] = depth[k] + p.opens[k].contains(s[i]) - p.closes[k].contains(s[i]);
            if (next[k] < 0 || next[k] > 1)
                return i;
        }
        for (int k = 0; k < DepthPairs::kCount; ++k)
            depth[k] = next[k];
    }
    return to;
}

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1: the windows at which a search string with those bytes at those
// places can begin.
inline int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    for (int k = to - 1; k >= from; --k)
        if (s[k + a] == pa && s[k + b] == pb)
            return k;
    return from - 1;
}

// Scanning forward, the depth rises at each `open` and falls at each
// `close`: the index of the first close met at depth 0, or `to`, with
// `depth` (0 or more on entry) updated to its value just before it.
inline int find_depth_below(const byte *s, int from, int to, byte open, byte close, int &depth)
{
    for (int i = from; i < to; ++i) {
        if (s[i] == close) {
            if (depth == 0)
                return i;
            --depth;
        } else if (s[i] == open) {
            ++depth;
        }
    }
    return to;
}

inline int find_first_keyed(const byte *s, int from, int to, const NibbleKeyed &set)
{
    return find_first(s, from, to, set);
}

} // namespace
} // namespace tagweft::scan::scalar
