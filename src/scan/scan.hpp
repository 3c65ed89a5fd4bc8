// The scanning layer: the byte-set searches, counts and rewrites that the
// exports are built from. Every range is given as 0-based [from, to) and
// must lie within the caller's text; nothing outside it is read or written.
//
// Each primitive has a byte-by-byte form (scalar.hpp) and, on x86-64
// builds with TAGWEFT_VECTOR, the forms of the implementation chosen once
// for the whole library (vector/vector.hpp), which test 16 or 32 bytes at a
// time; those are used for ranges long enough to repay the call.
#pragma once

#include "model/markers.hpp"
#include "scan/scalar.hpp"

#if defined(TAGWEFT_VECTOR)
#include "scan/vector/vector.hpp"
#endif

namespace tagweft::scan {
// Internal linkage, like the byte-by-byte forms these choose between: every
// compilation has its own copy, and none stands for another's.
namespace {

#if defined(TAGWEFT_VECTOR)
// A vector call costs about as much as scanning this many bytes one by one.
inline constexpr int kVectorFrom = 32;
// Calls one of the chosen implementation's functions. They have exactly the
// types they are called through; UndefinedBehaviorSanitizer's check of calls
// through function pointers needs a C++ runtime that a C host does not link,
// so it is left out of this one call.
#if defined(__clang__)
#define TAGWEFT_UNCHECKED_CALL __attribute__((no_sanitize("function")))
#else
#define TAGWEFT_UNCHECKED_CALL
#endif
template <class F, class... Args>
TAGWEFT_UNCHECKED_CALL inline auto call_chosen(F f, Args &&...args)
{
    return f(static_cast<Args &&>(args)...);
}
#define TAGWEFT_SCAN(from, to, name, ...) \
    ((to) - (from) >= kVectorFrom ? call_chosen(vector::chosen().name, __VA_ARGS__) : scalar::name(__VA_ARGS__))
#else
#define TAGWEFT_SCAN(from, to, name, ...) (scalar::name(__VA_ARGS__))
#endif

// Searches first look at a few bytes one by one: the byte sought is often
// near, and then no vector call is made.
inline constexpr int kProbe = 8;

// The index of the first byte in [from, to) that is a member of `set`, or
// `to` when there is none.
inline int find_first(const byte *s, int from, int to, const ByteSet &set)
{
    const int probed = from + kProbe < to ? from + kProbe : to;
    const int i = scalar::find_first(s, from, probed, set);
    if (i < probed || i == to)
        return i;
    return TAGWEFT_SCAN(i, to, find_first, s, i, to, set);
}

// The index of the last byte in [from, to) that is a member of `set`, or
// from - 1 when there is none.
inline int find_last(const byte *s, int from, int to, const ByteSet &set)
{
    const int probed = to - kProbe > from ? to - kProbe : from;
    const int i = scalar::find_last(s, probed, to, set);
    if (i >= probed || probed == from)
        return i;
    return TAGWEFT_SCAN(from, probed, find_last, s, from, probed, set);
}

// The index of the first byte in [from, to) equal to `value`, or `to`.
inline int find_first_byte(const byte *s, int from, int to, byte value)
{
    const OneByte set{value};
    const int probed = from + kProbe < to ? from + kProbe : to;
    const int i = scalar::find_first(s, from, probed, set);
    if (i < probed || i == to)
        return i;
    return TAGWEFT_SCAN(i, to, find_first_byte, s, i, to, set);
}

// The index of the last byte in [from, to) equal to `value`, or from - 1.
inline int find_last_byte(const byte *s, int from, int to, byte value)
{
    const OneByte set{value};
    const int probed = to - kProbe > from ? to - kProbe : from;
    const int i = scalar::find_last(s, probed, to, set);
    if (i >= probed || probed == from)
        return i;
    return TAGWEFT_SCAN(from, probed, find_last_byte, s, from, probed, set);
}

// The number of bytes in [from, to) that are members of `set`.
inline int count_in(const byte *s, int from, int to, const ByteSet &set)
{
    return TAGWEFT_SCAN(from, to, count_in, s, from, to, set);
}

// The number of members of `set` in [from, to), with the number of members
// of `other` in `other_count`: both counts in one pass.
inline int count_two(const byte *s, int from, int to, const ByteSet &set, const ByteSet &other, int &other_count)
{
    return TAGWEFT_SCAN(from, to, count_two, s, from, to, set, other, other_count);
}

// The number of bytes in [from, to) equal to `value`.
inline int count_byte(const byte *s, int from, int to, byte value)
{
    return TAGWEFT_SCAN(from, to, count_byte, s, from, to, OneByte{value});
}

// The index of the n-th member of `set` in [from, to), counted from 1, or
// `to` when there are fewer (or n is below 1).
inline int find_nth(const byte *s, int from, int to, const ByteSet &set, int n)
{
    return TAGWEFT_SCAN(from, to, find_nth, s, from, to, set, n);
}

// The index of the n-th byte in [from, to) equal to `value`, counted from 1,
// or `to` when there are fewer (or n is below 1).
inline int find_nth_byte(const byte *s, int from, int to, byte value, int n)
{
    return TAGWEFT_SCAN(from, to, find_nth_byte, s, from, to, OneByte{value}, n);
}

// Removes the members of `set` from [from, to), the other bytes moving
// forward in their order; returns the end of the bytes kept. The bytes from
// there to `to` are left undefined. Nothing before the first member is
// written, so a range without members is only read.
inline int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    return TAGWEFT_SCAN(from, to, remove_members, s, from, to, set);
}

// Overwrites with `value` every byte in [from, to) that is not a member of
// `keep`. Bytes that already hold `value` are not written, so a range that
// needs no change is only read. Scans are fastest when `keep` holds `value`
// itself.
inline void replace_members(byte *s, int from, int to, const ByteSet &keep, byte value)
{
    TAGWEFT_SCAN(from, to, replace_members, s, from, to, keep, value);
}

// Scanning back from to - 1, each member of `closes` is one more close
// pending and each member of `opens` cancels one while any is pending: the
// index of the first open met with none pending, or from - 1.
inline int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
    return TAGWEFT_SCAN(from, to, find_last_unmatched, s, from, to, opens, closes);
}

// Scanning forward, each of the pairs' depths rises at its opens and falls at
// its closes; every depth must be 0 or 1 on entry. The index of the first
// byte that would take a depth outside 0..1, or of the first member b of the
// pairs below 32 with bit b of `barred` set, or `to`; with the depths updated
// to their values just before it.
inline int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &pairs, std::uint32_t barred,
                                  int (&depth)[DepthPairs::kCount])
{
    return TAGWEFT_SCAN(from, to, find_first_depth_break, s, from, to, pairs, barred, depth);
}

// Scanning forward, the depth rises at each `open` and falls at each
// `close`: the index of the first close met at depth 0, or `to`, with
// `depth` (0 or more on entry) updated to its value just before it.
inline int find_depth_below(const byte *s, int from, int to, byte open, byte close, int &depth)
{
    return TAGWEFT_SCAN(from, to, find_depth_below, s, from, to, open, close, depth);
}

// The highest k in [from, to) with s[k + a] == pa and s[k + b] == pb, or
// from - 1. Reads s[from + min(a, b) .. to - 1 + max(a, b)] at most.
inline int find_last_pair(const byte *s, int from, int to, int a, byte pa, int b, byte pb)
{
    return TAGWEFT_SCAN(from, to, find_last_pair, s, from, to, a, pa, b, pb);
}

// find_last_unmatched on u.opens and u.closes, which also counts the bytes
// equal to u.counted[0] and u.counted[1] that it passes, those after the
// index it returns, in counts[0] and counts[1].
inline int find_last_unmatched_counting(const byte *s, int from, int to, const CountedUnmatched &u, int (&counts)[2])
{
    return TAGWEFT_SCAN(from, to, find_last_unmatched_counting, s, from, to, u, counts);
}

// The number of members of d.plus in [from, to) less the number of members
// of d.minus.
inline int count_difference(const byte *s, int from, int to, const CountDifference &d)
{
    return TAGWEFT_SCAN(from, to, count_difference, s, from, to, d);
}

// The index of the first byte in [from, to) that is a member of `set`, or
// `to`: find_first for the sets that NibbleKeyed holds, which it tests a
// register at a time with less work than a ByteSet's ranges or tables.
inline int find_first_keyed(const byte *s, int from, int to, const NibbleKeyed &set)
{
    const int probed = from + kProbe < to ? from + kProbe : to;
    const int i = scalar::find_first(s, from, probed, set);
    if (i < probed || i == to)
        return i;
    return TAGWEFT_SCAN(i, to, find_first_keyed, s, i, to, set);
}

#undef TAGWEFT_SCAN
#undef TAGWEFT_UNCHECKED_CALL

} // namespace
} // namespace tagweft::scan
