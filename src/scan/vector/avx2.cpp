// SPDX-License-Identifier: MIT
// The scans on AVX2, 32 bytes at a time, for the processors that have it.
// This file alone is compiled with -mavx2 and -mpopcnt; its functions run
// only after supported() has said yes. Everything it compiles for AVX2 has
// internal linkage (the kernels, the operations, the byte-by-byte tails),
// so that no function of other files can be taken from here but through its
// table; what it shares with them from the model's headers is only trivial
// inline code (ByteSet::contains and the accessors of a set's forms).
#include "scan/vector/avx2.hpp"
#include "scan/vector/table.hpp"

namespace tagweft::scan::vector {

namespace {
bool supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }
} // namespace

extern const Implementation avx2_implementation = implementation_of<Avx2>("avx2", supported);

} // namespace tagweft::scan::vector
