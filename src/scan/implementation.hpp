// SPDX-License-Identifier: MIT
// The implementations of the scanning primitives, each a table of functions,
// and the one the library uses. Every function of a table returns what the
// byte-by-byte primitive of the same name in scan.hpp returns, reads only
// the bytes in its range [from, to) (measure: see vector/length.hpp) and
// writes only within it.
//
// implementations() lists every implementation this build has, best first,
// the byte-by-byte one always last: the choice, the tests, the fuzz targets
// and the benchmark all go through it. The choice is made once, at the first
// scan: the first implementation in the list that the processor can run,
// unless the environment variable TAGWEFT_SCAN names another one that it
// can ("scalar", "sse2", "avx2", "neon"). Every call that chooses makes the
// same choice, so the choice needs no lock and no call can see it change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "scan/shapes.hpp"

namespace tagweft::scan {

struct Implementation {
    const char *name;
    int width; // the bytes a register holds; 1 for the byte-by-byte forms
    bool (*supported)();
    std::size_t (*measure)(const byte *s, std::size_t max);
    int (*find_first_table)(const byte *s, int from, int to, Table set);
    int (*find_first_or_end_byte)(const byte *s, int from, int max, OneByte set);
    int (*find_first_or_end_keyed)(const byte *s, int from, int max, Keyed set);
    int (*find_first_or_end_table)(const byte *s, int from, int max, Table set);
    int (*find_first_or_end_high)(const byte *s, int from, int max, HighBytes set);
    int (*find_last_byte)(const byte *s, int from, int to, OneByte set);
    int (*find_last_keyed)(const byte *s, int from, int to, Keyed set);
    int (*find_last_table)(const byte *s, int from, int to, Table set);
    int (*find_last_pair)(const byte *s, int from, int to, int a, byte pa, int b, byte pb);
    int (*find_last_to_end_keyed)(const byte *s, int max, Keyed set, int &length);
    int (*find_last_to_end_table)(const byte *s, int max, Table set, int &length);
    int (*find_first_folded_or_end)(const byte *s, int from, int max, FoldedKeyed set);
    int (*find_last_folded_to_end)(const byte *s, int max, FoldedKeyed set, int &length);
    int (*count_byte_to_end)(const byte *s, int max, OneByte value, int &length);
    int (*count_two)(const byte *s, int from, int to, OneByte value, OneByte other, int &other_count);
    int (*count_difference_to_end)(const byte *s, int from, int max, const CountDifference &d, int &end, int &last);
    int (*find_nth_or_end)(const byte *s, int max, OneByte value, int &n);
    int (*replace_members_to_end)(byte *s, int max, Table keep, byte value);
    int (*remove_members_to_end)(byte *s, int max, Keyed set, byte pad, int &length);
    int (*find_last_unmatched_counting)(const byte *s, int from, int to, const CountedUnmatched &u,
                                        int (&counts)[2]);
    int (*find_first_depth_break_or_end)(const byte *s, int from, int max, const DepthPairs &pairs,
                                         std::uint32_t barred, int (&depth)[DepthPairs::kCount]);
    int (*find_depth_below_or_end)(const byte *s, int from, int max, const BracePair &pair, int &depth);
    int (*find_last_pair_to_end)(const byte *s, int max, OneByte first, OneByte second, int &length);
    int (*find_last_places)(const byte *s, int from, int to, const Places &p, std::uint32_t &others);
    int (*find_first_role_or_end)(const byte *s, int max, const CountedUnmatched &u, int (&counts)[2]);
};

// Every implementation of this build, best first; the byte-by-byte one is
// the last.
struct ImplementationList {
    const Implementation *const *items;
    int count;
    const Implementation *const *begin() const { return items; }
    const Implementation *const *end() const { return items + count; }
};
ImplementationList implementations();

// The implementation in use: chosen on the first call, then read with one
// load, inline at every call site (a call of its own would cost more than a
// tiny text's whole scan).
namespace detail {
extern std::atomic<const Implementation *> chosen_implementation;
const Implementation &choose_once();
} // namespace detail
inline const Implementation &chosen()
{
    if (const Implementation *f = detail::chosen_implementation.load(std::memory_order_acquire))
        return *f;
    return detail::choose_once();
}

// The byte-by-byte implementation.
extern const Implementation scalar_implementation;

} // namespace tagweft::scan
