// The implementations of the scanning primitives on x86-64, and the one the
// library uses. Each implementation is a table of functions: byte by byte,
// SSE2 (which every x86-64 processor has) and AVX2. Each function returns
// what the byte-by-byte primitive of the same name in scan.hpp returns,
// reads only the bytes in [from, to) and writes only within them.
//
// The table is chosen once, at the first scan: AVX2 where the processor has
// it, SSE2 otherwise, unless the environment variable TAGWEFT_SCAN names an
// implementation ("scalar", "sse2" or "avx2") the processor can run. Every
// call that chooses makes the same choice, so the choice needs no lock and
// no call can see it change.
#pragma once

#include "model/markers.hpp"
#include "scan/scalar.hpp"

namespace tagweft::scan::vector {

struct Functions {
    const char *name;
    int (*find_first)(const byte *s, int from, int to, const ByteSet &set);
    int (*find_last)(const byte *s, int from, int to, const ByteSet &set);
    int (*count_in)(const byte *s, int from, int to, const ByteSet &set);
    int (*count_two)(const byte *s, int from, int to, const ByteSet &set, const ByteSet &other, int &other_count);
    int (*find_nth)(const byte *s, int from, int to, const ByteSet &set, int n);
    int (*find_first_byte)(const byte *s, int from, int to, const OneByte &value);
    int (*find_last_byte)(const byte *s, int from, int to, const OneByte &value);
    int (*count_byte)(const byte *s, int from, int to, const OneByte &value);
    int (*find_nth_byte)(const byte *s, int from, int to, const OneByte &value, int n);
    int (*remove_members)(byte *s, int from, int to, const ByteSet &set);
    void (*replace_members)(byte *s, int from, int to, const ByteSet &keep, byte value);
    int (*find_last_unmatched)(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes);
    int (*find_first_depth_break)(const byte *s, int from, int to, const DepthPairs &pairs, std::uint32_t barred,
                                  int (&depth)[DepthPairs::kCount]);
    int (*find_depth_below)(const byte *s, int from, int to, byte open, byte close, int &depth);
    int (*find_last_pair)(const byte *s, int from, int to, int a, byte pa, int b, byte pb);
    int (*find_last_unmatched_counting)(const byte *s, int from, int to, const CountedUnmatched &u,
                                        int (&counts)[2]);
    int (*count_difference)(const byte *s, int from, int to, const CountDifference &d);
    int (*find_first_keyed)(const byte *s, int from, int to, const NibbleKeyed &set);
};

// The implementation in use.
const Functions &chosen();

// Each implementation; the tests call them directly to check each.
extern const Functions scalar_functions;
namespace sse2 {
extern const Functions functions;
}
namespace avx2 {
extern const Functions functions;
bool supported();
} // namespace avx2

} // namespace tagweft::scan::vector
