// SPDX-License-Identifier: MIT
// The capitalised export names as forwarding functions, for builds in which
// they cannot be aliases of the mixed-case functions (see export.hpp). Each
// definition must match the header's declaration of the same name, or the
// compiler refuses the conflicting C function.
#include "tagweft.h"

// Gives each capitalised export name a body of its own that passes its arguments on unchanged and
// returns the mixed-case function's int16_t as it is, so no text is examined and no state kept
// here. The parameter and argument lists are each passed in their own parentheses, which keep
// their commas from splitting the macro's arguments and then serve as the parentheses of the
// definition and of the call. WHEREUNBALANCED, for one, becomes a function whose body is return
// WhereUnBalanced(s, a, b).
#define TAGWEFT_FORWARD(exported_name, function, parameters, arguments) \
    int16_t TAGWEFT_CALL exported_name parameters { return function arguments; }

using Text = const unsigned char *;
using Buffer = unsigned char *;

extern "C" {

// The argument list must repeat the parameters in order, as the compiler cannot notice two int16_t
// values exchanged: with (s, b, a) here, a range of 2 to 5 would arrive as start 5 and end 2, and
// MarkerBalance would return 0 without looking at a marker. A new export needs a line here as well
// as its TAGWEFT_EXPORT_ALIAS, which expands to nothing in builds that forward.
TAGWEFT_FORWARD(MARKERBALANCE, MarkerBalance, (Text s, int16_t a, int16_t b), (s, a, b))
TAGWEFT_FORWARD(MARKERTYPE, MarkerType, (Text s, int16_t a), (s, a))
TAGWEFT_FORWARD(FINDPREVINSTR, FindPrevInstr, (Text s, Text p, int16_t a), (s, p, a))
TAGWEFT_FORWARD(GETMARKERS, GetMarkers, (Text s, int16_t a, int16_t *t, int16_t *f), (s, a, t, f))
TAGWEFT_FORWARD(CONVERTMARKERS, ConvertMarkers, (Buffer s, int16_t w, int16_t a, int16_t b), (s, w, a, b))
TAGWEFT_FORWARD(MARKERCOUNT, MarkerCount, (Text s, int16_t a, int16_t c), (s, a, c))
TAGWEFT_FORWARD(MARKERTOTAL, MarkerTotal, (Text s, int16_t c), (s, c))
TAGWEFT_FORWARD(VALIDATEJUMP, ValidateJump, (Text s, Text t, int16_t *a, int16_t *b), (s, t, a, b))
TAGWEFT_FORWARD(VALIDATEPOPUP, ValidatePopUp, (Text s, Text t, int16_t *a, int16_t *b), (s, t, a, b))
TAGWEFT_FORWARD(VALIDATEBITMAP, ValidateBitMap, (Text s, Text t, int16_t *a, int16_t *b), (s, t, a, b))
TAGWEFT_FORWARD(VALIDATEFONT, ValidateFont, (Text s, Text t, int16_t *a, int16_t *b), (s, t, a, b))
TAGWEFT_FORWARD(VALIDATEINDENT, ValidateIndent, (Text s, Text t, int16_t *a, int16_t *b), (s, t, a, b))
TAGWEFT_FORWARD(ANYMARKER, AnyMarker, (Text s, int16_t a, int16_t b), (s, a, b))
TAGWEFT_FORWARD(ISWORDDELIMITER, IsWordDelimiter, (Text s), (s))
TAGWEFT_FORWARD(REMOVEMARKERS, RemoveMarkers, (Buffer s), (s))
TAGWEFT_FORWARD(MARKERFINDSTART, MarkerFindStart, (Text s, int16_t *a, int16_t *m), (s, a, m))
TAGWEFT_FORWARD(MARKERFINDEND, MarkerFindEnd, (Text s, int16_t *b, const int16_t *m), (s, b, m))
TAGWEFT_FORWARD(FINDNEXTMARKER, FindNextMarker, (Text s, int16_t *p, int16_t m), (s, p, m))
TAGWEFT_FORWARD(INSIDEMARKER, InsideMarker, (Text s, int16_t a), (s, a))
TAGWEFT_FORWARD(REPLACESPACES, ReplaceSpaces, (Buffer s), (s))
TAGWEFT_FORWARD(GETFILETS, GetFileTS, (Text path, char *stamp), (path, stamp))
TAGWEFT_FORWARD(CINSTREXTASC, CInstrExtAsc, (int16_t p, Text s), (p, s))
TAGWEFT_FORWARD(FINDMATCHINGBRACE, FindMatchingBrace, (Text s, int16_t a), (s, a))
TAGWEFT_FORWARD(GETPARSESTATUS, GetParseStatus, (Text s, int16_t a, int16_t *o), (s, a, o))
TAGWEFT_FORWARD(WHEREUNBALANCED, WhereUnBalanced, (Text s, int16_t a, int16_t b), (s, a, b))

} // extern "C"
