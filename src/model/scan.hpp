// The scanning layer: the byte-set searches and counts that the exports are
// built from. Every range is given as 0-based [from, to) and must lie within
// the caller's text; nothing outside it is read.
#pragma once

#include "markers.hpp"

namespace tagweft::model {

// The index of the first byte in [from, to) that is a member of `set`, or
// `to` when there is none.
inline int find_first(const byte *s, int from, int to, const ByteSet &set)
{
    int i = from;
    while (i < to && !set.contains(s[i]))
        ++i;
    return i;
}

// The index of the last byte in [from, to) that is a member of `set`, or
// from - 1 when there is none.
inline int find_last(const byte *s, int from, int to, const ByteSet &set)
{
    int i = to - 1;
    while (i >= from && !set.contains(s[i]))
        --i;
    return i;
}

// The index of the first byte in [from, to) equal to `value`, or `to`.
inline int find_first_byte(const byte *s, int from, int to, byte value)
{
    int i = from;
    while (i < to && s[i] != value)
        ++i;
    return i;
}

// The number of bytes in [from, to) that are members of `set`.
inline int count_in(const byte *s, int from, int to, const ByteSet &set)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += set.contains(s[i]);
    return n;
}

// The number of bytes in [from, to) equal to `value`.
inline int count_byte(const byte *s, int from, int to, byte value)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += s[i] == value;
    return n;
}

} // namespace tagweft::model
