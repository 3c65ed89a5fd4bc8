// The vector forms of the scanning primitives, for x86-64: SSE2, which every
// such processor has, and AVX2 where the processor has it, chosen at each
// call. Each function returns what the byte-by-byte primitive of the same
// name in scan.hpp returns, reads only the bytes in [from, to) and writes
// only within them. The set must have ranges (ranges().count > 0).
#pragma once

#include "model/markers.hpp"

// The scans are written in the model's terms: its bytes, sets and pairs.
namespace tagweft::scan {
using namespace tagweft::model;
}

namespace tagweft::scan::vector {

int find_first(const byte *s, int from, int to, const ByteSet &set);
int find_last(const byte *s, int from, int to, const ByteSet &set);
int count_in(const byte *s, int from, int to, const ByteSet &set);
int find_nth(const byte *s, int from, int to, const ByteSet &set, int n);
int remove_members(byte *s, int from, int to, const ByteSet &set);
void replace_members(byte *s, int from, int to, const ByteSet &set, byte value);
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes);
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &pairs,
                           int (&depth)[DepthPairs::kCount]);

// The same functions for one instruction set, which the functions above
// choose between; the tests call them directly to check each.
#define TAGWEFT_VECTOR_FUNCTIONS                                                                     \
    int find_first(const byte *s, int from, int to, const ByteSet &set);                             \
    int find_last(const byte *s, int from, int to, const ByteSet &set);                              \
    int count_in(const byte *s, int from, int to, const ByteSet &set);                               \
    int find_nth(const byte *s, int from, int to, const ByteSet &set, int n);                        \
    int remove_members(byte *s, int from, int to, const ByteSet &set);                               \
    void replace_members(byte *s, int from, int to, const ByteSet &set, byte value);                 \
    int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes);  \
    int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &pairs,                   \
                               int (&depth)[DepthPairs::kCount]);

namespace sse2 {
TAGWEFT_VECTOR_FUNCTIONS
}
namespace avx2 {
TAGWEFT_VECTOR_FUNCTIONS
bool supported();
}

#undef TAGWEFT_VECTOR_FUNCTIONS

} // namespace tagweft::scan::vector
