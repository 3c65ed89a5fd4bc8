// The few C runtime functions the library calls, for the WebAssembly build,
// which links no C runtime. Built only there. no_builtin keeps the compiler
// from turning these loops back into calls to themselves.
#include <cstddef>
#include <cstdint>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#define TAGWEFT_RUNTIME __attribute__((no_builtin))

namespace {

// A stride is four blocks, read together and aligned to its own size.
#ifdef __wasm_simd128__
constexpr std::size_t kBlock = 16;

bool stride_has_nul(const char *aligned)
{
    const v128_t low = wasm_u8x16_min(wasm_v128_load(aligned), wasm_v128_load(aligned + 16));
    const v128_t high = wasm_u8x16_min(wasm_v128_load(aligned + 32), wasm_v128_load(aligned + 48));
    return wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_u8x16_min(low, high), wasm_i8x16_splat(0))) != 0;
}
#else
constexpr std::size_t kBlock = 8;

// A byte of a word is 0 exactly when the classic test sets its high bit.
std::uint64_t nul_bits(const char *aligned)
{
    std::uint64_t v;
    __builtin_memcpy(&v, __builtin_assume_aligned(aligned, kBlock), sizeof v);
    return (v - 0x0101010101010101u) & ~v & 0x8080808080808080u;
}

bool stride_has_nul(const char *aligned)
{
    return (nul_bits(aligned) | nul_bits(aligned + 8) | nul_bits(aligned + 16) | nul_bits(aligned + 24)) != 0;
}
#endif
constexpr std::size_t kStride = 4 * kBlock;

} // namespace

extern "C" {

// The length measures read the text a whole aligned stride (32 bytes, 64 in
// the SIMD128 module) at a time, as the C libraries' vector forms of strnlen
// do: the stride that holds the terminator holds, beside it, only bytes of
// the same aligned stride, which lie in the module's memory (a whole number
// of 64 KiB pages) and are never used. The bytes before the first aligned
// stride, and those of the stride with the NUL, are searched byte by byte.
TAGWEFT_RUNTIME std::size_t strnlen(const char *s, std::size_t limit)
{
    std::size_t n = 0;
    while (n < limit && reinterpret_cast<std::uintptr_t>(s + n) % kStride != 0) {
        if (s[n] == '\0')
            return n;
        ++n;
    }
    while (limit - n >= kStride && !stride_has_nul(s + n))
        n += kStride;
    while (n < limit && s[n] != '\0')
        ++n;
    return n;
}

TAGWEFT_RUNTIME std::size_t strlen(const char *s) { return strnlen(s, SIZE_MAX); }

TAGWEFT_RUNTIME void *memcpy(void *to, const void *from, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(to);
    const auto *s = static_cast<const unsigned char *>(from);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return to;
}

TAGWEFT_RUNTIME void *memmove(void *to, const void *from, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(to);
    const auto *s = static_cast<const unsigned char *>(from);
    if (d < s) {
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        for (std::size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
    return to;
}

TAGWEFT_RUNTIME void *memset(void *to, int value, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(to);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(value);
    return to;
}

TAGWEFT_RUNTIME int memcmp(const void *a, const void *b, std::size_t n)
{
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

} // extern "C"
