// SPDX-License-Identifier: MIT
// Reference kernels: the fastest form of each family of scans, one pass that
// measures the text and scans it together, to show beside the exports how far
// each is from what one pass over its text costs. They use aligned 32-byte
// loads from the block that holds the text's first byte, the bytes before it
// masked off, and 128 bytes a branch once the loads are aligned to 128 (so
// that no load crosses into a page the text does not reach). The vector
// strlen among them is the yardstick where the C runtime's strlen goes byte
// by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAGWEFT_BENCH_AVX2 1
#endif

namespace tagweft::bench {

// The ten markers: 1 to 7, 28, 29 and 31.
inline bool is_marker(unsigned char c) { return (c >= 1 && c <= 7) || c == 28 || c == 29 || c == 31; }

// Byte by byte, where the processor lacks AVX2.
namespace bytewise {
inline std::size_t strlen(const unsigned char *s) { return std::strlen(reinterpret_cast<const char *>(s)); }
inline std::size_t count_markers(const unsigned char *s)
{
    std::size_t n = 0;
    for (; *s != 0; ++s)
        n += is_marker(*s);
    return n;
}
inline std::size_t find_set(const unsigned char *s)
{
    std::size_t i = 0;
    while (s[i] != 0 && s[i] != 30)
        ++i;
    return i;
}
inline std::size_t find_high(const unsigned char *s)
{
    std::size_t i = 0;
    while (s[i] != 0 && s[i] < 128)
        ++i;
    return i;
}
} // namespace bytewise

#ifdef TAGWEFT_BENCH_AVX2
namespace avx2 {

#define TAGWEFT_AVX2 [[gnu::target("avx2,popcnt")]]

// Each marker at the entry of its low nibble, which the markers all have
// different; `empty` at the entries no marker takes (nibble 0 among them),
// where a byte can match only if it equals `empty`: with 0 there, the table
// finds the terminator too, with 0x80 nothing (a byte with its top bit set
// comes out of the shuffle as 0).
TAGWEFT_AVX2 inline __m256i marker_table(char empty)
{
    const char e = empty;
    return _mm256_setr_epi8(e, 1, 2, 3, 4, 5, 6, 7, e, e, e, e, 28, 29, e, 31, //
                            e, 1, 2, 3, 4, 5, 6, 7, e, e, e, e, 28, 29, e, 31);
}

TAGWEFT_AVX2 inline __m256i zeros(__m256i v) { return _mm256_cmpeq_epi8(v, _mm256_setzero_si256()); }

// The bytes each search stops at, as 0xff in a register: the terminator;
// a byte of a set given by its low nibbles' table, here byte 30, which no
// input holds (FindNextMarker is asked for it), or the terminator; a byte
// above 127 or the terminator.
struct Terminator {
    TAGWEFT_AVX2 static __m256i stops(__m256i v) { return zeros(v); }
};
struct SetOrTerminator {
    TAGWEFT_AVX2 static __m256i stops(__m256i v)
    {
        const char e = '\x80';
        const __m256i table = _mm256_setr_epi8(0, e, e, e, e, e, e, e, e, e, e, e, e, e, 30, e, //
                                               0, e, e, e, e, e, e, e, e, e, e, e, e, e, 30, e);
        return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
    }
};
struct HighOrTerminator {
    TAGWEFT_AVX2 static __m256i stops(__m256i v) { return _mm256_or_si256(v, zeros(v)); }
};

TAGWEFT_AVX2 inline std::uint32_t mask(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

// The index of the first byte at which `Stop` stops.
template <class Stop>
TAGWEFT_AVX2 std::size_t find_first(const unsigned char *s)
{
    const auto address = reinterpret_cast<std::uintptr_t>(s);
    const auto *p = reinterpret_cast<const __m256i *>(address & ~std::uintptr_t{31});
    auto at = [s](const __m256i *block, std::uint32_t m) {
        return static_cast<std::size_t>(reinterpret_cast<const unsigned char *>(block) - s) +
               static_cast<std::size_t>(__builtin_ctz(m));
    };
    if (const std::uint32_t m = mask(Stop::stops(_mm256_load_si256(p))) >> (address & 31); m != 0)
        return static_cast<std::size_t>(__builtin_ctz(m));
    for (++p; reinterpret_cast<std::uintptr_t>(p) % 128 != 0; ++p)
        if (const std::uint32_t m = mask(Stop::stops(_mm256_load_si256(p))); m != 0)
            return at(p, m);
    for (;; p += 4) {
        const __m256i a = _mm256_load_si256(p), b = _mm256_load_si256(p + 1), c = _mm256_load_si256(p + 2),
                      d = _mm256_load_si256(p + 3);
        // One test for the four: for the terminator alone, of their least
        // byte; else of their stops together.
        const __m256i any = std::is_same_v<Stop, Terminator>
                                ? zeros(_mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(c, d)))
                                : _mm256_or_si256(_mm256_or_si256(Stop::stops(a), Stop::stops(b)),
                                                  _mm256_or_si256(Stop::stops(c), Stop::stops(d)));
        if (mask(any) == 0)
            continue;
        int i = 0;
        for (const __m256i v : {a, b, c, d}) {
            if (const std::uint32_t m = mask(Stop::stops(v)); m != 0)
                return at(p + i, m);
            ++i;
        }
    }
}

TAGWEFT_AVX2 inline __m256i markers(__m256i v)
{
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(marker_table('\x80'), v), v);
}

// The markers in one register before its first terminator, if any; whether
// it has one.
TAGWEFT_AVX2 inline bool count_block(__m256i v, std::uint32_t shift, std::size_t &count)
{
    std::uint32_t found = mask(markers(v)) >> shift;
    const std::uint32_t ends = mask(zeros(v)) >> shift;
    if (ends != 0)
        found &= (ends & (0u - ends)) - 1;
    count += static_cast<std::size_t>(_mm_popcnt_u32(found));
    return ends != 0;
}

// The sum of a register's bytes.
TAGWEFT_AVX2 inline std::size_t sum(__m256i counts)
{
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si32(half)) + static_cast<std::size_t>(_mm_extract_epi16(half, 4));
}

// Four registers a branch: each byte of `counts` counts the markers at its
// place, taking 0xff (-1) off for each, and goes into the total before it
// can reach 256.
TAGWEFT_AVX2 inline std::size_t count_markers(const unsigned char *s)
{
    const auto address = reinterpret_cast<std::uintptr_t>(s);
    const auto *p = reinterpret_cast<const __m256i *>(address & ~std::uintptr_t{31});
    std::size_t count = 0;
    if (count_block(_mm256_load_si256(p), address & 31, count))
        return count;
    for (++p; reinterpret_cast<std::uintptr_t>(p) % 128 != 0; ++p)
        if (count_block(_mm256_load_si256(p), 0, count))
            return count;
    for (;;) {
        __m256i counts = _mm256_setzero_si256();
        for (int round = 0; round < 63; ++round, p += 4) {
            const __m256i a = _mm256_load_si256(p), b = _mm256_load_si256(p + 1), c = _mm256_load_si256(p + 2),
                          d = _mm256_load_si256(p + 3);
            const __m256i least = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(c, d));
            if (mask(zeros(least)) != 0) {
                count += sum(counts);
                for (const __m256i v : {a, b, c, d})
                    if (count_block(v, 0, count))
                        return count;
            }
            counts = _mm256_sub_epi8(counts, _mm256_add_epi8(_mm256_add_epi8(markers(a), markers(b)),
                                                             _mm256_add_epi8(markers(c), markers(d))));
        }
        count += sum(counts);
    }
}

#undef TAGWEFT_AVX2

} // namespace avx2
#endif

// The kernels of this processor: AVX2 where it has it, else byte by byte.
struct References {
    const char *name;
    std::size_t (*strlen)(const unsigned char *);
    std::size_t (*count_markers)(const unsigned char *);
    std::size_t (*find_set)(const unsigned char *);
    std::size_t (*find_high)(const unsigned char *);
};

inline const References &references()
{
    static const References chosen = [] {
#ifdef TAGWEFT_BENCH_AVX2
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
            return References{"AVX2", avx2::find_first<avx2::Terminator>, avx2::count_markers,
                              avx2::find_first<avx2::SetOrTerminator>, avx2::find_first<avx2::HighOrTerminator>};
#endif
        return References{"byte by byte", bytewise::strlen, bytewise::count_markers, bytewise::find_set,
                          bytewise::find_high};
    }();
    return chosen;
}

} // namespace tagweft::bench
