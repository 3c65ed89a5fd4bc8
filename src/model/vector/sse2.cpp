// The vector scans on SSE2, which every x86-64 processor has.
#include "model/vector/kernels.hpp"
#include "model/vector/vector.hpp"

namespace tagweft::model::vector::sse2 {

using V = kernel::Sse2;

TAGWEFT_VECTOR_DEFINITIONS(V)

} // namespace tagweft::model::vector::sse2
