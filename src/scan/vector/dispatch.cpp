// The choice of implementation, made once. The pointer is set by the first
// scan, and by any scan that starts before that one has set it, always to
// the same table: the environment and the processor do not change while the
// library runs. Its only effect is which table answers, and every table
// gives the same results.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "scan/vector/vector.hpp"

namespace tagweft::scan::vector {

namespace {

// The byte-by-byte form with no closes carried in.
int scalar_find_last_unmatched(const byte *s, int from, int to, const ByteSet &opens, const ByteSet &closes)
{
    return scalar::find_last_unmatched(s, from, to, opens, closes);
}

// The implementation TAGWEFT_SCAN names, when the processor can run it;
// otherwise the fastest it can.
const Functions *choose()
{
    const Functions *const best = avx2::supported() ? &avx2::functions : &sse2::functions;
    const char *const wanted = std::getenv("TAGWEFT_SCAN");
    if (wanted == nullptr)
        return best;
    if (std::strcmp(wanted, "scalar") == 0)
        return &scalar_functions;
    if (std::strcmp(wanted, "sse2") == 0)
        return &sse2::functions;
    return best; // "avx2", or a name this library does not know
}

} // namespace

const Functions scalar_functions = {
    "scalar",
    scalar::find_first<ByteSet>,
    scalar::find_last<ByteSet>,
    scalar::count_in<ByteSet>,
    scalar::count_two,
    scalar::find_nth<ByteSet>,
    scalar::find_first_byte,
    scalar::find_last_byte,
    scalar::count_byte,
    scalar::find_nth_byte,
    scalar::remove_members,
    scalar::replace_members,
    scalar_find_last_unmatched,
    scalar::find_first_depth_break,
    scalar::find_depth_below,
    scalar::find_last_pair,
    scalar::find_last_unmatched_counting,
    scalar::count_difference,
    scalar::find_first_keyed,
};

const Functions &chosen()
{
    // Constant-initialised: no guard, and no call into the C++ runtime.
    static std::atomic<const Functions *> table{nullptr};
    const Functions *f = table.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = choose();
        table.store(f, std::memory_order_release);
    }
    return *f;
}

} // namespace tagweft::scan::vector
