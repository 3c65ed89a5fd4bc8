// The scanning primitives byte by byte: the portable form of every scan in
// scan.hpp, and the form the vector kernels fall back on for the bytes that
// do not fill a register. The functions have internal linkage, so that each
// compilation, the vector ones with their own instruction sets among them,
// has a copy of its own.
#pragma once

#include "model/markers.hpp"

// The scans are written in the model's terms: its bytes, sets and pairs.
namespace tagweft::scan {
using namespace tagweft::model;
}

namespace tagweft::scan::scalar {
namespace {

inline int find_first(const byte *s, int from, int to, const ByteSet &set)
{
    while (from < to && !set.contains(s[from]))
        ++from;
    return from;
}

inline int find_last(const byte *s, int from, int to, const ByteSet &set)
{
    while (to > from && !set.contains(s[to - 1]))
        --to;
    return to - 1;
}

inline int count_in(const byte *s, int from, int to, const ByteSet &set)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += set.contains(s[i]);
    return n;
}

inline int find_nth(const byte *s, int from, int to, const ByteSet &set, int n)
{
    if (n < 1)
        return to;
    for (int i = from; i < to; ++i)
        if (set.contains(s[i]) && --n == 0)
            return i;
    return to;
}

// Writes the non-members of [from, to) from `out` on (out <= from) and
// returns the end of what it wrote.
inline int remove_members(byte *s, int from, int to, const ByteSet &set, int out)
{
    for (int i = from; i < to; ++i) {
        s[out] = s[i];
        out += !set.contains(s[i]);
    }
    return out;
}

inline int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    return remove_members(s, from, to, set, from);
}

inline void replace_members(byte *s, int from, int to, const ByteSet &set, byte value)
{
    for (int i = from; i < to; ++i)
        if (set.contains(s[i]))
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

inline int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &p,
                                  int (&depth)[DepthPairs::kCount])
{
    for (int i = from; i < to; ++i) {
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

} // namespace
} // namespace tagweft::scan::scalar
