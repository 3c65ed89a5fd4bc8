// SPDX-License-Identifier: MIT
// The scans on WebAssembly's SIMD128, in the module compiled for it; the
// module that runs it is chosen by the host where the engine validates
// SIMD code.
#include "scan/vector/simd128.hpp"
#include "scan/vector/table.hpp"

namespace tagweft::scan::vector {

namespace {
bool always() { return true; }
} // namespace

extern const Implementation simd128_implementation = implementation_of<Simd128>("simd128", always);

} // namespace tagweft::scan::vector
