// The scanning layer: the byte-set searches, counts and rewrites that the
// exports are built from. Every range is given as 0-based [from, to) and
// must lie within the caller's text; nothing outside it is read or written.
//
// Each primitive has a byte-by-byte form (scalar.hpp) and, on x86-64
// builds with TAGWEFT_VECTOR, a vector form that tests 16 or 32 bytes at a
// time; the vector form is used for ranges long enough to repay it and for
// sets it can test (ByteSet::ranges()).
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
inline bool use_vector(int from, int to, const ByteSet &set) { return to - from >= kVectorFrom && set.ranges().count > 0; }
#define TAGWEFT_SCAN(from, to, set, call) \
    (use_vector(from, to, set) ? vector::call : scalar::call)
#else
#define TAGWEFT_SCAN(from, to, set, call) (scalar::call)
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
    return TAGWEFT_SCAN(i, to, set, find_first(s, i, to, set));
}

// The index of the last byte in [from, to) that is a member of `set`, or
// from - 1 when there is none.
inline int find_last(const byte *s, int from, int to, const ByteSet &set)
{
    const int probed = to - kProbe > from ? to - kProbe : from;
    const int i = scalar::find_last(s, probed, to, set);
    if (i >= probed || probed == from)
        return i;
    return TAGWEFT_SCAN(from, probed, set, find_last(s, from, probed, set));
}

// The index of the first byte in [from, to) equal to `value`, or `to`.
inline int find_first_byte(const byte *s, int from, int to, byte value)
{
    return find_first(s, from, to, ByteSet::of(value));
}

// The number of bytes in [from, to) that are members of `set`.
inline int count_in(const byte *s, int from, int to, const ByteSet &set)
{
    return TAGWEFT_SCAN(from, to, set, count_in(s, from, to, set));
}

// The number of bytes in [from, to) equal to `value`.
inline int count_byte(const byte *s, int from, int to, byte value)
{
    return count_in(s, from, to, ByteSet::of(value));
}

// The index of the n-th member of `set` in [from, to), counted from 1, or
// `to` when there are fewer (or n is below 1).
inline int find_nth(const byte *s, int from, int to, const ByteSet &set, int n)
{
    return TAGWEFT_SCAN(from, to, set, find_nth(s, from, to, set, n));
}

// Removes the members of `set` from [from, to), the other bytes moving
// forward in their order; returns the end of the bytes kept. The bytes from
// there to `to` are left undefined.
inline int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    return TAGWEFT_SCAN(from, to, set, remove_members(s, from, to, set));
}

// Overwrites every member of `set` in [from, to) with `value`.
inline void replace_members(byte *s, int from, int to, const ByteSet &set, byte value)
{
    TAGWEFT_SCAN(from, to, set, replace_members(s, from, to, set, value));
}

// Scanning back from to - 1, each member of `closes` is one more close
// pending and each member of `opens` cancels one while any is pending: the
// index of the first open met with none pending, or from - 1.
inline int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
#if defined(TAGWEFT_VECTOR)
    if (to - from >= kVectorFrom && opens.ranges().count > 0 && closes.ranges().count > 0)
        return vector::find_last_unmatched(s, from, to, opens, closes);
#endif
    return scalar::find_last_unmatched(s, from, to, opens, closes);
}

// Scanning forward, each of the pairs' depths rises at its opens and falls at
// its closes; every depth must be 0 or 1 on entry. The index of the first
// byte that would take a depth outside 0..1, or `to`, with the depths updated
// to their values just before it.
inline int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &pairs,
                                  int (&depth)[DepthPairs::kCount])
{
#if defined(TAGWEFT_VECTOR)
    if (to - from >= kVectorFrom && pairs.all.ranges().count > 0)
        return vector::find_first_depth_break(s, from, to, pairs, depth);
#endif
    return scalar::find_first_depth_break(s, from, to, pairs, depth);
}

#undef TAGWEFT_SCAN

} // namespace
} // namespace tagweft::scan
