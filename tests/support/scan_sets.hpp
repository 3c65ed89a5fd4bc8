// SPDX-License-Identifier: MIT
// The sets the scanning layer's tests and fuzz target hand to every
// implementation: the forms the exports pass, made from the model's sets
// and a few of the exports' own.
#pragma once

#include "scan/scan.hpp"

namespace tagweft::test::scan_sets {

using model::ByteSet;

inline constexpr ByteSet kLinkStops{"\37\n\r"}; // MarkerFindEnd's for a link
inline constexpr ByteSet kBraces{"\\{}"};       // GetParseStatus's
inline constexpr ByteSet kWordEnds = model::punctuation | model::white_space | ByteSet{"\34\35"};
inline constexpr ByteSet kNotSpace = ByteSet::range(1, 255).without(ByteSet::of(' '));
inline constexpr ByteSet kKept = model::letter_or_digit | ByteSet::of('_'); // ReplaceSpaces'
inline constexpr scan::KeptSums kKeptSums = scan::kept_sums(kKept);
inline constexpr scan::Table kKeptTable = scan::table(kKept, kKeptSums); // as ReplaceSpaces passes it
inline constexpr scan::CountDifference kStartsLessEnds{model::start_markers_all, model::end_markers_all};
inline constexpr scan::CountedUnmatched kEnclosing{model::get_markers::delimits, ByteSet{"\35\37"}, 3, 28};
// The markers' pairings, as WhereUnBalanced takes them.
inline const model::DepthPairs kPairings({ByteSet::of(3), ByteSet::of(7), ByteSet{"\1\2\4\5\6"}},
                                         {ByteSet::of(28), ByteSet::of(29), ByteSet::of(31)});

// The folded sets of the exports (MarkerFindEnd's stops, MarkerType's and
// InsideMarker's markers), and three that no export passes: the start
// markers, two stops, and a stop that is a letter.
inline constexpr ByteSet kOneEnd = ByteSet::of(31), kFontEnd = ByteSet::of(28), kIndentEnd = ByteSet::of(29),
                         kReturnOrEnd{"\r\37"}, kLetter = ByteSet::of('a');
// ValidateIndent's start scan's set, and its fold that spares the markers
// and lets the carriage return pass (the line feed is a member).
inline constexpr ByteSet kIndentStartScan{"\5\6\7\n"};
consteval scan::FoldedKeyed sparing_markers(const ByteSet &s)
{
    const scan::Fold f = scan::best_fold(s, model::markers_all);
    return {scan::keyed(s), f.flip, f.fill, f.top};
}
inline constexpr scan::FoldedKeyed kFoldedSets[] = {
    scan::folded_keyed(kLinkStops),      scan::folded_keyed(kOneEnd),       scan::folded_keyed(kFontEnd),
    scan::folded_keyed(kIndentEnd),      scan::folded_keyed(kReturnOrEnd),  scan::folded_keyed(kLetter),
    scan::folded_keyed(model::link_family), scan::folded_keyed(model::markers_all),
    scan::folded_keyed(model::start_markers_all), sparing_markers(kIndentStartScan)};
static_assert(sparing_markers(kIndentStartScan).fold('\r') <= sparing_markers(kIndentStartScan).top &&
              sparing_markers(kIndentStartScan).fold(2) > sparing_markers(kIndentStartScan).top);

} // namespace tagweft::test::scan_sets
