// SPDX-License-Identifier: MIT
// The enclosing scan's first part: the first byte of a text with a role in
// the backward nesting scan (nesting_back.hpp), or its end, counting the
// bytes of its two counted values before it, in one pass that measures the
// text as it goes (find_first_role_or_end in scan.hpp). Before that byte
// the backward scan has nothing to find, so it is run from there on only,
// and a text without one is read once.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "scan/scalar.hpp"
#include "scan/vector/count.hpp"
#include "scan/vector/matchers.hpp"

namespace tagweft::scan::vector {
namespace {

// The pass for fused_pass (count.hpp). Each step is first tested for any
// byte with a role, any counted byte and the terminator at once: with a
// byte shuffle, one lookup of the members by low nibble (the terminator
// holds nibble 0, which no member takes); without one, their ranges. Only
// a step that holds one of them is looked at again: the counted bytes are
// counted where it holds neither a role nor the terminator, and otherwise
// the pass goes on register by register (lanes), which stops at the role.
template <Ops V>
struct FirstRolePass {
    using reg = typename V::reg;
    static constexpr bool kFindsTerminator = true;
    static constexpr int kRounds = 1 << 20; // it keeps no counter

    struct ByRanges {
        explicit ByRanges(const CountedUnmatched &u)
            : open(u.opens.ranges()), close(u.closes.ranges()), first(OneByte{u.counted[0]}),
              second(OneByte{u.counted[1]})
        {
        }
        reg roles(reg v) const { return V::bit_or(open.match(v), close.match(v)); }
        reg any(reg v) const
        {
            return V::bit_or(V::bit_or(roles(v), V::eq(v, V::zero())), V::bit_or(first.match(v), second.match(v)));
        }
        RangeMatcher<V> open, close;
        ByteMatcher<V> first, second;
    };
    struct ByNibbles {
        // The members with entry 0 cleared in the register, so that the
        // terminator matches as well; and each member's step, not 0 only
        // for a byte with a role.
        explicit ByNibbles(const CountedUnmatched &u)
            : members(V::bit_and(table(u.members), V::table16(KeyedOrZero<V>::kAllButFirst))),
              steps(table(u.keyed_steps)), first(OneByte{u.counted[0]}), second(OneByte{u.counted[1]})
        {
        }
        static reg table(const std::array<byte, 16> &t)
        {
            return V::table16(reinterpret_cast<const std::int8_t *>(t.data()));
        }
        reg any(reg v) const { return V::eq(V::lookup_ascii(members, v), v); }
        reg roles(reg v) const { return V::bit_and(any(v), V::bit_xor(V::eq(V::lookup_ascii(steps, v), V::zero()), V::ones())); }
        reg members, steps;
        ByteMatcher<V> first, second;
    };
    // The lookup serves only where every member is below 128 with a low
    // nibble of its own and nibble 0 free (fits_first_role).
    using Matchers = std::conditional_t<ShuffleOps<V>, ByNibbles, ByRanges>;

    explicit FirstRolePass(const CountedUnmatched &u) : m(u) {}

    void count(reg v, std::uint32_t lanes)
    {
        n0 += count_bits(V::bits(m.first.match(v)) & lanes);
        n1 += count_bits(V::bits(m.second.match(v)) & lanes);
    }
    bool step_unless_end(reg &, reg a, reg b, reg c, reg d)
    {
        if (!V::any(V::bit_or(V::bit_or(m.any(a), m.any(b)), V::bit_or(m.any(c), m.any(d))))) [[likely]]
            return true;
        const reg zero = V::zero();
        if (V::any(V::bit_or(V::bit_or(m.roles(a), m.roles(b)), V::bit_or(m.roles(c), m.roles(d)))) ||
            V::any(V::eq(V::min_u8(V::min_u8(a, b), V::min_u8(c, d)), zero)))
            return false;
        for (const reg v : {a, b, c, d})
            count(v, V::kAllLanes);
        return true;
    }
    bool group(reg, int, int) { return false; }
    bool lanes(reg v, std::uint32_t valid, int at)
    {
        const std::uint32_t roles = V::bits(m.roles(v)) & valid;
        if (roles != 0) {
            found = at + lowest_bit(roles);
            count(v, valid & ((roles & (0u - roles)) - 1));
            return true;
        }
        count(v, valid);
        return false;
    }

    Matchers m;
    int n0 = 0, n1 = 0;
    int found = -1;
};

// The index of the first member of u.opens or u.closes in [0, end), end
// being min(the index of the text's terminator, max), or end where there is
// none; in counts, the bytes before it equal to u.counted[0] and
// u.counted[1].
template <Ops V>
int find_first_role_or_end(const byte *s, int max, const CountedUnmatched &u, int (&counts)[2])
{
    FirstRolePass<V> p(u);
    const int end = fused_pass<V>(s, 0, max, p);
    counts[0] = p.n0;
    counts[1] = p.n1;
    return p.found >= 0 ? p.found : end;
}

} // namespace
} // namespace tagweft::scan::vector
