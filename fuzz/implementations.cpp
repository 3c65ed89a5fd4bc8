// SPDX-License-Identifier: MIT
// Fuzz target: every scanning implementation this processor runs on the same
// input, each primitive over the same range with the same sets, must give
// the byte-by-byte implementation's results and write the same bytes. The
// input's layout is input.hpp's: the text is the range's text, a and b
// give the range, c a byte value and a count, d picks the sets.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "input.hpp"
#include "scan/scan.hpp"
#include "support/scan_sets.hpp"

using namespace tagweft::fuzz;
namespace m = tagweft::model;
namespace sc = tagweft::scan;
using m::byte;
using m::ByteSet;
using sc::Implementation;

using namespace tagweft::test::scan_sets;

namespace {

const sc::Keyed kKeyed[] = {sc::keyed(m::markers_all), sc::keyed(m::link_family), sc::keyed(m::start_markers_all),
                            sc::keyed(kLinkStops), sc::keyed(kBraces)};
const sc::Table kTables[] = {sc::table(kWordEnds), sc::table(kNotSpace), sc::table(kKept)};
constexpr sc::BracePair kBracePairs[] = {{'{', '}'}, {'(', ')'}};

// What one implementation gives on the input: every result, and the bytes
// the rewrites leave.
struct Outcome {
    std::vector<int> results;
    std::string written;
    bool operator==(const Outcome &) const = default;
};

Outcome run(const Implementation &f, const Input &in, const std::string &text)
{
    const int n = static_cast<int>(text.size());
    const int from = std::clamp<int>(in.a, 0, n), to = std::clamp<int>(in.b, from, n);
    const sc::OneByte value{static_cast<byte>(in.c)};
    const sc::Keyed keyed = kKeyed[static_cast<std::uint16_t>(in.d) % std::size(kKeyed)];
    const sc::Table table = kTables[(static_cast<std::uint16_t>(in.d) >> 4) % std::size(kTables)];
    // A copy of exactly the text's bytes, so that a read past it shows.
    std::vector<byte> copy(text.begin(), text.end());
    const byte *s = copy.data();
    Outcome o;
    auto put = [&o](int r) { o.results.push_back(r); };
    put(f.find_first_table(s, from, to, table));
    put(f.find_last_byte(s, from, to, value));
    put(f.find_last_keyed(s, from, to, keyed));
    put(f.find_last_table(s, from, to, table));
    int other = 0;
    put(f.count_two(s, from, to, value, {31}, other));
    put(other);
    int counts[2] = {0, 0};
    put(f.find_last_unmatched_counting(s, from, to, kEnclosing, counts));
    put(counts[0]);
    put(counts[1]);
    // Windows of an 8-byte search string whose places come from c.
    const int a = in.c & 7, b = (in.c >> 3) & 7;
    if (to - from >= 8)
        put(f.find_last_pair(s, from, to - 7, a, text[static_cast<std::size_t>(from + a)], b, static_cast<byte>(in.d)));
    // Windows of an 8-byte search string whose places come from c and d,
    // their bytes from the text at `from`, one of them d's.
    if (to - from >= 8) {
        sc::Places p{};
        for (int i = 0; i < sc::Places::kCount; ++i) {
            p.at[static_cast<std::size_t>(i)] = (in.c >> (2 * i) & 3) + (in.d >> i & 1) * 4;
            p.value[static_cast<std::size_t>(i)] = text[static_cast<std::size_t>(from + p.at[static_cast<std::size_t>(i)])];
        }
        p.value[7] = static_cast<byte>(in.d >> 8);
        // Which others are reported differs between implementations.
        std::uint32_t others = 0;
        for (int count : {sc::Places::kFew, sc::Places::kCount}) {
            p.count = count;
            put(f.find_last_places(s, from, to - 7, p, others));
        }
        // With the eight bytes at `from` as the run, from place 0.
        p.run_at = 0;
        std::memcpy(&p.run, s + from, 8);
        put(f.find_last_places(s, from, to - 7, p, others));
    }
    // The length measure, on a block-aligned copy padded to whole blocks of
    // 128 bytes with bytes that are not 0, so that its aligned reads stay in
    // the copy. The text starts at the offset c gives.
    const std::size_t offset = static_cast<std::size_t>(in.c) % 128, size = (offset + text.size() + 1 + 127) / 128 * 128;
    byte *padded = static_cast<byte *>(::operator new(size, std::align_val_t{128}));
    std::memset(padded, 'x', size);
    std::memcpy(padded + offset, text.data(), text.size());
    padded[offset + text.size()] = 0;
    const byte *t = padded + offset;
    for (const std::size_t max : {static_cast<std::size_t>(static_cast<std::uint16_t>(in.b)), static_cast<std::size_t>(-1)})
        put(static_cast<int>(f.measure(t, max)));
    // The fused forms: from `from` (within the text) to the terminator or b.
    const int limit = std::clamp<int>(in.b, 0, 32766);
    put(f.find_first_or_end_byte(t, from, limit, value));
    put(f.find_first_or_end_keyed(t, from, limit, keyed));
    put(f.find_first_or_end_table(t, from, limit, table));
    put(f.find_first_or_end_high(t, from, limit, {}));
    int end = 0;
    put(f.count_byte_to_end(t, limit, value, end));
    put(end);
    int last = 0;
    put(f.count_difference_to_end(t, from, limit, kStartsLessEnds, end, last));
    put(end);
    for (const sc::BracePair &pair : kBracePairs) {
        int d = in.c & 0x3F;
        put(f.find_depth_below_or_end(t, from, limit, pair, d));
        put(d);
    }
    int depth[3] = {in.d & 1, (in.d >> 1) & 1, (in.d >> 2) & 1};
    put(f.find_first_depth_break_or_end(t, from, limit, kPairings,
                                        static_cast<std::uint32_t>(in.c) << 16 | static_cast<std::uint16_t>(in.d), depth));
    o.results.insert(o.results.end(), depth, depth + 3);
    put(f.find_first_folded_or_end(t, from, limit, kFoldedSets[static_cast<std::uint16_t>(in.d) % std::size(kFoldedSets)]));
    put(f.find_last_folded_to_end(t, limit, kFoldedSets[static_cast<std::uint16_t>(in.c) % std::size(kFoldedSets)], end));
    put(end);
    put(f.find_last_to_end_keyed(t, limit, keyed, end));
    put(end);
    put(f.find_last_to_end_table(t, limit, table, end));
    put(end);
    put(last);
    int nth = in.c >> 8;
    put(f.find_nth_or_end(t, limit, value, nth));
    put(nth);
    put(f.find_last_pair_to_end(t, limit, value, {static_cast<byte>(in.d)}, end));
    put(end);
    // The search before the enclosing scan, with its counts.
    int role_counts[2] = {0, 0};
    put(f.find_first_role_or_end(t, limit, kEnclosing, role_counts));
    o.results.insert(o.results.end(), role_counts, role_counts + 2);
    // The fused replacement, on the same padded copy: its length and every
    // byte of the copy after it, the padding included.
    put(f.replace_members_to_end(padded + offset, limit, kKeptTable, '_'));
    o.written.append(padded, padded + size);
    std::memcpy(padded + offset, text.data(), text.size());
    put(f.remove_members_to_end(padded + offset, limit, keyed, ' ', end));
    put(end);
    o.written.append(padded, padded + size);
    ::operator delete(padded, std::align_val_t{128});
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = parse(data, size);
    const std::string text = in.text.substr(0, static_cast<std::size_t>(in.seen()));
    const Outcome want = run(sc::scalar_implementation, in, text);
    for (const Implementation *f : sc::implementations()) {
        if (!f->supported())
            continue;
        const Outcome got = run(*f, in, text);
        // Which result differs, before the check stops the run.
        for (std::size_t k = 0; k < got.results.size() && k < want.results.size(); ++k)
            if (got.results[k] != want.results[k])
                std::fprintf(stderr, "%s: result %zu is %d, byte by byte %d\n", f->name, k, got.results[k],
                             want.results[k]);
        FUZZ_CHECK(got == want);
    }
    return 0;
}
