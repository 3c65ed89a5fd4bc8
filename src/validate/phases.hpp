// SPDX-License-Identifier: MIT
// The phases every selection validator runs, in order, over the searches
// that a text's length calls for: the scanning layer's on any text
// (selection.cpp), masks of one register on a text that ends within it
// (short_text.hpp). What each scan does at a byte comes from the
// validator's Routine; the order of the phases, the handling of the
// terminator and of the text's beginning, and the values left in the
// caller's integers are the same for all of them.
#pragma once

#include <cstdint>

#include "model/text.hpp"
#include "validate/selection.hpp"

namespace tagweft::selection {

// NoBadMarker over a selected text of any length: 0, or the refusal.
int check_selected_text(const Scan &check, const byte *sel);

namespace phases {

using model::kMaxLength;
using model::kSpace;
using model::kTerminator;

inline int refusal(const Action &action, byte b) { return action.code != 0 ? action.code : -static_cast<int>(b); }

// One call's working state, and the phases in their order. S and E are the
// working values throughout; a refusal returns with them as they are at that
// moment, and only success makes them 1-based again. Each phase returns 0 to
// go on, or the refusal code that ends the call.
template <class Search>
class Phases {
public:
    // `before_start` is the last byte of HaveStart's set before S, or -1,
    // found as the bytes before S were measured.
    Phases(const Routine &r, const Search &search, const byte *strng, const byte *sel, int &S, int &E,
           int before_start)
        : r_(r), search_(search), strng_(strng), sel_(sel), S(S), E(E), known_to_(S - 1), known_last_(before_start)
    {
    }

    // The whole call, on the 1-based S and E of an accepted call.
    int run()
    {
        Normalisation();
        int code = TerminatorTest();
        if (code == 0)
            code = LeadingSpaceSkip();
        if (code == 0)
            code = HaveStart();
        if (code == 0)
            code = NewStart();
        if (code == 0)
            code = NoBadMarker();
        if (code == 0)
            code = EndScan();
        if (code == 0)
            code = Done();
        return code;
    }

private:
    // An end not above the start selects the byte at the start; both become
    // 0-based.
    void Normalisation()
    {
        if (E <= S)
            E = S + 1;
        --S;
        --E;
    }

    int TerminatorTest() const { return at_end(S) ? kAtTerminator : 0; }

    // Spaces at S are passed over. Spaces that run into the terminator leave
    // S where it is.
    int LeadingSpaceSkip()
    {
        if (strng_[S] != kSpace)
            return 0;
        const int i = search_.first_or_end(Searched::leading_space_skip, S);
        spaces_from_ = S;
        spaces_to_ = i;
        if (at_end(i))
            return 0;
        const Action &a = r_.leading_space_skip[strng_[i]];
        if (a.step == Step::Refuse)
            return refusal(a, strng_[i]);
        S = i + a.shift;
        return 0;
    }

    // Back to where the word or line begins. S stands on the terminator only
    // when the skip stepped past a marker 7 that ends the text; the
    // terminator stops nothing, so the scan then begins with the byte before
    // it.
    int HaveStart()
    {
        start_scan_to_ = at_end(S) ? S : S + 1;
        const int i = last_start_member(start_scan_to_);
        ran_off_ = i < 0;
        if (ran_off_)
            return 0;
        const Action &a = r_.start_scan[strng_[i]];
        if (a.step == Step::Refuse)
            return refusal(a, strng_[i]);
        IsBitmap = a.step == Step::StopOnBitmap;
        S = i + a.shift; // -1 for a bitmap start at index 0
        return 0;
    }

    // The last member of HaveStart's set before `to`, which is at least
    // the S the call began with: the bytes before that are already known,
    // and those from it on are its byte, or the spaces the skip passed and
    // the byte or two after them.
    int last_start_member(int to) const
    {
        int i;
        if (spaces_to_ > known_to_ && spaces_to_ <= to) {
            i = search_.last_in(Searched::start_scan, spaces_to_, to);
            if (i < spaces_to_)
                i = r_.start_scan[kSpace].step != Step::Pass ? spaces_to_ - 1 : -1;
        } else {
            i = search_.last_in(Searched::start_scan, known_to_, to);
        }
        return i >= known_to_ ? i : known_last_;
    }

    // Further back for a start marker that the selection would lie inside.
    // When HaveStart ran off the text's beginning there is nothing further
    // back to look at, and the selection begins at the text's first byte.
    int NewStart()
    {
        if (ran_off_) {
            S = -1;
            return 0;
        }
        const int j = search_.last_before(Searched::look_back, S + 1);
        if (j >= 0 && r_.look_back[strng_[j]].step == Step::Refuse)
            return refusal(r_.look_back[strng_[j]], strng_[j]);
        return 0;
    }

    // A caret's selected text is empty: no call to search it.
    int NoBadMarker() const
    {
        return *sel_ == kTerminator ? 0 : selection::check_selected_text(r_.selected_text_check, sel_);
    }

    // Forward to where the word or line ends. It begins at most at the
    // terminator, which ends it with E on the terminator's index.
    int EndScan()
    {
        const bool in_bitmap = IsBitmap && r_.end_scan_in_bitmap;
        const Scan &scan = in_bitmap ? *r_.end_scan_in_bitmap : r_.end_scan;
        // Where E lies among the spaces that the skip passed over and the
        // scan passes over spaces, it goes on from where the skip ended:
        // a long run of spaces is read once, not twice.
        const bool in_spaces = E >= spaces_from_ && E < spaces_to_ && scan[kSpace].step == Step::Pass;
        const int k = search_.first_or_end(in_bitmap ? Searched::end_scan_in_bitmap : Searched::end_scan,
                                           in_spaces ? spaces_to_ : E);
        // The spaces between E and where the scan began hold no byte that
        // the widened check refuses: it refuses only what the end scan does.
        end_scan_from_ = E;
        if (at_end(k)) {
            E = k;
            return 0;
        }
        const Action &a = scan[strng_[k]];
        if (a.step == Step::Refuse)
            return refusal(a, strng_[k]);
        E = k + a.shift;
        return 0;
    }

    // The optional check of the whole widened range, then success. Every
    // byte it refuses, HaveStart and the end scan refuse too, and neither
    // moves its value past the bytes it read (scans_cover_widened_check):
    // the range holds no such byte from its start to where HaveStart
    // began, nor from where the end scan began to its end. Only the bytes
    // between, those of the selection itself, are searched; for a caret
    // that is none.
    int Done()
    {
        if (r_.widened_range_check) {
            const Scan &check = *r_.widened_range_check;
            const int tempstart = S < 0 ? 0 : S;
            const int from = start_scan_to_ > tempstart ? start_scan_to_ : tempstart;
            const int to = end_scan_from_ < E ? end_scan_from_ : E;
            const int m = from < to ? search_.first(Searched::widened_range_check, from, to) : to;
            if (m < to)
                return refusal(check[strng_[m]], strng_[m]);
        }
        ++S;
        ++E;
        return 0;
    }

    // Whether index i is the text's end: its terminator, or the end of the
    // bytes the library looks at. The scans measure the text as they go,
    // and stop there.
    bool at_end(int i) const { return i >= kMaxLength || strng_[i] == kTerminator; }

    const Routine &r_;
    const Search &search_;
    const byte *strng_;
    const byte *sel_;
    int &S;
    int &E;
    // HaveStart's set over the bytes before the S the call began with: its
    // last member there, or -1.
    int known_to_, known_last_;
    bool IsBitmap = false;
    bool ran_off_ = false; // HaveStart met no byte that stops it
    // Where HaveStart began, scanning back, and where the end scan began.
    int start_scan_to_ = 0, end_scan_from_ = 0;
    // The spaces [spaces_from_, spaces_to_) that the leading-space skip
    // passed over; none where it did not run.
    int spaces_from_ = 0, spaces_to_ = 0;
};

// A call outside the accepted ranges is taken as the nearest accepted one:
// S into 1..n + 1, then an E beyond the terminator's position (and so above
// S) onto it. An E not above S stays: it selects one byte. The bytes before
// S are measured by the search that also finds HaveStart's last member
// among them; `bytes_before` measures `count` bytes of the text from `from`
// (all of them, or up to its end), those before E.
template <class Search, class Measure>
std::int16_t run(const Routine &routine, const Search &search, Measure bytes_before, const unsigned char *strng,
                 const unsigned char *SelText, std::int16_t *start, std::int16_t *end)
{
    int last_start = -1;
    const int before_start = search.measured_last(Searched::start_scan, *start - 1, last_start);
    int S = before_start + 1;
    int E = *end;
    if (E > S) {
        const int before_end = before_start + bytes_before(before_start, E - 1 - before_start);
        if (before_end < E - 1)
            E = before_end + 1;
    }

    const int result =
        Phases<Search>(routine, search, strng, reinterpret_cast<const byte *>(SelText), S, E, last_start).run();

    // Both values lie in -1..n + 1, and n + 1 is at most 32,767.
    *start = static_cast<std::int16_t>(S);
    *end = static_cast<std::int16_t>(E);
    return static_cast<std::int16_t>(result);
}

} // namespace phases
} // namespace tagweft::selection
