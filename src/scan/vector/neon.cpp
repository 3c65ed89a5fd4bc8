// SPDX-License-Identifier: MIT
// The scans on NEON, which every aarch64 processor has.
#include "scan/vector/neon.hpp"
#include "scan/vector/table.hpp"

namespace tagweft::scan::vector {

namespace {
bool always() { return true; }
} // namespace

extern const Implementation neon_implementation = implementation_of<Neon>("neon", always);

} // namespace tagweft::scan::vector
