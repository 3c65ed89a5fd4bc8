// SPDX-License-Identifier: MIT
// The scans on SSE2, which every x86 processor the library runs on has.
#include "scan/vector/sse2.hpp"
#include "scan/vector/table.hpp"

namespace tagweft::scan::vector {

namespace {
// Every x86-64 processor has SSE2; a 32-bit one is asked.
bool supported()
{
#if defined(__x86_64__)
    return true;
#else
    return __builtin_cpu_supports("sse2");
#endif
}
} // namespace

extern const Implementation sse2_implementation = implementation_of<Sse2>("sse2", supported);

} // namespace tagweft::scan::vector
