// SPDX-License-Identifier: MIT
#include <array>
#include <cstdint>

#include "frame/export.hpp"
#include "scan/scan.hpp"
#include "model/text.hpp"

using namespace tagweft::model;
using namespace tagweft::scan;

namespace {

// The starts that marker 31 closes.
constexpr ByteSet link_starts = ByteSet::where([](byte b) { return closes(kLinkEnd, b); });

// The codes of link_starts as bits, as LogicTable holds them.
constexpr std::uint32_t link_bits = [] {
    std::uint32_t bits = 0;
    for (int c = 0; c < 32; ++c)
        if (link_starts.contains(static_cast<byte>(c)))
            bits |= std::uint32_t{1} << c;
    return bits;
}();

// The three pairings the markers fall into: font changes and indents are each
// tracked on their own, the link and bitmap starts on one stack that 31 pops.
enum Pairing { kFont, kIndent, kLinks };
constexpr DepthPairs pairings({ByteSet::of(kFontStart), ByteSet::of(kIndentStart), link_starts},
                               {ByteSet::of(kFontEnd), ByteSet::of(kIndentEnd), ByteSet::of(kLinkEnd)});
static_assert(fits_depth_pairs(pairings), "the vector forms take the markers by nibble lookups");
constexpr Keyed links_and_bitmaps = keyed(link_family);
constexpr Keyed kMarkers = keyed(markers_all);

// The working tables of one call. Bit c of LogicTable is set while a start
// marker c is open and LogicPos[c] is the index where it was opened most
// recently (only codes 1 to 7 are ever set); Last31Marker holds the open
// link and bitmap starts as a stack of 3-bit codes in one word, latest in
// the lowest bits, Last31Pointer of them. A code already open is reported
// before it could be pushed again, so each of the five codes stands there
// at most once and the stack never needs more than 15 bits.
//
// What changes at every marker (Open) is kept apart from LogicPos, and in
// words rather than arrays, so that a loop over markers can hold it in
// registers (see dense_run).
struct Open {
    std::uint32_t LogicTable = 0;
    std::uint32_t Last31Marker = 0;
    int Last31Pointer = 0;
    bool rising = false; // the stack's latest change was a push
};

struct Tables : Open {
    std::array<int16_t, 8> LogicPos{};

    static constexpr std::uint32_t bit(int c) { return std::uint32_t{1} << c; }
    static bool is_open(const Open &o, int c) { return (o.LogicTable & bit(c)) != 0; }
    bool is_open(int c) const { return is_open(*this, c); }

    static void push(Open &o, byte c)
    {
        o.Last31Marker = o.Last31Marker << 3 | c;
        ++o.Last31Pointer;
        o.rising = true;
    }
    static byte pop(Open &o)
    {
        const byte c = static_cast<byte>(o.Last31Marker & 7);
        o.Last31Marker >>= 3;
        --o.Last31Pointer;
        o.rising = false;
        return c;
    }

    // One marker c at index i by the pairing rules: -1 when it keeps the
    // balance, otherwise the index to report.
    int step(Open &o, byte c, int i)
    {
        if (is_start_marker(c)) {
            // A second start of a code still open: the earlier one is at
            // fault. Font changes and indents are tracked apart from the
            // stack, so they may cross a link or bitmap pair.
            if (is_open(o, c))
                return LogicPos[c];
            o.LogicTable |= bit(c);
            LogicPos[c] = static_cast<int16_t>(i);
            if (link_starts.contains(c))
                push(o, c);
            return -1;
        }
        if (c == kLinkEnd) {
            if (o.Last31Pointer == 0)
                return i;
            o.LogicTable &= ~bit(pop(o));
            return -1;
        }
        const byte opened_by = c == kFontEnd ? kFontStart : kIndentStart;
        if (!is_open(o, opened_by))
            return i;
        o.LogicTable &= ~bit(opened_by);
        return -1;
    }
    int step(byte c, int i) { return step(*this, c, i); }

    // The markers of [from, to) one at a time, with the state in a local
    // copy, up to the terminator if it comes first: the index to report, or
    // -1, and in `stop` where the run ended (the terminator's index, or to).
    // Not inlined, so that the state has registers to itself.
    [[gnu::noinline]] int dense_run(const byte *s, int from, int to, int &stop)
    {
        Open o = *this;
        int at = -1, i = from;
        for (; i < to; ++i) {
            const byte c = s[i];
            if (c >= 32)
                continue;
            if (c == 0)
                break;
            if (markers_all.contains(c))
                if (at = step(o, c, i); at >= 0)
                    break;
        }
        static_cast<Open &>(*this) = o;
        stop = i;
        return at;
    }

    // The stretch that starts here is scanned with the link and bitmap
    // starts at the bottom of the stack held fixed: while the starts above
    // them only alternate between none and one open, every pairing's depth
    // is 0 or 1 and nothing held can be closed. `base` is how many are held,
    // `barred` their codes (opening one again is a fault), and the depth of
    // the links' pairing is counted from them. After a push the next of the
    // stack's markers is likely a 31, and the top is left free to close;
    // after a pop, likely a start, and the whole stack is held.
    int base() const { return rising ? Last31Pointer - 1 : Last31Pointer; }
    std::uint32_t barred() const
    {
        const std::uint32_t held = LogicTable & link_bits;
        return rising ? held & ~bit(static_cast<int>(Last31Marker & 7)) : held;
    }

    // The state after a stretch [from, to) in which every pairing only
    // alternated between 0 and 1 open, ending with `depth` open: whatever
    // is open at its end was opened by the last start of its pairing there.
    void take_stretch(const byte *s, int from, int to, const int (&depth)[DepthPairs::kCount])
    {
        for (const Pairing k : {kFont, kIndent}) {
            const byte code = k == kFont ? kFontStart : kIndentStart;
            LogicTable = depth[k] == 1 ? LogicTable | bit(code) : LogicTable & ~bit(code);
            if (depth[k] == 1)
                if (const int at = find_last(s, from, to, OneByte{code}); at >= from)
                    LogicPos[code] = static_cast<int16_t>(at);
        }
        const bool top_open = Last31Pointer > base();
        if (!top_open && depth[kLinks] == 0)
            return; // none open above the base before or after, whatever opened and closed between
        const int last = find_last(s, from, to, links_and_bitmaps);
        if (last < from)
            return; // nothing of the stack's happened in the stretch
        if (top_open)
            LogicTable &= ~bit(pop(*this));
        if (depth[kLinks] == 1) { // then the last of the stack's markers opened
            push(*this, s[last]);
            LogicTable |= bit(s[last]);
            LogicPos[s[last]] = static_cast<int16_t>(last);
        }
    }
};

} // namespace

extern "C" int16_t TAGWEFT_CALL WhereUnBalanced(const unsigned char *strng, int16_t start, int16_t end)
{
    // 0-based indices [start, end), ending early at the terminator; a
    // negative start is taken as 0. An empty stretch or text examines no
    // byte: no tables are set up for it. A start past the terminator
    // examines none either; the text before it is measured first, so that
    // nothing past the terminator is read.
    if (start >= end || strng[0] == 0)
        return -1;
    const int max = clamp(static_cast<int>(end), 0, kMaxLength);
    int i = start < 0 ? 0 : start;
    if (i > 0 && prefix_length(strng, i) < i)
        return -1;
    // Up to the first marker nothing is open: a text without one, as short
    // texts mostly are, is done without tables.
    i = find_first_or_end_unprobed(strng, i, max, kMarkers);
    if (i >= max || strng[i] == 0)
        return -1;
    Tables t;

    // While each pairing only alternates between none and one open (the
    // links' counted above the starts held below the top of the stack, see
    // base), the scan can take a whole stretch at once up to the first
    // marker that would break that, or that opens a start held below, or to
    // the end; it measures the text as it goes. That marker goes by the
    // rules on its own. Where a stretch ends soon after it began, the
    // markers are close together and stretches do not pay: the next bytes
    // go by the rules byte by byte before a stretch is tried again, a run
    // that doubles while stretches keep ending soon and starts short again
    // after a long one. So a text where stretches break at every few markers
    // costs a little more than byte by byte, and one with a single early
    // break (the marker-dense texts that nest only at their start) does not
    // pay for a long run.
    constexpr int kShortStretch = 64;
    constexpr int kFirstDenseRun = 32, kLongestDenseRun = 4096;
    int run_length = kFirstDenseRun;
    int dense_until = 0; // byte by byte up to here
    while (i < max) {
        if (i < dense_until) {
            const int to = dense_until < max ? dense_until : max;
            if (const int at = t.dense_run(strng, i, to, i); at >= 0)
                return static_cast<int16_t>(at);
            if (i < to) // the terminator
                break;
            continue;
        }
        int depth[DepthPairs::kCount] = {t.is_open(kFontStart), t.is_open(kIndentStart), t.Last31Pointer - t.base()};
        const int stop = find_first_depth_break_or_end(strng, i, max, pairings, t.barred(), depth);
        t.take_stretch(strng, i, stop, depth);
        if (stop - i < kShortStretch) {
            dense_until = stop + run_length;
            run_length = run_length < kLongestDenseRun ? 2 * run_length : run_length;
        } else {
            run_length = kFirstDenseRun;
        }
        i = stop;
        if (i >= max || strng[i] == 0)
            break;
        if (const int at = t.step(strng[i], i); at >= 0)
            return static_cast<int16_t>(at);
        ++i;
    }

    // Left open at the end: the lowest code is reported, not the earliest.
    for (int c = 0; c <= kIndentStart; ++c)
        if (t.is_open(c))
            return t.LogicPos[static_cast<std::size_t>(c)];
    return -1;
}
TAGWEFT_EXPORT_ALIAS(WhereUnBalanced, WHEREUNBALANCED)
