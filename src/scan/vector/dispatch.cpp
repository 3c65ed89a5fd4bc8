// Each vector scan runs on AVX2 where the processor has it, on SSE2
// otherwise. The processor's features are read from what the compiler's
// runtime found when the library was loaded; nothing is kept here.
#include "scan/vector/vector.hpp"

namespace tagweft::scan::vector {

#define TAGWEFT_DISPATCH(call) return avx2::supported() ? avx2::call : sse2::call

int find_first(const byte *s, int from, int to, const ByteSet &set) { TAGWEFT_DISPATCH(find_first(s, from, to, set)); }
int find_last(const byte *s, int from, int to, const ByteSet &set) { TAGWEFT_DISPATCH(find_last(s, from, to, set)); }
int count_in(const byte *s, int from, int to, const ByteSet &set) { TAGWEFT_DISPATCH(count_in(s, from, to, set)); }
int find_nth(const byte *s, int from, int to, const ByteSet &set, int n)
{
    TAGWEFT_DISPATCH(find_nth(s, from, to, set, n));
}
int remove_members(byte *s, int from, int to, const ByteSet &set)
{
    TAGWEFT_DISPATCH(remove_members(s, from, to, set));
}
void replace_members(byte *s, int from, int to, const ByteSet &set, byte value)
{
    TAGWEFT_DISPATCH(replace_members(s, from, to, set, value));
}
int find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
    TAGWEFT_DISPATCH(find_last_unmatched(s, from, to, opens, closes));
}
int find_first_depth_break(const byte *s, int from, int to, const DepthPairs &pairs,
                           int (&depth)[DepthPairs::kCount])
{
    TAGWEFT_DISPATCH(find_first_depth_break(s, from, to, pairs, depth));
}

#undef TAGWEFT_DISPATCH

} // namespace tagweft::scan::vector
