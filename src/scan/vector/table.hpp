// SPDX-License-Identifier: MIT
// The table of one instruction set's kernels. sse2.cpp, avx2.cpp and
// neon.cpp each include this with their own compiler flags and make their
// table from their operations type.
#pragma once

#include "scan/implementation.hpp"
#include "scan/vector/count.hpp"
#include "scan/vector/enclosing.hpp"
#include "scan/vector/last_member.hpp"
#include "scan/vector/last_pair.hpp"
#include "scan/vector/length.hpp"
#include "scan/vector/nesting_back.hpp"
#include "scan/vector/nesting_forward.hpp"
#include "scan/vector/rewrite.hpp"
#include "scan/vector/search.hpp"
#include "scan/vector/stops.hpp"

namespace tagweft::scan::vector {
namespace {

// Gathers the kernels, each instantiated for the operations type `V`, into one table of function
// pointers, so that callers can reach an instruction set's code without being templates
// themselves. Naming a kernel here is what instantiates it for `V`. The unnamed namespace gives
// each including source file its own copy, which keeps code built with one file's compiler flags
// from being merged with another's. `supported` is only stored here, not called, so building a
// table runs no instruction of its set.
template <Ops V>
constexpr Implementation implementation_of(const char *name, bool (*supported)())
{
    // Designated initializers must keep the order in which `Implementation` declares its fields. A
    // kernel that takes several shapes of set has a field for each: `find_first_or_end` fills
    // four, for `OneByte`, `Keyed`, `Table` and `HighBytes`. `width` is the register size in
    // bytes, 16 for `Sse2`.
    return {
        .name = name,
        .width = V::kWidth,
        .supported = supported,
        .measure = measure<V>,
        .find_first_table = find_first<V, Table>,
        .find_first_or_end_byte = find_first_or_end<V, OneByte>,
        .find_first_or_end_keyed = find_first_or_end<V, Keyed>,
        .find_first_or_end_table = find_first_or_end<V, Table>,
        .find_first_or_end_high = find_first_or_end<V, HighBytes>,
        .find_last_byte = find_last<V, OneByte>,
        .find_last_keyed = find_last<V, Keyed>,
        .find_last_table = find_last<V, Table>,
        .find_last_pair = find_last_pair<V>,
        .find_last_to_end_keyed = find_last_to_end<V, Keyed>,
        .find_last_to_end_table = find_last_to_end<V, Table>,
        .find_first_folded_or_end = find_first_folded_or_end<V>,
        .find_last_folded_to_end = find_last_folded_to_end<V>,
        .count_byte_to_end = count_byte_to_end<V>,
        .count_two = count_two<V>,
        .count_difference_to_end = count_difference_to_end<V>,
        .find_nth_or_end = find_nth_or_end<V>,
        .replace_members_to_end = replace_members_to_end<V>,
        .remove_members_to_end = remove_members_to_end<V>,
        .find_last_unmatched_counting = find_last_unmatched_counting<V>,
        .find_first_depth_break_or_end = find_first_depth_break_or_end<V>,
        .find_depth_below_or_end = find_depth_below_or_end<V>,
        .find_last_pair_to_end = find_last_pair_to_end<V>,
        .find_last_places = find_last_places<V>,
        .find_first_role_or_end = find_first_role_or_end<V>,
    };
}

} // namespace
} // namespace tagweft::scan::vector
