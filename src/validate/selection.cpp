// SPDX-License-Identifier: MIT
// The selection validators' phases on a text of any length, each search
// made by the scanning layer.
#include "validate/selection.hpp"

#include "model/text.hpp"
#include "scan/scan.hpp"
#include "validate/phases.hpp"

namespace tagweft::selection {

using namespace model;
using namespace scan;

// NoBadMarker over a selected text of any length, measured as it is
// searched. It is searched one window of kMaxLength bytes at a time, so
// that no index outgrows an int however long the text is.
int check_selected_text(const Scan &check, const byte *sel)
{
    // A caret's selected text is empty: no call to measure it.
    if (*sel == kTerminator)
        return 0;
    for (;; sel += kMaxLength) {
        const int i = find_first_or_end(sel, 0, kMaxLength, Table{&check.acts_on()});
        if (i == kMaxLength)
            continue;
        if (sel[i] == kTerminator)
            return 0;
        return phases::refusal(check[sel[i]], sel[i]);
    }
}

namespace {

// The last member of a scan's set in [0, max), all of it text up to the
// terminator, or -1, with the bytes read in `length`: by the scan's fold
// where its set is keyed, which passes the steps that cannot hold a member
// at about the length measure's speed.
int last_to_end(const Scan &scan, const byte *s, int max, int &length)
{
    if (scan.has_own_fold())
        return find_last_folded_to_end(s, max, scan.folded(), length);
    if (scan.keyed())
        return find_last_to_end(s, max, Keyed{&scan.acts_on()}, length);
    return find_last_to_end(s, max, Table{&scan.acts_on()}, length);
}

// The last member of the scan's set in [0, to), all of it text, or -1. The
// bytes just before `to` are searched backward first, where the member
// sought usually is; the rest in one forward pass, which reads a text that
// holds no member (or none near) faster than a backward scan does.
template <class Set>
int last_before(const Scan &scan, const byte *s, int to, Set set)
{
    constexpr int kNear = 256;
    const int near = to > kNear ? to - kNear : 0;
    const int i = find_last(s, near, to, set);
    if (i >= near || near == 0)
        return i;
    int length = 0;
    return last_to_end(scan, s, near, length);
}

// The text bytes among the first `count`, as prefix_length gives it, byte
// by byte for a count of a few bytes (a position near the text's start),
// where a vector call costs more than the bytes.
int bytes_before(const byte *s, int count)
{
    constexpr int kFew = 16;
    if (count > kFew)
        return prefix_length(s, count);
    int n = 0;
    while (n < count && s[n] != kTerminator)
        ++n;
    return n;
}

// The searches of the phases over a text of any length, each scan's set
// searched by the scanning layer.
class LongSearch {
public:
    LongSearch(const Routine &r, const byte *strng) : r_(r), strng_(strng) {}

    // The first member at or after `from`, or the text's end. A keyed set
    // is searched by its fold, which passes the steps that cannot hold a
    // member (line breaks and other markers among them) at about the length
    // measure's speed; one without a fold of its own, with the test of each
    // step's least bytes first, at that speed where the text holds none as
    // low as its highest member.
    int first_or_end(Searched which, int from) const
    {
        const Scan &s = scan(which);
        if (s.keyed())
            return find_first_folded_or_end(strng_, from, kMaxLength, s.folded());
        return find_first_or_end(strng_, from, kMaxLength, Table{&s.acts_on()});
    }
    // The last member before `to`, or -1.
    int last_before(Searched which, int to) const
    {
        return with_set(which, [&](auto set) { return selection::last_before(scan(which), strng_, to, set); });
    }
    // The last member in [from, to), or from - 1.
    int last_in(Searched which, int from, int to) const
    {
        return with_set(which, [&](auto set) { return find_last(strng_, from, to, set); });
    }
    // The text bytes among the first `count`, as bytes_before gives it,
    // and the last member among them (or -1) in `last`: one pass that
    // measures and searches, byte by byte for a count of a few bytes. A
    // prefix of a few hundred bytes is measured, then searched back: the
    // fused pass's set-up costs more than reading those bytes twice.
    int measured_last(Searched which, int count, int &last) const
    {
        constexpr int kFew = 16, kNear = 256;
        if (count > kFew && count <= kNear) {
            const int n = prefix_length(strng_, count);
            last = last_in(which, 0, n);
            return n;
        }
        if (count <= kFew) {
            const ByteSet &set = scan(which).acts_on();
            int n = 0;
            last = -1;
            for (; n < count && strng_[n] != kTerminator; ++n)
                if (set.contains(strng_[n]))
                    last = n;
            return n;
        }
        int length = 0;
        last = last_to_end(scan(which), strng_, count < kMaxLength ? count : kMaxLength, length);
        return length;
    }
    // f called with a scan's set in the form its searches take: keyed
    // where it is one, else by its pair of nibble tables.
    template <class F>
    int with_set(Searched which, F f) const
    {
        const Scan &s = scan(which);
        return s.keyed() ? f(Keyed{&s.acts_on()}) : f(Table{&s.acts_on()});
    }
    // The first member in [from, to), or `to`.
    int first(Searched which, int from, int to) const
    {
        return find_first(strng_, from, to, Table{&scan(which).acts_on()});
    }

    const Scan &scan(Searched which) const
    {
        switch (which) {
        case Searched::leading_space_skip:
            return r_.leading_space_skip;
        case Searched::start_scan:
            return r_.start_scan;
        case Searched::look_back:
            return r_.look_back;
        case Searched::end_scan:
            return r_.end_scan;
        case Searched::end_scan_in_bitmap:
            return *r_.end_scan_in_bitmap;
        case Searched::widened_range_check:
            break;
        }
        return *r_.widened_range_check;
    }

    const Routine &r_;
    const byte *strng_;
};

} // namespace

std::int16_t validate_text(const Routine &routine, const unsigned char *strng, const unsigned char *SelText,
                           std::int16_t *start, std::int16_t *end)
{
    const auto measure = [strng](int from, int count) { return bytes_before(strng + from, count); };
    return phases::run(routine, LongSearch(routine, strng), measure, strng, SelText, start, end);
}

} // namespace tagweft::selection
