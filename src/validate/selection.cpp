// The phases every selection validator runs, in order. What each scan does
// at a byte comes from the validator's Routine; the order of the phases, the
// handling of the terminator and of the text's beginning, and the values left
// in the caller's integers are the same for all of them.
#include "validate/selection.hpp"

#include "scan/scan.hpp"
#include "model/text.hpp"

namespace tagweft::selection {

namespace {

using namespace model;
using namespace scan;

int refusal(const Action &action, byte b) { return action.code != 0 ? action.code : -static_cast<int>(b); }

// NoBadMarker over a selected text of any length. It is searched one window
// of kMaxLength bytes at a time, so that no index outgrows an int however
// long the text is.
int check_selected_text(const Scan &check, const byte *sel)
{
    for (;;) {
        const int len = prefix_length(sel, kMaxLength);
        const int i = find_first(sel, 0, len, check.acts_on());
        if (i < len)
            return refusal(check[sel[i]], sel[i]);
        if (len < kMaxLength)
            return 0;
        sel += len;
    }
}

// The phases, on the 1-based S and E of an accepted call. S and E are the
// working values throughout; a refusal returns with them as they are at that
// moment, and only success makes them 1-based again. n is the terminator's
// index.
int run(const Routine &r, const byte *strng, int n, const byte *sel, int &S, int &E)
{
    // Normalisation: an end not above the start selects the byte at the start.
    if (E <= S)
        E = S + 1;
    --S;
    --E;
    bool IsBitmap = false;

    // Terminator test.
    if (S == n)
        return kAtTerminator;

    // Leading-space skip. Spaces that run into the terminator leave S where
    // it is.
    if (strng[S] == kSpace) {
        const int i = find_first(strng, S, n, r.leading_space_skip.acts_on());
        if (i < n) {
            const Action &a = r.leading_space_skip[strng[i]];
            if (a.step == Step::Refuse)
                return refusal(a, strng[i]);
            S = i + a.shift;
        }
    }

    // HaveStart. S stands on the terminator only when the skip stepped past a
    // marker 7 that ends the text; the terminator stops nothing, so the scan
    // then begins with the byte before it.
    const int i = find_last(strng, 0, S < n ? S + 1 : n, r.start_scan.acts_on());
    const bool ran_off = i < 0;
    if (!ran_off) {
        const Action &a = r.start_scan[strng[i]];
        if (a.step == Step::Refuse)
            return refusal(a, strng[i]);
        IsBitmap = a.step == Step::StopOnBitmap;
        S = i + a.shift; // -1 for a bitmap start at index 0
    }

    // NewStart. When the start scan ran off the text's beginning there is
    // nothing further back to look at.
    if (ran_off) {
        S = -1;
    } else {
        const int j = find_last(strng, 0, S + 1, r.look_back.acts_on());
        if (j >= 0 && r.look_back[strng[j]].step == Step::Refuse)
            return refusal(r.look_back[strng[j]], strng[j]);
    }

    // NoBadMarker.
    if (const int code = check_selected_text(r.selected_text_check, sel))
        return code;

    // The end scan. It begins at most at the terminator, which ends it with E
    // on the terminator's index.
    const Scan &end_scan = IsBitmap && r.end_scan_in_bitmap ? *r.end_scan_in_bitmap : r.end_scan;
    const int k = find_first(strng, E, n, end_scan.acts_on());
    if (k < n) {
        const Action &a = end_scan[strng[k]];
        if (a.step == Step::Refuse)
            return refusal(a, strng[k]);
        E = k + a.shift;
    } else {
        E = n;
    }

    // Done.
    if (r.widened_range_check) {
        const int tempstart = S < 0 ? 0 : S;
        const int m = find_first(strng, tempstart, E, r.widened_range_check->acts_on());
        if (m < E)
            return refusal((*r.widened_range_check)[strng[m]], strng[m]);
    }
    ++S;
    ++E;
    return 0;
}

} // namespace

std::int16_t validate(const Routine &routine, const unsigned char *strng, const char *SelText, std::int16_t *start,
                      std::int16_t *end)
{
    const int n = text_length(strng);

    // A call outside the accepted ranges is taken as the nearest accepted
    // one: S into 1..n + 1, then an E beyond the terminator's position (and
    // so above S) onto it. An E not above S stays: it selects one byte.
    int S = clamp(*start, 1, n + 1);
    int E = *end;
    if (E > n + 1)
        E = n + 1;

    const int result = run(routine, strng, n, reinterpret_cast<const byte *>(SelText), S, E);

    // Both values lie in -1..n + 1, and n + 1 is at most 32,767.
    *start = static_cast<std::int16_t>(S);
    *end = static_cast<std::int16_t>(E);
    return static_cast<std::int16_t>(result);
}

} // namespace tagweft::selection
