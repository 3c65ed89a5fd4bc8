// SPDX-License-Identifier: MIT
// The validators' short path: a text that ends within the aligned 32-byte
// register that holds its first byte is searched in masks of that register,
// one bit a byte for each scan's set, found by range tests made for each
// routine at compile time. No byte-by-byte loop and no call of a scan: on
// a text of a few bytes those cost more than the bytes.
#pragma once

#include "scan/bytewise.hpp"

// The short path takes SSE2's operations on x86 and NEON's on aarch64, from
// the scanning layer's files of operations; elsewhere (the WebAssembly
// modules, builds byte by byte or with a memory checker) the validators take
// the long path alone. A 32-bit x86 processor may lack SSE2: there this
// file is compiled for SSE2 by GCC's target pragma from its first include
// to the short path's end, so that the phases and the headers' inline code
// are inlined into the short path (GCC inlines no function compiled for
// other instructions), and the short path is taken only where a vector
// implementation was chosen, which the processor then has. The export's own
// code after it is compiled as the rest of the library. What is compiled
// for SSE2 and shared with other files is trivial inline code (accessors, a
// set's bit test, the read of the chosen implementation), as in the
// scanning layer's vector files; the range tests are internal. GCC warns of
// the operations' lambdas, which return registers, where SSE2 is not the
// whole file's target: they are inlined where they are used. clang, which
// no 32-bit build here uses, takes the long path there.
#if !defined(TAGWEFT_MEASURE_BYTEWISE) &&                                                                     \
    (defined(TAGWEFT_VECTOR_NEON) ||                                                                           \
     (defined(TAGWEFT_VECTOR_X86) && (defined(__SSE2__) || (defined(__GNUC__) && !defined(__clang__)))))
#define TAGWEFT_SHORT_TEXTS
#if defined(TAGWEFT_VECTOR_X86) && !defined(__SSE2__)
#define TAGWEFT_SHORT_TEXTS_FOR_SSE2
#pragma GCC push_options
#pragma GCC target("sse2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#endif

#include <bit>
#include <cstdint>

#include "scan/scan.hpp"
#include "validate/phases.hpp"
#include "validate/selection.hpp"

#if defined(TAGWEFT_SHORT_TEXTS)
#if defined(TAGWEFT_VECTOR_X86)
#include "scan/vector/sse2.hpp"
#else
#include "scan/vector/neon.hpp"
#endif
#endif

namespace tagweft::selection {

#if defined(TAGWEFT_SHORT_TEXTS)
// Internal to each validator's file, as the short path's range tests are
// compiled for SSE2 where the rest of 32-bit code is not.
namespace short_text {
namespace {

#if defined(TAGWEFT_VECTOR_X86)
using V = scan::vector::Sse2;
#else
using V = scan::vector::Neon;
#endif
static_assert(V::kWidth == 16, "the register of 32 bytes is taken as two of 16");
using reg = V::reg;

// The lanes of `lanes` registers whose byte is in the set, tested range by
// range in as few operations as each range takes: one value by equality, a
// range from 0 or 1 by its top alone (the terminator's lane may then match,
// and no search reads that bit), any other range by b - lo, taken modulo
// 256, at most its span.
template <model::ByteRanges r, int lanes>
std::uint32_t in_ranges(const reg (&v)[2])
{
    static_assert(r.count > 0, "every set the validators search has ranges, or its complement has");
    std::uint32_t found = 0;
    for (int h = 0; h < lanes; ++h) {
        reg m = V::zero();
        for (int k = 0; k < r.count; ++k) {
            const reg lo = V::set1(r.lo[k]);
            const reg span = V::set1(r.span[k]);
            const reg top = V::set1(r.lo[k] + r.span[k]);
            reg in;
            if (r.span[k] == 0)
                in = V::eq(v[h], lo);
            else if (r.lo[k] <= 1)
                in = V::eq(V::min_u8(v[h], top), v[h]);
            else {
                const reg t = V::sub(v[h], lo);
                in = V::eq(V::min_u8(t, span), t);
            }
            m = V::bit_or(m, in);
        }
        found |= V::bits(m) << (16 * h);
    }
    return r.complement ? ~found : found;
}

} // namespace
} // namespace short_text

// The searches of the phases over a text that ends within the aligned
// register of 32 bytes that holds its first byte, in `lanes` 16-byte
// registers from that one on: one bit a byte of each scan's set, lowest for
// the text's first byte. Each search's set is known where the phases call
// it, so only the sets searched are tested. Every search begins at or
// before the terminator and stops there: bits past it decide nothing.
template <const Routine &R, int lanes>
class ShortSearch {
public:
    // The start scan's set, which every call searches (first as the bytes
    // before the start are measured), is tested once, here.
    ShortSearch(const short_text::reg (&v)[2], int offset, std::uint32_t ends)
        : v_(v), offset_(offset), ends_(ends),
          start_(short_text::in_ranges<R.start_scan.acts_on().ranges(), lanes>(v) >> offset)
    {
    }

    int first_or_end(Searched which, int from) const
    {
        return std::countr_zero((members(which) | ends_) >> from) + from;
    }
    int last_before(Searched which, int to) const
    {
        const std::uint32_t m = members(which) & below(to);
        return m == 0 ? -1 : 31 - std::countl_zero(m);
    }
    int last_in(Searched which, int from, int to) const
    {
        const std::uint32_t m = members(which) & below(to) & ~below(from);
        return m == 0 ? from - 1 : 31 - std::countl_zero(m);
    }
    int measured_last(Searched which, int count, int &last) const
    {
        const int n = std::countr_zero(ends_);
        const int length = count < 0 ? 0 : count < n ? count : n;
        last = last_before(which, length);
        return length;
    }
    int first(Searched which, int from, int to) const
    {
        const std::uint32_t m = members(which) & below(to) & ~below(from);
        return m == 0 ? to : std::countr_zero(m);
    }

private:
    // The bits of the bytes before index i; i is at most the text's length,
    // below 32.
    static std::uint32_t below(int i) { return (std::uint32_t{1} << i) - 1; }

    std::uint32_t members(Searched which) const
    {
        using short_text::in_ranges;
        std::uint32_t m = 0;
        switch (which) {
        case Searched::leading_space_skip:
            m = in_ranges<R.leading_space_skip.acts_on().ranges(), lanes>(v_);
            break;
        case Searched::start_scan:
            return start_;
        case Searched::look_back:
            m = in_ranges<R.look_back.acts_on().ranges(), lanes>(v_);
            break;
        case Searched::end_scan:
            m = in_ranges<R.end_scan.acts_on().ranges(), lanes>(v_);
            break;
        case Searched::end_scan_in_bitmap:
            if constexpr (R.end_scan_in_bitmap.has_value())
                m = in_ranges<R.end_scan_in_bitmap->acts_on().ranges(), lanes>(v_);
            break;
        case Searched::widened_range_check:
            if constexpr (R.widened_range_check.has_value())
                m = in_ranges<R.widened_range_check->acts_on().ranges(), lanes>(v_);
            break;
        }
        return m >> offset_;
    }

    const short_text::reg (&v_)[2];
    int offset_;
    std::uint32_t ends_;
    std::uint32_t start_;
};

// The call on a text of two bytes or more, from the masks when it ends
// within its first register. The register lies in the 128-byte aligned
// block of the text's first byte, which the header lets us read. Kept out
// of the export, whose call of the long path then saves no registers for
// the masks.
template <const Routine &R>
[[gnu::noinline]] std::int16_t validate_short_text(const unsigned char *strng, const unsigned char *SelText, std::int16_t *start,
                        std::int16_t *end)
{
    constexpr int kWidth = 32;
    const int offset = static_cast<int>(reinterpret_cast<std::uintptr_t>(strng) % kWidth);
    const unsigned char *block = strng - offset;
    using short_text::V;
    const short_text::reg v[2] = {V::load_aligned(block), V::load_aligned(block + 16)};
    const std::uint32_t ends = (V::bits(V::eq(v[0], V::zero())) | V::bits(V::eq(v[1], V::zero())) << 16) >> offset;
    if (ends == 0)
        return validate_text(R, strng, SelText, start, end);
    // The text's bytes among the first `count` from `from`, from its length.
    const int n = std::countr_zero(ends);
    const auto measure = [n](int from, int count) { return count < 0 ? 0 : count < n - from ? count : n - from; };
    // The terminator is no member of any set: the text's bytes alone need
    // testing, in one register when they end within it.
    if (offset + n <= 16)
        return phases::run(R, ShortSearch<R, 1>(v, offset, ends), measure, strng, SelText, start, end);
    return phases::run(R, ShortSearch<R, 2>(v, offset, ends), measure, strng, SelText, start, end);
}
#endif
#if defined(TAGWEFT_SHORT_TEXTS_FOR_SSE2)
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

// Every validator export: its routine run on the caller's arguments.
template <const Routine &R>
std::int16_t validate(const unsigned char *strng, const unsigned char *SelText, std::int16_t *start,
                      std::int16_t *end)
{
    // An empty text: the start is taken onto its terminator, where every
    // routine refuses alike, before any call or scan.
    if (strng[0] == model::kTerminator) {
        *start = 0;
        *end = 1;
        return static_cast<std::int16_t>(kAtTerminator);
    }
#if defined(TAGWEFT_SHORT_TEXTS)
    // A text of one byte costs the byte-by-byte searches less than the
    // masks; from two bytes on, the masks cost less.
    // Where the scans are forced byte by byte, so are the validators.
    if (strng[1] != model::kTerminator && &scan::chosen() != &scan::scalar_implementation)
        return validate_short_text<R>(strng, SelText, start, end);
#endif
    return validate_text(R, strng, SelText, start, end);
}

} // namespace tagweft::selection
