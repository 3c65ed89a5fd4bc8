// The vector scans on SSE2, which every x86-64 processor has.
#include "scan/vector/kernels.hpp"
#include "scan/vector/vector.hpp"

namespace tagweft::scan::vector::sse2 {

using V = kernel::Sse2;

TAGWEFT_VECTOR_FUNCTIONS(V, "sse2")

} // namespace tagweft::scan::vector::sse2
