// SPDX-License-Identifier: MIT
// The marker model: which bytes open and close constructs, how they pair,
// the fixed byte sets individual functions test against, and the three
// character classes. Every scan in the library is written in these terms;
// nothing here depends on a locale, and every byte is taken as 0..255.
#pragma once

#include <array>
#include <cstdint>

namespace tagweft::model {

using byte = std::uint8_t;

// Marker codes.
inline constexpr byte kLink1 = 1;       // link, first kind (jump)
inline constexpr byte kLink2 = 2;       // link, second kind (pop-up)
inline constexpr byte kFontStart = 3;   // font change
inline constexpr byte kBitmap1 = 4;     // bitmap reference, first variant
inline constexpr byte kBitmap2 = 5;     // bitmap reference, second variant
inline constexpr byte kBitmap3 = 6;     // bitmap reference, third variant
inline constexpr byte kIndentStart = 7; // indented passage
inline constexpr byte kFontEnd = 28;    // closes 3
inline constexpr byte kIndentEnd = 29;  // closes 7
inline constexpr byte kLinkEnd = 31;    // closes 1, 2, 4, 5 and 6

// Other bytes with a role of their own.
inline constexpr byte kTerminator = 0;
inline constexpr byte kTab = 9;
inline constexpr byte kLineFeed = 10;
inline constexpr byte kCarriageReturn = 13;
inline constexpr byte kSpace = 32;

// A set of byte values as a 256-entry table, so that a membership test is
// one load. Sets are built at compile time from the NUL-terminated list of
// their members, the form in which the fixed sets are given; the terminator
// itself is never a member.
//
// Each set also keeps the forms in which the vector scans test 16 or 32
// bytes at a time, all made with the set: at most ByteRanges::kMax ranges
// of consecutive values (or the complement's ranges, when those are fewer),
// a nibble lookup (NibbleTables) that holds any set, and for the sets that
// fit one, a NibbleKeyed set (the markers among them), the quickest test.
struct ByteRanges {
    static constexpr int kMax = 8;
    int count = 0;           // the number of ranges; -1 when neither the set nor its complement fits
    bool complement = false; // the ranges are those of the bytes not in the set
    std::array<byte, kMax> lo{};
    std::array<byte, kMax> span{}; // range k is lo[k] .. lo[k] + span[k]
};

// A byte b = 16 h + l is a member when low[l] & high[h] is not 0, in the
// first pair of tables or (when `pairs` is 2) in the second. Each high
// nibble's row, the set of low nibbles that make members with it, is given
// one bit: the rows that are alike share one, and a second pair holds the
// bits past eight when there are more distinct rows than that.
struct NibbleTables {
    int pairs = 1;
    std::array<std::array<byte, 16>, 2> low{};
    std::array<std::array<byte, 16>, 2> high{};
};

// A set of up to 16 byte values below 128 whose low nibbles all differ (a
// few punctuation bytes, say). Each low nibble then stands for at most one
// member, so a byte is a member when it is below 128 and is its low
// nibble's member: one table look-up a byte, and over a register one byte
// shuffle and one comparison.
class NibbleKeyed {
public:
    // What a low nibble with no member holds: above 127, so never a match.
    static constexpr byte kNone = 0xFF;

    constexpr NibbleKeyed() { members_.fill(kNone); }

    // The set of the listed bytes, made at compile time; a list that does
    // not fit fails to compile.
    consteval explicit NibbleKeyed(const char *members) : NibbleKeyed()
    {
        for (; *members != '\0'; ++members)
            if (!add(static_cast<byte>(*members)))
                member_above_127_or_low_nibble_taken_twice();
    }

    // Adds b, unless it does not fit: false then, and the set is unchanged.
    constexpr bool add(byte b)
    {
        if (b == 0 || b > 127 || (members_[b & 15] != kNone && members_[b & 15] != b))
            return false;
        if (members_[b & 15] == kNone)
            values_[count_++] = b;
        members_[b & 15] = b;
        return true;
    }

    constexpr bool contains(byte b) const { return b < 128 && members_[b & 15] == b; }

    // The members by low nibble, kNone where there is none.
    constexpr const std::array<byte, 16> &by_nibble() const { return members_; }
    // The members in the order added.
    constexpr int count() const { return count_; }
    constexpr byte value(int k) const { return values_[k]; }

private:
    // Not constexpr: reaching it stops the compile-time constructor.
    static void member_above_127_or_low_nibble_taken_twice() {}

    std::array<byte, 16> members_{};
    std::array<byte, 16> values_{};
    int count_ = 0;
};

class ByteSet {
public:
    constexpr ByteSet() = default;

    constexpr explicit ByteSet(const char *members)
    {
        for (; *members != '\0'; ++members)
            table_[static_cast<byte>(*members)] = true;
        find_ranges();
    }

    static constexpr ByteSet range(byte lo, byte hi)
    {
        ByteSet s;
        for (int b = lo; b <= hi; ++b)
            s.table_[b] = true;
        s.find_ranges();
        return s;
    }

    // The set of one byte value. Scans for a value known only at run time
    // take the value itself (scan.hpp), not a set made at each call.
    static constexpr ByteSet of(byte value)
    {
        ByteSet s;
        s.table_[value] = true;
        s.find_ranges();
        return s;
    }

    // Every byte for which pred(b) holds, b from 1 to 255.
    template <class Pred>
    static constexpr ByteSet where(Pred pred)
    {
        ByteSet s;
        for (int b = 1; b < 256; ++b)
            s.table_[b] = pred(static_cast<byte>(b));
        s.find_ranges();
        return s;
    }

    constexpr bool contains(byte b) const { return table_[b]; }

    constexpr const ByteRanges &ranges() const { return ranges_; }
    constexpr const NibbleTables &nibbles() const { return nibbles_; }
    // Whether the set fits a NibbleKeyed set, and that set.
    constexpr bool is_keyed() const { return is_keyed_; }
    constexpr const NibbleKeyed &keyed() const { return keyed_; }

    constexpr ByteSet operator|(const ByteSet &other) const
    {
        return where([this, &other](byte b) { return contains(b) || other.contains(b); });
    }

    constexpr ByteSet without(const ByteSet &other) const
    {
        return where([this, &other](byte b) { return contains(b) && !other.contains(b); });
    }

private:
    // The runs of members, or of non-members when the members need more.
    constexpr void find_ranges()
    {
        ranges_ = runs(false);
        if (ranges_.count < 0)
            ranges_ = runs(true);
        find_nibbles();
        keyed_ = NibbleKeyed{};
        is_keyed_ = !table_[0];
        for (int b = 1; b < 256; ++b)
            if (table_[b])
                is_keyed_ = is_keyed_ && keyed_.add(static_cast<byte>(b));
    }

    constexpr void find_nibbles()
    {
        std::array<int, 16> row_bit{}; // each distinct row's bit, from 0
        std::array<unsigned, 16> rows{};
        int distinct = 0;
        nibbles_ = NibbleTables{};
        for (int h = 0; h < 16; ++h) {
            for (int l = 0; l < 16; ++l)
                rows[h] |= static_cast<unsigned>(table_[16 * h + l]) << l;
            if (rows[h] == 0)
                continue;
            int bit = -1;
            for (int g = 0; g < h; ++g)
                if (rows[g] == rows[h])
                    bit = row_bit[g];
            row_bit[h] = bit >= 0 ? bit : distinct++;
            const int pair = row_bit[h] / 8;
            const byte mask = static_cast<byte>(1u << (row_bit[h] % 8));
            nibbles_.high[pair][h] = mask;
            for (int l = 0; l < 16; ++l)
                if ((rows[h] >> l) & 1)
                    nibbles_.low[pair][l] = static_cast<byte>(nibbles_.low[pair][l] | mask);
        }
        nibbles_.pairs = distinct > 8 ? 2 : 1;
    }

    constexpr ByteRanges runs(bool complement) const
    {
        ByteRanges r;
        r.complement = complement;
        for (int b = 0; b < 256;) {
            if (table_[b] == complement) {
                ++b;
                continue;
            }
            int end = b;
            while (end + 1 < 256 && table_[end + 1] != complement)
                ++end;
            if (r.count == ByteRanges::kMax)
                return ByteRanges{-1, complement, {}, {}};
            r.lo[r.count] = static_cast<byte>(b);
            r.span[r.count] = static_cast<byte>(end - b);
            ++r.count;
            b = end + 1;
        }
        return r;
    }

    std::array<bool, 256> table_{};
    ByteRanges ranges_{};
    NibbleTables nibbles_{};
    NibbleKeyed keyed_{};
    bool is_keyed_ = false;
};

// Pairs of byte sets, each a set of opens with the set of closes that close
// them, scanned together for where their nesting breaks (scan.hpp). Besides
// the sets it keeps, for the bytes below 32, which vector scans look up when
// every member is below 32:
// - each byte's roles as bits: bit k where the byte steps pair k's depth (it
//   opens or closes the pair, not both), bit kOpensShift + k where it opens
//   it; bit kBarredBit is left for the bytes a scan is told to stop at;
// - each byte's steps packed in one word, pair k's in byte k, to be added to
//   depths packed the same way (see kDepthOne);
// - the members, one bit each;
// - where the members fit one NibbleKeyed set, the roles of the member each
//   low nibble stands for (0 where none), for a vector scan's lookup.
// `cover` is at most two ranges holding every member, a quick test for
// registers that hold none.
struct DepthPairs {
    static constexpr int kCount = 3;
    static constexpr std::uint8_t kStepBits = 0x07;
    static constexpr std::uint8_t kBarredBit = 0x08;
    static constexpr int kOpensShift = 4;
    // Packed depths are each kept 1 above the depth, so that a step from
    // 0 or 1 stays within its byte, and a depth is within 0..1 where its
    // byte is 1 or 2: where its two low bits differ.
    static constexpr std::uint32_t kDepthOne = 1;
    static constexpr std::uint32_t kPackedOnes = 0x010101;
    static constexpr std::uint32_t pack(int d0, int d1, int d2)
    {
        return kPackedOnes + static_cast<std::uint32_t>(d0 | d1 << 8 | d2 << 16);
    }
    static constexpr bool packed_within(std::uint32_t packed) { return ((packed ^ packed >> 1) & kPackedOnes) == kPackedOnes; }

    constexpr DepthPairs(const ByteSet (&opens_)[kCount], const ByteSet (&closes_)[kCount])
    {
        for (int k = 0; k < kCount; ++k) {
            opens[k] = opens_[k];
            closes[k] = closes_[k];
        }
        all = opens[0] | opens[1] | opens[2] | closes[0] | closes[1] | closes[2];
        below_32 = all.ranges().count > 0 && !all.ranges().complement;
        for (int b = 32; b < 256; ++b)
            below_32 = below_32 && !all.contains(static_cast<byte>(b));
        for (int b = 0; b < 32; ++b)
            for (int k = 0; k < kCount; ++k) {
                const bool opening = opens[k].contains(static_cast<byte>(b)),
                           closing = closes[k].contains(static_cast<byte>(b));
                if (opening != closing) {
                    roles[b] = static_cast<std::uint8_t>(roles[b] | 1 << k | (opening ? 1 << (kOpensShift + k) : 0));
                    steps[b] += opening ? kDepthOne << (8 * k) : 0u - (kDepthOne << (8 * k));
                }
                if (opening || closing)
                    members_below_32 |= std::uint32_t{1} << b;
            }
        if (all.is_keyed())
            for (int l = 0; l < 16; ++l) {
                const byte b = all.keyed().by_nibble()[static_cast<std::size_t>(l)];
                nibble_roles[static_cast<std::size_t>(l)] = b < 32 ? roles[b] : std::uint8_t{0};
            }
        cover = all.ranges();
        if (cover.complement)
            cover.count = -1;
        // The two ranges nearest each other become one, until two are left.
        while (cover.count > 2) {
            int nearest = 0;
            for (int k = 1; k + 1 < cover.count; ++k)
                if (gap(k) < gap(nearest))
                    nearest = k;
            cover.span[nearest] = static_cast<byte>(cover.lo[nearest + 1] + cover.span[nearest + 1] - cover.lo[nearest]);
            for (int k = nearest + 1; k + 1 < cover.count; ++k) {
                cover.lo[k] = cover.lo[k + 1];
                cover.span[k] = cover.span[k + 1];
            }
            --cover.count;
        }
    }

    ByteSet opens[kCount];
    ByteSet closes[kCount];
    ByteSet all;           // every member of every set
    bool below_32 = false; // every member is below 32
    std::array<std::uint8_t, 32> roles{};
    std::array<std::uint32_t, 32> steps{};
    std::uint32_t members_below_32 = 0;
    std::array<std::uint8_t, 16> nibble_roles{};
    ByteRanges cover{}; // count -1 when the members do not fall in ranges

  private:
    // The bytes between range k and range k + 1 of `cover`.
    constexpr int gap(int k) const { return cover.lo[k + 1] - (cover.lo[k] + cover.span[k]); }
};

// The markers and their roles.
inline constexpr ByteSet start_markers_all{"\1\2\3\4\5\6\7"};
inline constexpr ByteSet end_markers_all{"\34\35\37"}; // 28, 29, 31
inline constexpr ByteSet markers_all = start_markers_all | end_markers_all;
inline constexpr ByteSet bitmap_starts{"\4\5\6"};
inline constexpr ByteSet line_breaks{"\n\r"};

constexpr bool is_start_marker(byte b) { return start_markers_all.contains(b); }
constexpr bool is_end_marker(byte b) { return end_markers_all.contains(b); }
constexpr bool is_line_break(byte b) { return line_breaks.contains(b); }

// A start marker's kind: its own code, with the three bitmap variants folded
// into 4. Kinds are 1, 2, 3, 4 and 7; 0 stands for "no construct".
constexpr int kind_of(byte start_marker)
{
    return bitmap_starts.contains(start_marker) ? kBitmap1 : start_marker;
}

// The end marker that closes constructs of a kind, or 0 for a value that is
// no kind (5 and 6 among them: they are codes, not kinds).
constexpr byte end_marker_of_kind(int kind)
{
    switch (kind) {
    case kLink1:
    case kLink2:
    case kBitmap1:
        return kLinkEnd;
    case kFontStart:
        return kFontEnd;
    case kIndentStart:
        return kIndentEnd;
    default:
        return 0;
    }
}

// Whether end marker `end` closes a construct opened by `start`.
constexpr bool closes(byte end, byte start)
{
    return is_start_marker(start) && end == end_marker_of_kind(kind_of(start));
}

// The link and bitmap starts and the marker 31 that closes them all.
inline constexpr ByteSet link_family = ByteSet::where([](byte b) { return b == kLinkEnd || closes(kLinkEnd, b); });

// Character classes.
inline constexpr ByteSet punctuation = ByteSet::range(33, 47) | ByteSet::range(58, 64) |
                                       ByteSet::range(91, 96) | ByteSet::range(123, 126);
inline constexpr ByteSet white_space = ByteSet::range(9, 13) | ByteSet{" "};
inline constexpr ByteSet letter_or_digit =
    ByteSet::range('0', '9') | ByteSet::range('A', 'Z') | ByteSet::range('a', 'z');

constexpr bool is_letter_or_digit(byte b) { return letter_or_digit.contains(b); }

// A word delimiter: punctuation or the space (and no other white space).
inline constexpr ByteSet word_delimiters = punctuation | ByteSet{" "};

// The fixed sets of individual functions. Each function owns its set, even
// where two sets have the same members.
namespace get_markers {
inline constexpr ByteSet delimits{"\1\2\4\5\6\7"};
}
namespace validate_jump {
inline constexpr ByteSet delimits{"\1\2"};
}
namespace validate_popup {
inline constexpr ByteSet delimits{"\1\2"};
}
namespace validate_bitmap {
inline constexpr ByteSet delimits{"\4\5\6"};
}
namespace remove_markers {
inline constexpr ByteSet markers{"\1\2\3\4\5\6\7\35\34\37"}; // ..., 29, 28, 31
}
namespace marker_find_start {
inline constexpr ByteSet start_markers{"\1\2\3\4\5\6\7"};
}

// Compile-time checks of the facts above.
static_assert(!markers_all.contains(0) && !markers_all.contains(30));
static_assert(!punctuation.contains(' ') && punctuation.contains('_'));
static_assert(white_space.contains('\n') && white_space.contains('\r'));
static_assert(!punctuation.contains(127) && !white_space.contains(233) && !letter_or_digit.contains(233));
static_assert(kind_of(5) == 4 && kind_of(6) == 4 && kind_of(7) == 7);
static_assert(end_marker_of_kind(4) == 31 && end_marker_of_kind(5) == 0);
static_assert(closes(31, 6) && closes(28, 3) && closes(29, 7) && !closes(31, 3));
static_assert(markers_all.ranges().count == 3 && !markers_all.ranges().complement);
static_assert(markers_all.is_keyed() && markers_all.keyed().count() == 10 && link_family.is_keyed());
static_assert(link_family.contains(1) && link_family.contains(6) && link_family.contains(31) &&
              !link_family.contains(3) && !link_family.contains(7) && !link_family.contains(28));
static_assert(letter_or_digit.ranges().count == 3);

} // namespace tagweft::model
