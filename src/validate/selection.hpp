// SPDX-License-Identifier: MIT
// The selection validators' shared machinery.
//
// Every validator runs the same phases in the same order:
//
//   normalisation, terminator test, leading-space skip,
//   HaveStart  (back to where the word or line begins),
//   NewStart   (look further back for a start marker the selection lies in),
//   NoBadMarker (the selected text holds no byte that may not stand in it),
//   the end scan (forward to where the word or line ends),
//   Done       (an optional check of the whole widened range, then success).
//
// The validators differ only in what each scan does at each byte value. A
// Routine holds one Scan per phase; a Scan is a 256-entry action table built
// at compile time from an ordered list of rules, where the first rule whose
// byte set holds the byte decides and a byte that no rule names is passed
// over. Each validator's definition is therefore a handful of rule lists, one
// line per scan. The terminator is no byte of any rule: the scans deal with
// it themselves, the same way for every validator.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "model/markers.hpp"
#include "scan/shapes.hpp"

namespace tagweft::selection {

using model::byte;
using model::ByteSet;

// Result codes shared by the validators. A refusal for a marker met in the
// text is minus that marker.
inline constexpr int kAtTerminator = -10;        // the selection starts at the end of the text
inline constexpr int kMarkerInSelection = -9;    // SelText holds a marker that may not stand in it
inline constexpr int kLineBreakInSelection = -8; // SelText holds a line break

// What a scan does on meeting a byte.
enum class Step : std::uint8_t {
    Pass,         // go on with the next byte
    Stop,         // end the scan: the working value becomes the byte's index + shift
    StopOnBitmap, // as Stop, and the selection now begins with a bitmap reference (IsBitmap)
    Refuse,       // end the call with `code`, or with minus the byte when `code` is 0
};

struct Action {
    Step step = Step::Pass;
    std::int8_t shift = 0;
    std::int8_t code = 0;
};

struct Rule {
    ByteSet bytes;
    Action action;
};

// Refuse with minus the byte met.
constexpr Rule refuse(const ByteSet &bytes) { return {bytes, {Step::Refuse, 0, 0}}; }
// Refuse with a fixed code.
constexpr Rule refuse(const ByteSet &bytes, int code)
{
    return {bytes, {Step::Refuse, 0, static_cast<std::int8_t>(code)}};
}
// Stop with the working value at the byte's index + shift.
constexpr Rule stop(const ByteSet &bytes, int shift = 0)
{
    return {bytes, {Step::Stop, static_cast<std::int8_t>(shift), 0}};
}
// As stop, and set IsBitmap.
constexpr Rule stop_on_bitmap(const ByteSet &bytes, int shift)
{
    return {bytes, {Step::StopOnBitmap, static_cast<std::int8_t>(shift), 0}};
}

class Scan {
public:
    // A scan that passes over every byte.
    constexpr Scan() = default;

    // The first rule that holds decides.
    constexpr Scan(std::initializer_list<Rule> rules)
    {
        for (int b = 1; b < 256; ++b) {
            for (const Rule &rule : rules) {
                if (rule.bytes.contains(static_cast<byte>(b))) {
                    actions_[b] = rule.action;
                    break;
                }
            }
        }
        acts_on_ = ByteSet::where([&actions = actions_](byte b) { return actions[b].step != Step::Pass; });
        keyed_ = scan::fits_keyed(acts_on_);
        if (keyed_) {
            // The fold is taken where it passes fewer of the line breaks
            // and markers that are no members than the test of the least
            // bytes does (a step passes it where no byte is as low as the
            // highest member): where it does not, that test costs one
            // operation a register less.
            const scan::Fold fold = scan::best_fold(acts_on_, model::markers_all);
            const scan::Fold least_bytes = by_least_bytes();
            const auto strays = [this](auto passes) {
                int n = 0;
                for (int b = 1; b < 256; ++b)
                    if (!acts_on_.contains(static_cast<byte>(b)) && passes(b) &&
                        (model::markers_all.contains(static_cast<byte>(b)) || b == '\n' || b == '\r'))
                        ++n;
                return n;
            };
            if (fold.cost >= 0 && strays([&fold](int b) { return fold.passes(b); }) <
                                      strays([&least_bytes](int b) { return least_bytes.passes(b); }))
                fold_ = fold;
            else
                fold_ = least_bytes;
        }
    }

    constexpr const Action &operator[](byte b) const { return actions_[b]; }

    // The bytes at which the scan does something other than go on: what the
    // search primitives look for.
    constexpr const ByteSet &acts_on() const { return acts_on_; }
    // Whether that set is also a keyed one (scan/shapes.hpp), which a
    // search tests by one table lookup a register instead of two.
    constexpr bool keyed() const { return keyed_; }
    // A keyed set in the form the folded searches take (FoldedKeyed), with
    // the fold by which they pass the steps that cannot hold a member: the
    // one that no line break and as few other markers as may be pass, so
    // that text of other markers is passed as quickly as text without any;
    // where no fold passes fewer of those than the test of the least bytes,
    // that test, as a fold of nothing.
    scan::FoldedKeyed folded() const { return {scan::Keyed{&acts_on_}, fold_.flip, fold_.fill, fold_.top}; }
    // Whether that fold is one of the set's own, not the least bytes' test
    // (whose cost is 0: every fold of its own passes the terminator at
    // least).
    constexpr bool has_own_fold() const { return keyed_ && fold_.cost > 0; }

private:
    // The test of each step's least bytes as a fold of nothing: a step
    // whose bytes are all above the set's highest member holds none.
    constexpr scan::Fold by_least_bytes() const { return {0, 0, scan::highest_member(acts_on_), 0}; }

    std::array<Action, 256> actions_{};
    ByteSet acts_on_{};
    bool keyed_ = false;
    scan::Fold fold_{};
};

// What distinguishes one validator from another: one scan per phase.
// S is the working start, E the working end, both 0-based.
struct Routine {
    // Forward from S over spaces; made only when the byte at S is a space.
    // Every byte but the space must stop or refuse (skips_only_spaces).
    Scan leading_space_skip;
    // HaveStart: backward from S to index 0; a stop sets the new start.
    Scan start_scan;
    // NewStart: backward from the new start to index 0; a stop ends it.
    Scan look_back;
    // NoBadMarker: forward over the whole of SelText; refusals only.
    Scan selected_text_check;
    // Forward from E; a stop sets the new end.
    Scan end_scan;
    // The end scan once HaveStart has met a bitmap start (IsBitmap), for the
    // validators whose start scan has a StopOnBitmap rule.
    std::optional<Scan> end_scan_in_bitmap;
    // Done: over [max(S, 0), E) before success; refusals only, each of a
    // byte that the start scan and the end scans refuse too
    // (scans_cover_widened_check).
    std::optional<Scan> widened_range_check;
};

// The byte set of the listed values.
constexpr ByteSet bytes(std::initializer_list<byte> members)
{
    return ByteSet::where([members](byte b) {
        for (byte m : members)
            if (m == b)
                return true;
        return false;
    });
}

// Sets that several validators' rules use.
inline constexpr ByteSet every_byte_but_space = ByteSet::range(1, 255).without(bytes({model::kSpace}));
inline constexpr ByteSet below_space = ByteSet::range(1, model::kSpace - 1);

// Whether a leading-space skip passes over the space and nothing else, so
// that it ends at the first byte that is not a space. Each validator checks
// its Routine with a static_assert.
consteval bool skips_only_spaces(const Scan &skip)
{
    for (int b = 1; b < 256; ++b)
        if ((skip[static_cast<byte>(b)].step == Step::Pass) != (b == model::kSpace))
            return false;
    return true;
}

// Whether the bytes that HaveStart and the end scans pass over need no
// widened-range check: every byte the check refuses they refuse too, no
// stop of HaveStart sets the start before the byte that stopped it, and no
// stop of an end scan sets the end after it. Done then searches only the
// bytes between the two scans' beginnings. Each validator with such a
// check asserts it of its Routine.
consteval bool scans_cover_widened_check(const Routine &r)
{
    if (!r.widened_range_check)
        return true;
    const Scan &end_in_bitmap = r.end_scan_in_bitmap ? *r.end_scan_in_bitmap : r.end_scan;
    for (int v = 1; v < 256; ++v) {
        const byte b = static_cast<byte>(v);
        if (r.start_scan[b].shift < 0 || r.end_scan[b].shift > 0 || end_in_bitmap[b].shift > 0)
            return false;
        if ((*r.widened_range_check)[b].step == Step::Refuse &&
            !(r.start_scan[b].step == Step::Refuse && r.end_scan[b].step == Step::Refuse &&
              end_in_bitmap[b].step == Step::Refuse))
            return false;
    }
    return true;
}

// Whether every scan of a routine searches for a set that one pair of
// nibble tables holds, the form its searches are compiled for
// (scan/shapes.hpp). Each validator asserts it of its Routine.
consteval bool searches_fit_tables(const Routine &r)
{
    const auto fits = [](const Scan &scan) { return scan::fits_table(scan.acts_on()); };
    return fits(r.leading_space_skip) && fits(r.start_scan) && fits(r.look_back) && fits(r.selected_text_check) &&
           fits(r.end_scan) && (!r.end_scan_in_bitmap || fits(*r.end_scan_in_bitmap)) &&
           (!r.widened_range_check || fits(*r.widened_range_check));
}

// The scans of a routine that search the text, as the phases name them to
// their searches.
enum class Searched : std::uint8_t {
    leading_space_skip,
    start_scan,
    look_back,
    end_scan,
    end_scan_in_bitmap,
    widened_range_check,
};

// Runs `routine` on the caller's arguments, the scanning layer making every
// search: the shared body of every validator export on a text that does not
// end within its first register (short_text.hpp).
std::int16_t validate_text(const Routine &routine, const unsigned char *strng, const unsigned char *SelText,
                           std::int16_t *start, std::int16_t *end);

} // namespace tagweft::selection
