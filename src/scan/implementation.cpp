// SPDX-License-Identifier: MIT
// The list of implementations and the choice among them, made once. The
// pointer is set by the first scan, and by any scan that starts before that
// one has set it, always to the same table: the environment and the
// processor do not change while the library runs. Its only effect is which
// table answers, and every table gives the same results.
#include "scan/implementation.hpp"

#include <atomic>
#include <cstdlib>

#include "scan/scalar.hpp"

namespace tagweft::scan {

namespace vector {
#if defined(TAGWEFT_VECTOR_X86)
extern const Implementation avx2_implementation;
extern const Implementation sse2_implementation;
#endif
#if defined(TAGWEFT_VECTOR_NEON)
extern const Implementation neon_implementation;
#endif
#if defined(TAGWEFT_VECTOR_SIMD128)
extern const Implementation simd128_implementation;
#endif
} // namespace vector

namespace {

bool always() { return true; }

const Implementation *const kAll[] = {
#if defined(TAGWEFT_VECTOR_X86)
    &vector::avx2_implementation,
    &vector::sse2_implementation,
#endif
#if defined(TAGWEFT_VECTOR_NEON)
    &vector::neon_implementation,
#endif
#if defined(TAGWEFT_VECTOR_SIMD128)
    &vector::simd128_implementation,
#endif
    &scalar_implementation,
};

// Whether the processor runs an implementation. The function has exactly
// the type it is called through; UndefinedBehaviorSanitizer's check of
// calls through function pointers needs a C++ runtime that a C host does
// not link, so it is left out of this call.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
bool runs(const Implementation *i)
{
    return i->supported();
}

bool same_name(const char *a, const char *b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The implementation TAGWEFT_SCAN names, when the processor can run it;
// otherwise the best it can.
const Implementation *choose()
{
#if defined(__wasm__)
    // A WebAssembly module has no environment: its host picks the module.
    const char *const wanted = nullptr;
#else
    const char *const wanted = std::getenv("TAGWEFT_SCAN");
#endif
    if (wanted != nullptr)
        for (const Implementation *i : kAll)
            if (same_name(i->name, wanted) && runs(i))
                return i;
    for (const Implementation *i : kAll)
        if (runs(i))
            return i;
    return &scalar_implementation;
}

} // namespace

const Implementation scalar_implementation = {
    .name = "scalar",
    .width = 1,
    .supported = always,
    .measure = scalar::measure,
    .find_first_table = scalar::find_first<Table>,
    .find_first_or_end_byte = scalar::find_first_or_end<OneByte>,
    .find_first_or_end_keyed = scalar::find_first_or_end<Keyed>,
    .find_first_or_end_table = scalar::find_first_or_end<Table>,
    .find_first_or_end_high = scalar::find_first_or_end<HighBytes>,
    .find_last_byte = scalar::find_last<OneByte>,
    .find_last_keyed = scalar::find_last<Keyed>,
    .find_last_table = scalar::find_last<Table>,
    .find_last_pair = scalar::find_last_pair,
    .find_last_to_end_keyed = scalar::find_last_to_end<Keyed>,
    .find_last_to_end_table = scalar::find_last_to_end<Table>,
    .find_first_folded_or_end = scalar::find_first_or_end<FoldedKeyed>,
    .find_last_folded_to_end = scalar::find_last_to_end<FoldedKeyed>,
    .count_byte_to_end = scalar::count_byte_to_end,
    .count_two = scalar::count_two<OneByte>,
    .count_difference_to_end = scalar::count_difference_to_end,
    .find_nth_or_end = scalar::find_nth_or_end,
    .replace_members_to_end = scalar::replace_members_to_end<Table>,
    .remove_members_to_end = scalar::remove_members_to_end<Keyed>,
    .find_last_unmatched_counting = scalar::find_last_unmatched_counting,
    .find_first_depth_break_or_end = scalar::find_first_depth_break_or_end,
    .find_depth_below_or_end = scalar::find_depth_below_or_end,
    .find_last_pair_to_end = scalar::find_last_pair_to_end,
    .find_last_places = scalar::find_last_places,
    .find_first_role_or_end = scalar::find_first_role_or_end,
};

ImplementationList implementations() { return {kAll, static_cast<int>(sizeof kAll / sizeof kAll[0])}; }

namespace detail {
// Constant-initialised: no guard, and no call into the C++ runtime. Threads
// that race on the first call choose alike and store the same pointer.
std::atomic<const Implementation *> chosen_implementation{nullptr};

const Implementation &choose_once()
{
    const Implementation *f = choose();
    chosen_implementation.store(f, std::memory_order_release);
    return *f;
}
} // namespace detail

} // namespace tagweft::scan
