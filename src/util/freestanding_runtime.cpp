// SPDX-License-Identifier: MIT
// The few C runtime functions the library calls (the compilers call them
// too, for copies and fills), for the WebAssembly build, which links no C
// runtime. Built only there. no_builtin keeps the compiler
// from turning these loops back into calls to themselves.
#include <cstddef>
#include <cstdint>

#define TAGWEFT_RUNTIME __attribute__((no_builtin))

extern "C" {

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
