// SPDX-License-Identifier: MIT
// The rewrites in place: removing the members of a set from the text, and
// overwriting the bytes that are not members of a set. Both store only
// within the text, and nothing where nothing changes.
#pragma once

#include <cstdint>
#include <utility>

#include "scan/scalar.hpp"
#include "scan/vector/matchers.hpp"
#include "scan/vector/search.hpp"

namespace tagweft::scan::vector {
namespace {

// For each 8-bit mask of the bytes kept out of 8, the byte shuffle that
// packs them to the front (`low`, for bytes 0..7 of a 16-byte half; `high`
// the same for bytes 8..15) and how many there are. The lanes after the kept
// ones are never used: the next store overwrites them.
struct PackTable {
    constexpr PackTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask & (1 << lane)) {
                    low[mask][k] = static_cast<byte>(lane);
                    high[mask][k] = static_cast<byte>(lane + 8);
                    ++k;
                }
            count[mask] = static_cast<byte>(k);
        }
    }
    byte low[256][8] = {};
    byte high[256][8] = {};
    byte count[256] = {};
};
inline constexpr PackTable kPack{};

// Packs the bytes of a 16-byte half whose bits are set in `keep` (16 bits)
// to `to`: one shuffle, then each 8-byte piece stored where the bytes kept
// before it end. Each store writes 8 bytes whatever it keeps, but never past
// to + 16.
template <ShuffleOps V>
void pack_half(typename V::half v, std::uint32_t keep, byte *to)
{
    const std::uint32_t lo = keep & 0xFF, hi = (keep >> 8) & 0xFF; // keep's higher bits are ignored
    const typename V::half packed = V::shuffle_half(v, V::load_pieces(kPack.low[lo], kPack.high[hi]));
    V::store_low_piece(to, packed);
    V::store_high_piece(to + kPack.count[lo], packed);
}


// The compaction of remove_members_to_end: the members removed from a
// range, the other bytes moving forward in their order. The bytes before the
// first member stay where they are and are not written. After it the range is
// taken two registers, a block, at a time. A block with no member is stored
// whole at the end of the bytes kept so far (two loads, one test, two
// stores). A block with one or two members, as nearly every block of text
// with markers has, is moved without a further branch: its lanes before the
// first member come from the block itself, those from the first member up to
// the second from the bytes one place further on, and the rest from two
// places on, chosen by masks of the lanes from a place on (kLaneRamp). A
// block with more members is packed 16 bytes at a time by a byte shuffle
// where V has one, with no branch, so that it costs the same however dense
// its members are; where V has none, register by register, byte by byte,
// a register with only members storing nothing. Every
// store ends within the block whose bytes it moves, and all the loads of a
// block's bytes come before its stores: no byte is overwritten before it
// has been read.
//
// On text with markers the test of whether a block holds one is often not
// foreseen, yet the forms without it that were measured were slower: steps
// of four registers, each with at most two members moved without a branch,
// took more than twice as long, bound by their work per register rather
// than by any branch; moving the block after a block with members along
// with it, so that a construct that runs on into the next block passes the
// test once, took about a sixth longer.
//
// The moves work on a copy of the text's pointer and matcher: byte stores
// may alias anything in memory, and the copies keep them in registers.
template <Ops V, class M>
struct Compactor {
    static constexpr int W = V::kWidth;
    using reg = typename V::reg;
    byte *p;
    M m;

    // The kept bytes of the register v loaded from `at`, whose members are
    // the bits of `members`, moved to `out`.
    int take(reg v, std::uint32_t members, int at, int out) const
    {
        const std::uint32_t keep = ~members & V::kAllLanes;
        if (members == 0) {
            V::store(p + out, v);
            out += W;
        } else if (keep == 0) {
            // only members: nothing kept
        } else if constexpr (V::kHasShuffle) {
            // Each half's place comes from `out` and the bytes kept before
            // it in this register, so that the next register's place waits
            // on one addition, not one per 8 bytes.
            byte *half_to = p + out;
            for (int half = 0; half < W / 16; ++half) {
                const std::uint32_t kept = (keep >> (16 * half)) & 0xFFFF;
                pack_half<V>(V::half_of(v, half), kept, half_to);
                half_to += count_bits(kept);
            }
            out += count_bits(keep);
        } else {
            for (int k = 0; k < W; ++k) {
                p[out] = p[at + k];
                out += (keep >> k) & 1;
            }
        }
        return out;
    }

    // The kept bytes of a block of registers a and b, whose members are the
    // bits of in_a and in_b, packed to `out` without a branch: each 16-byte
    // half by one shuffle, whatever it keeps (a half of members only stores
    // bytes that a later store overwrites or the fill at the end sets). Each
    // half's place is counted from `out` by the kept bits before it, not from
    // the place of the half before, so that the stores wait on `out` alone
    // and a block on the one before by an addition.
    int pack_block(reg a, reg b, std::uint32_t in_a, std::uint32_t in_b, int out) const
        requires(V::kHasShuffle)
    {
        const std::uint32_t keep_a = ~in_a & V::kAllLanes, keep_b = ~in_b & V::kAllLanes;
        const int kept_a = count_bits(keep_a);
        byte *const to = p + out;
        pack_register(a, keep_a, to);
        pack_register(b, keep_b, to + kept_a);
        return out + kept_a + count_bits(keep_b);
    }
    static void pack_register(reg v, std::uint32_t keep, byte *to)
    {
        pack_half<V>(V::half_of(v, 0), keep, to);
        if constexpr (W == 32)
            pack_half<V>(V::half_of(v, 1), keep >> 16, to + count_bits(keep & 0xFFFF));
    }

    // A block of more than two members. 32-bit x86 code has too few
    // registers for the block's places at once, and spills them: it takes
    // the block register by register.
    int many(reg a, reg b, std::uint32_t in_a, std::uint32_t in_b, int at, int out) const
    {
#if !defined(__i386__)
        if constexpr (V::kHasShuffle)
            return pack_block(a, b, in_a, in_b, out);
#endif
        return take(b, in_b, at + W, take(a, in_a, at, out));
    }

    // A block of registers a and b loaded from `at`, with members, which
    // are the bits of in_a and in_b; it reads the two bytes after it (at + 2
    // * W + 2 <= the range's end).
    int take_block(reg a, reg b, std::uint32_t in_a, std::uint32_t in_b, int at, int out) const
    {
        if ((in_a & in_b) == V::kAllLanes)
            return out; // only members: nothing kept
        // Where the bytes one place on start, and where those two places on
        // start: a lane before the second member, or the block's last lane,
        // not kept, when there is no second.
        int shift1, shift2;
        bool second;
        if constexpr (2 * W <= 32) {
            const std::uint32_t members = in_a | in_b << W, rest = members & (members - 1);
            if ((rest & (rest - 1)) != 0)
                return many(a, b, in_a, in_b, at, out);
            shift1 = lowest_bit(members);
            shift2 = lowest_bit(rest >> 1 | std::uint32_t{1} << (2 * W - 1));
            second = rest != 0;
        } else {
#if defined(__i386__)
            // 32-bit code holds a 64-bit mask in two registers and a pair of
            // them in four: the members are taken as two 32-bit halves, each
            // member's place chosen without a branch.
            const std::uint32_t rest_low = in_a & (in_a - 1), rest_high = in_a != 0 ? in_b : in_b & (in_b - 1);
            const std::uint32_t last_low = rest_low & (rest_low - 1),
                                last_high = rest_low != 0 ? rest_high : rest_high & (rest_high - 1);
            if ((last_low | last_high) != 0)
                return many(a, b, in_a, in_b, at, out);
            shift1 = in_a != 0 ? lowest_bit(in_a) : W + lowest_bit(in_b);
            second = (rest_low | rest_high) != 0;
            shift2 = rest_low != 0    ? lowest_bit(rest_low) - 1
                     : rest_high != 0 ? W + lowest_bit(rest_high) - 1
                                      : 2 * W - 1;
#else
            const std::uint64_t members = in_a | std::uint64_t{in_b} << W;
            const std::uint64_t rest = members & (members - 1);
            if ((rest & (rest - 1)) != 0)
                return many(a, b, in_a, in_b, at, out);
            shift1 = lowest_bit64(members);
            shift2 = lowest_bit64(rest >> 1 | std::uint64_t{1} << (2 * W - 1));
            second = rest != 0;
#endif
        }
        // The masks' places from one base, less the shifts taken as
        // unsigned (they are never negative): a subtraction each, with no
        // sign extension.
        const byte *const ramp = kLaneRamp.after_lane(0);
        const byte *const one = ramp - static_cast<unsigned>(shift1), *const two = ramp - static_cast<unsigned>(shift2);
        const reg a1 = V::load(p + at + 1), a2 = V::load(p + at + 2);
        const reg b1 = V::load(p + at + W + 1), b2 = V::load(p + at + W + 2);
        V::store(p + out, V::select(V::load(one), V::select(V::load(two), a2, a1), a));
        V::store(p + out + W, V::select(V::load(one + W), V::select(V::load(two + W), b2, b1), b));
        return out + 2 * W - 1 - second;
    }
};
template <Ops V, class M>
Compactor<V, M> compactor(byte *p, M m)
{
    return Compactor<V, M>{p, m};
}

// Removes the members of `set` from the text up to the terminator or `max`,
// measuring the text as it goes: the end of the bytes kept, with the length
// it found in `length`.
// The first member is found by the fused search; from there the bytes go
// one by one up to a multiple of two registers in memory, and then the
// blocks are loaded aligned and tested for members and the terminator in
// one lookup, so that a block without either costs what it costs above. A
// block with the terminator goes register by register and then byte by
// byte. The loads after a block (take_block's) are made only when it holds
// no terminator, so the byte after it is the text's: every load shares an
// aligned block of 64 bytes with a byte of the text. The places freed are
// then set to `pad` here, as the C runtime's fill is byte by byte on some
// platforms.
template <Ops V>
[[gnu::noinline]] int remove_members_from_first(byte *s, int max, Keyed set, byte pad, int &length)
{
    constexpr int W = V::kWidth;
    using reg = typename V::reg;
    byte *const p = s;
    int i = find_first_or_end<V, Keyed>(p, 0, max, set), o = i;
    auto by_bytes = [&](int until) {
        scalar::compact_to_end(p, i, until, set, o);
        return i == until;
    };
    const int aligned = i + static_cast<int>((2 * W - reinterpret_cast<std::uintptr_t>(p + i) % (2 * W)) % (2 * W));
    if (i < max && p[i] != 0 && by_bytes(aligned < max ? aligned : max)) {
        const auto c = compactor<V>(p, matcher<V>(set));
        const auto or_end = zero_matcher<V>(set);
        const reg zero = V::zero();
        for (; i + 2 * W + 2 <= max; i += 2 * W) {
            const reg a = V::load_aligned(p + i), b = V::load_aligned(p + i + W);
            const reg in_a = or_end.match(a), in_b = or_end.match(b);
            if (!V::any(V::bit_or(in_a, in_b))) {
                V::store(p + o, a);
                V::store(p + o + W, b);
                o += 2 * W;
                continue;
            }
            // Without the terminator in the block, the lanes matched are
            // its members.
            if (V::any(V::eq(V::min_u8(a, b), zero)))
                break;
            o = c.take_block(a, b, V::bits(in_a), V::bits(in_b), i, o);
        }
        for (; i + W <= max; i += W) {
            const reg v = V::load_aligned(p + i);
            if (V::any(V::eq(v, zero)))
                break;
            o = c.take(v, V::bits(c.m.match(v)), i, o);
        }
        by_bytes(max);
    }
    length = i;
    // The places freed, a register at a time.
    int j = o;
    for (const reg with = V::set1(pad); j + W <= i; j += W)
        V::store(p + j, with);
    for (; j < i; ++j)
        p[j] = pad;
    return o;
}
// A text that ends in the register that holds s[0], before any member (as
// most short texts do), is measured by that register's one test, before
// anything else is set up.
template <Ops V>
int remove_members_to_end(byte *s, int max, Keyed set, byte pad, int &length)
{
    constexpr int W = V::kWidth;
    if (max <= 0) {
        length = 0;
        return 0;
    }
    const auto lead = reinterpret_cast<std::uintptr_t>(s) % W;
    const auto *const block = reinterpret_cast<const byte *>(reinterpret_cast<std::uintptr_t>(s) - lead);
    if (const std::uint32_t found = V::bits(zero_matcher<V>(set).match(V::load_aligned(block))) >> lead) {
        const int first = lowest_bit(found);
        if (first < max && s[first] == 0) {
            length = first;
            return first;
        }
    }
    return remove_members_from_first<V>(s, max, set, pad, length);
}

// The test of a register for the bytes to replace: test(v) gives a
// register from which replaced(t) takes the lanes to replace and
// rewrite(t, v) makes v with those lanes overwritten. With a byte shuffle,
// the sums of the kept set's nibble lookups (KeptSums), whose top bit is
// set where a byte is kept: five operations, and no comparison where the
// blend and the mask of top bits read the top bit alone. Without one, a
// mask of the kept set's ranges, keeping too the bytes that hold the value
// already.
template <Ops V>
struct Replaced {
    using reg = typename V::reg;
    Replaced(Table keep, byte value) : kept(keep.set->ranges()), with(V::set1(value)) {}
    reg test(reg v) const { return V::bit_or(kept.match(v), V::eq(v, with)); }
    static std::uint32_t replaced(reg t) { return ~V::bits(t) & V::kAllLanes; }
    reg rewrite(reg t, reg v) const { return V::select(t, v, with); }
    RangeMatcher<V> kept;
    reg with;
};
template <ShuffleOps V>
struct Replaced<V> {
    using reg = typename V::reg;
    Replaced(Table keep, byte value)
        : low(V::table16(reinterpret_cast<const std::int8_t *>(keep.sums->low.data()))),
          high(V::table16(reinterpret_cast<const std::int8_t *>(keep.sums->high.data()))), with(V::set1(value))
    {
    }
    reg test(reg v) const
    {
        typename V::reg shifted;
        if constexpr (requires { V::shift_right_4_by_product(v); })
            shifted = V::shift_right_4_by_product(v);
        else
            shifted = V::shift_right_4(v);
        return V::add(V::lookup_ascii(low, v), V::lookup16(high, V::bit_and(shifted, V::set1(0x0F))));
    }
    static std::uint32_t replaced(reg t) { return ~V::top_bits(t) & V::kAllLanes; }
    reg rewrite(reg t, reg v) const
    {
        if constexpr (requires { V::select_by_top_bit(t, v, with); })
            return V::select_by_top_bit(t, v, with);
        else
            return V::select(V::gt(V::zero(), t), v, with);
    }
    reg low, high, with;
};

// Whether V rewrites the set a register at a time: with a byte shuffle, a
// set with its sums; without one, a set with ranges. Others go byte by byte.
template <Ops V>
bool can_replace(Table keep)
{
    if constexpr (V::kHasShuffle)
        return keep.sums != nullptr;
    else
        return keep.set->ranges().count > 0;
}

// The instruction sets that store a 16-byte half of a register at once.
template <class V>
concept StoresHalves = ShuffleOps<V> && requires(typename V::half h, byte *q) { V::store_half(q, h); };

// The lanes from `first` of the register loaded from `block`, up to the
// terminator or lane `last`: the bytes to replace stored, and the lane where
// the text or the limit ends (`last` when neither). Where V stores 16-byte
// halves, a half that lies wholly among those lanes and holds a byte to
// replace is stored whole, rewritten: one store instead of one a byte, which
// a later read of those bytes takes from the store as it stands. The others
// are stored one by one.
template <Ops V>
int replace_in_part(const Replaced<V> &r, byte *block, int first, int last, byte value)
{
    const typename V::reg v = V::load_aligned(block);
    const std::uint32_t from = lanes_from(first) & V::kAllLanes;
    const std::uint32_t zeros = V::bits(V::eq(v, V::zero())) & from;
    const int end = zeros != 0 && lowest_bit(zeros) < last ? lowest_bit(zeros) : last;
    std::uint32_t bytes;
    if constexpr (StoresHalves<V>) {
        const typename V::reg t = r.test(v);
        const std::uint32_t within = from & ~lanes_from(end);
        bytes = r.replaced(t) & within;
        if (bytes != 0 && end - first >= 16) {
            const typename V::reg rewritten = r.rewrite(t, v);
            for (int k = 0; k < V::kWidth / 16; ++k) {
                const std::uint32_t half = std::uint32_t{0xFFFF} << (16 * k);
                if ((within & half) == half && (bytes & half) != 0) {
                    V::store_half(block + 16 * k, V::half_of(rewritten, k));
                    bytes &= ~half;
                }
            }
        }
    } else {
        bytes = r.replaced(r.test(v)) & from & ~lanes_from(end);
    }
    for (; bytes != 0; bytes &= bytes - 1)
        block[lowest_bit(bytes)] = value;
    return end;
}

// The register that ends the text, or reaches the limit at lane `last`: out
// of line, so that the loops before it keep their layout.
template <Ops V>
[[gnu::noinline]] int replace_in_last(const Replaced<V> &r, byte *block, int last, byte value)
{
    return replace_in_part<V>(r, block, 0, last, value);
}

// The text from s[i], the first byte of a register, on. Up to a multiple of
// a step in memory register by register, then a step of registers at a
// time: four, or two in 32-bit x86 code, whose eight vector registers four
// would not leave room for. Each step is tested for the terminator first,
// by the unsigned minimum of its registers, and each of its registers is
// then stored on its own test: in text nearly every register holds a byte
// to replace, but one that holds none is not written.
template <Ops V>
[[gnu::noinline]] int replace_members_after_first(byte *s, int max, Table keep, byte value, int i)
{
    constexpr int W = V::kWidth;
#if defined(__i386__)
    constexpr int kStep = 2;
#else
    constexpr int kStep = 4;
#endif
    using reg = typename V::reg;
    const Replaced<V> r(keep, value);
    const reg zero = V::zero();
    byte *const p = s;
    auto one = [&](int at, reg v) {
        const reg t = r.test(v);
        if (r.replaced(t) != 0)
            V::store(p + at, r.rewrite(t, v));
    };
    // The rest of the text from `at`, register by register, up to the
    // register that holds the terminator or passes max.
    auto rest = [&](int at) {
        for (; at + W <= max; at += W) {
            const reg v = V::load_aligned(p + at);
            if (V::any(V::eq(v, zero)))
                break;
            one(at, v);
        }
        return at < max ? at + replace_in_last<V>(r, p + at, max - at < W ? max - at : W, value) : at;
    };
    for (; (reinterpret_cast<std::uintptr_t>(p + i) / W) % kStep != 0; i += W) {
        if (i + W > max)
            return rest(i);
        const reg v = V::load_aligned(p + i);
        if (V::any(V::eq(v, zero)))
            return rest(i);
        one(i, v);
    }
    for (; i + kStep * W <= max; i += kStep * W) {
        reg v[kStep];
        for (int k = 0; k < kStep; ++k)
            v[k] = V::load_aligned(p + i + k * W);
        reg least = V::min_u8(v[0], v[1]);
        for (int k = 2; k < kStep; k += 2)
            least = V::min_u8(least, V::min_u8(v[k], v[k + 1]));
        if (V::any(V::eq(least, zero)))
            break;
        for (int k = 0; k < kStep; ++k)
            one(i + k * W, v[k]);
    }
    return rest(i);
}

// Overwrites with `value` the bytes of the text that are not members of
// `keep`, which holds `value` and no byte from 128 on (scan.hpp), up to the
// terminator or `max`, measuring the text as it goes: the length it found.
// The loads are aligned, from the register that holds s[0], and a step of
// registers at a time from a multiple of a step on, so that every load
// shares a block of four registers with a byte of the text
// (vector/length.hpp). Only whole registers within the text are stored,
// each only when it holds a byte to replace; in the register that holds
// s[0] and in the one that ends the text each byte replaced is stored on
// its own, so nothing outside the text is written and a short text costs
// a store for each byte it changes, not a step for each byte it has.
template <Ops V>
int replace_members_to_end(byte *s, int max, Table keep, byte value)
{
    constexpr int W = V::kWidth;
    if (max <= 0 || !can_replace<V>(keep))
        return scalar::replace_members_to_end(s, max, keep, value);
    // The register that holds s[0], which holds the whole of most short
    // texts, before anything else is set up.
    const int lead = static_cast<int>(reinterpret_cast<std::uintptr_t>(s) % W);
    byte *const block = reinterpret_cast<byte *>(reinterpret_cast<std::uintptr_t>(s) - static_cast<std::uintptr_t>(lead));
    const int n = replace_in_part<V>(Replaced<V>(keep, value), block, lead, W - lead < max ? W : lead + max, value) - lead;
    if (n < W - lead || n == max)
        return n;
    return replace_members_after_first<V>(s, max, keep, value, n);
}

} // namespace
} // namespace tagweft::scan::vector
