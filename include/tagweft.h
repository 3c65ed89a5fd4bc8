/* SPDX-License-Identifier: MIT */
/*
 * tagweft.h - scanning routines for marked hypertext topic text.
 *
 * A topic is a NUL-terminated string of 8-bit bytes in which single control
 * bytes, the markers, open and close constructs:
 *
 *   1  link, first kind (jump)        \
 *   2  link, second kind (pop-up)      |
 *   4  bitmap reference, variant 1     |  closed by 31
 *   5  bitmap reference, variant 2     |
 *   6  bitmap reference, variant 3    /
 *   3  font change                       closed by 28
 *   7  indented passage                  closed by 29
 *
 * Byte 30 and the bytes 8 to 27 are no markers. A marker kind is a start
 * marker's code with the bitmap variants folded into 4: 1, 2, 3, 4, 7, and 0
 * for "no construct".
 *
 * Export numbers, for hosts that bind by number; every export can also be
 * bound by its capitalised name:
 *
 *    1 WEP               10 VALIDATEPOPUP     19 FINDNEXTMARKER
 *    2 MARKERBALANCE     11 VALIDATEBITMAP    20 INSIDEMARKER
 *    3 MARKERTYPE        12 VALIDATEFONT      21 REPLACESPACES
 *    4 FINDPREVINSTR     13 VALIDATEINDENT    22 GETFILETS
 *    5 GETMARKERS        14 ANYMARKER         23 CINSTREXTASC
 *    6 CONVERTMARKERS    15 ISWORDDELIMITER   24 FINDMATCHINGBRACE
 *    7 MARKERCOUNT       16 REMOVEMARKERS     25 GETPARSESTATUS
 *    8 MARKERTOTAL       17 MARKERFINDSTART   26 WHEREUNBALANCED
 *    9 VALIDATEJUMP      18 MARKERFINDEND
 *
 * The mixed-case names and LibMain are the same functions under numbers of
 * their own, which never change either:
 *
 *   27 AnyMarker         36 InsideMarker      45 RemoveMarkers
 *   28 CInstrExtAsc      37 IsWordDelimiter   46 ReplaceSpaces
 *   29 ConvertMarkers    38 LibMain           47 ValidateBitMap
 *   30 FindMatchingBrace 39 MarkerBalance     48 ValidateFont
 *   31 FindNextMarker    40 MarkerCount       49 ValidateIndent
 *   32 FindPrevInstr     41 MarkerFindEnd     50 ValidateJump
 *   33 GetFileTS         42 MarkerFindStart   51 ValidatePopUp
 *   34 GetMarkers        43 MarkerTotal       52 WhereUnBalanced
 *   35 GetParseStatus    44 MarkerType
 * (end of the export numbers)
 *
 * Conventions shared by every function:
 *   - Every integer is 16-bit signed. Every function returns one.
 *   - A position is 1-based: position 1 is the first byte, position
 *     length + 1 names the terminator. The few 0-based values (offsets) are
 *     marked as such below.
 *   - An "in/out" integer is read through its pointer and overwritten with the
 *     result value; refusals leave the values each function states.
 *   - Every string passed in must be NUL-terminated: the text `strng` of
 *     every function (for GetFileTS, the path), `SelText` of the validators
 *     and `strng2` of FindPrevInstr. No byte past a terminator is used.
 *   - What may be read: to find where a string ends, a function reads it in
 *     aligned blocks of 128 bytes or fewer, so it may read the bytes before
 *     the string's first byte and after its terminator that share a 128-byte
 *     aligned block with a byte of the string: those from the multiple of
 *     128 at or below the address of its first byte up to the next multiple
 *     of 128 above its terminator (or above the last byte it looks at; see
 *     "Inputs outside the accepted ranges"). Such a block never crosses a
 *     page, so no page the string does not occupy is touched; those bytes
 *     change no result and are never written. The library calls no C
 *     runtime function on a string (GetFileTS passes its path to the
 *     system).
 *   - Every text argument, read or rewritten, is a pointer to unsigned char:
 *     the text `strng`, `SelText`, `strng2` and GetFileTS's path. The
 *     library compares bytes by their values 0 to 255 (the markers, and
 *     128 to 255, which are letters of the host's code page); plain char is
 *     signed on some platforms and unsigned on others, and unsigned char is
 *     the one type whose values are those bytes everywhere. A host that
 *     writes a text as a literal declares it as an array, which takes a
 *     string literal without a cast in C and C++:
 *         const unsigned char text[] = "a \001link\037";
 *     and casts a char pointer it already holds: (const unsigned char *)s.
 *     The one string the library writes for the host to read as characters,
 *     GetFileTS's stamp, is a char buffer.
 *   - Texts are read as unsigned bytes. Only ConvertMarkers, RemoveMarkers and
 *     ReplaceSpaces write into a text, and never at or past its terminator;
 *     GetFileTS writes into the caller's stamp buffer.
 *   - No function allocates, keeps state between calls, or keeps a pointer
 *     after it returns. Calls may run concurrently from any number of threads
 *     as long as no buffer or integer that one call writes is shared with
 *     another call. A rewriting call that changes nothing writes nothing
 *     (see the marker editing transforms).
 *   - Pointers must be valid (not NULL) unless a function says otherwise.
 *
 * Each function can be called under its mixed-case name (MarkerFindStart) and
 * under its exported capitalised name (MARKERFINDSTART); both are the same
 * function. See "Inputs outside the accepted ranges" at the end of this file
 * for what every function does with positions and texts that a host is not
 * expected to pass.
 */
#ifndef TAGWEFT_H
#define TAGWEFT_H

#include <stdint.h>

/* The library's version. The build checks these against the version it
 * is built as. */
#define TAGWEFT_VERSION_MAJOR 1
#define TAGWEFT_VERSION_MINOR 0
#define TAGWEFT_VERSION_PATCH 0

/* TAGWEFT_API marks the library's exported functions. Define TAGWEFT_STATIC
 * when linking the static library on Windows (the CMake target
 * tagweft::tagweft_static does). A Windows host that links the import
 * library calls through these declarations; one that binds with
 * GetProcAddress, by name or by number, declares its pointers with the
 * same convention (WINAPI). */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TAGWEFT_STATIC)
#    define TAGWEFT_API
#  elif defined(TAGWEFT_BUILDING)
#    define TAGWEFT_API __declspec(dllexport)
#  else
#    define TAGWEFT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define TAGWEFT_API __attribute__((visibility("default")))
#else
#  define TAGWEFT_API
#endif

/* TAGWEFT_CALL is the calling convention of every export: __stdcall on 32-bit
 * Windows, as hosts there declare it (WINAPI), and the platform's default
 * elsewhere, which on 64-bit Windows is the only one. The 32-bit DLL exports
 * the names undecorated (MARKERTYPE, not _MARKERTYPE@8). */
#if defined(_WIN32) && !defined(_WIN64)
#  define TAGWEFT_CALL __stdcall
#else
#  define TAGWEFT_CALL
#endif

/* ------------------------------------------------------------------------ */
/* Names for the numbers a host passes or compares                          */
/* ------------------------------------------------------------------------ */

/* The markers: start markers 1 to 7, end markers 28, 29 and 31. A marker
 * kind (MarkerType, InsideMarker, MarkerFindEnd's mode) is a start marker's
 * code with the bitmap variants folded into TAGWEFT_BITMAP;
 * TAGWEFT_NO_CONSTRUCT is the kind "none". */
#define TAGWEFT_NO_CONSTRUCT  0
#define TAGWEFT_JUMP          1  /* link, first kind */
#define TAGWEFT_POPUP         2  /* link, second kind */
#define TAGWEFT_FONT          3  /* font change */
#define TAGWEFT_BITMAP        4  /* bitmap reference, variant 1 */
#define TAGWEFT_BITMAP_2      5  /* bitmap reference, variant 2 */
#define TAGWEFT_BITMAP_3      6  /* bitmap reference, variant 3 */
#define TAGWEFT_INDENT        7  /* indented passage */
#define TAGWEFT_FONT_END      28 /* closes TAGWEFT_FONT */
#define TAGWEFT_INDENT_END    29 /* closes TAGWEFT_INDENT */
#define TAGWEFT_END           31 /* closes links and bitmap references */

/* FindNextMarker's `marker`: any of the ten markers. */
#define TAGWEFT_ANY_MARKER    (-1)

/* MarkerFindStart's *mode: any start marker, or the starts that an end
 * marker closes (TAGWEFT_END, TAGWEFT_FONT_END, TAGWEFT_INDENT_END), or one
 * start marker's own code. */
#define TAGWEFT_FIND_ANY_START 0

/* Results. 0 is success (or "nothing found", as each function says). The
 * validators refuse with minus the start marker in their way
 * (-TAGWEFT_JUMP ... -TAGWEFT_INDENT, named below), or with a code for the
 * selected text or the position. Codes are not unique across the library:
 * -1 and -2 mean what the returning function says. */
#define TAGWEFT_OK                   0
#define TAGWEFT_FAILED             (-1)  /* e.g. MarkerBalance: no balance */
#define TAGWEFT_REFUSED_JUMP       (-1)  /* -TAGWEFT_JUMP in the way */
#define TAGWEFT_REFUSED_POPUP      (-2)  /* -TAGWEFT_POPUP in the way */
#define TAGWEFT_REFUSED_FONT       (-3)
#define TAGWEFT_REFUSED_BITMAP     (-4)
#define TAGWEFT_REFUSED_BITMAP_2   (-5)
#define TAGWEFT_REFUSED_BITMAP_3   (-6)
#define TAGWEFT_REFUSED_INDENT     (-7)
#define TAGWEFT_SELECTION_LINE_BREAK (-8) /* SelText holds a line break */
#define TAGWEFT_SELECTION_MARKER   (-9)  /* SelText holds a marker */
#define TAGWEFT_NOT_APPLICABLE     (-10) /* at the terminator; no start found;
                                            a line break inside a link */

/* The size of GetFileTS's stamp buffer: ten digits and the terminator. */
#define TAGWEFT_STAMP_SIZE 11

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Loading and unloading                                                    */
/* ------------------------------------------------------------------------ */

/** Initialisation entry. Ignores its arguments; there is nothing to set up.
 *  No loader of today calls it: on Windows the loader calls the DLL's own
 *  entry point (DllMain, which the C runtime the DLL is linked with
 *  provides), and on other systems the loader calls no named entry. It
 *  stays exported for hosts written for loaders that
 *  called it once after loading the library (export number 38); such a
 *  host may call it, as any host may at any time, and it changes nothing.
 *  @return 1 */
TAGWEFT_API int16_t TAGWEFT_CALL LibMain(uint16_t hModule, uint16_t wDataSeg, uint16_t cbHeapSize,
                                         const char *lpszCmdLine);

/** Exit procedure (export number 1). Ignores its argument; there is nothing
 *  to release. As with LibMain, no loader of today calls it (on Windows the
 *  loader calls DllMain before it unloads the DLL); it stays exported at
 *  number 1 for hosts that call it before they unload the library, and it
 *  may be called at any time.
 *  @return 1 */
TAGWEFT_API int16_t TAGWEFT_CALL WEP(int16_t nParameter);

/* ------------------------------------------------------------------------ */
/* Enclosing-marker queries                                                 */
/* ------------------------------------------------------------------------ */

/** The link or bitmap construct a position lies in.
 *  Scans back from the byte at 1-based position `start` (that byte included)
 *  for the nearest of the markers 1, 2, 4, 5, 6 and 31, passing over 3, 7, 28
 *  and 29.
 *  @return 1 or 2 for a link start, 4 for a bitmap start (4, 5 or 6), and 0
 *          when a marker 31 comes first or no such marker lies at or before
 *          `start` (always 0 for a `start` of 0 or less). */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerType(const unsigned char *strng, int16_t start);

/** The kind of the nearest marker at or before 1-based position `start`.
 *  @return 1, 2, 3, 4 or 7 when the nearest marker is a start marker (4 for
 *          any bitmap variant); 0 when it is an end marker (28, 29, 31) or
 *          there is none (always 0 for a `start` of 0 or less). */
TAGWEFT_API int16_t TAGWEFT_CALL InsideMarker(const unsigned char *strng, int16_t start);

/** The innermost open construct and the font change in effect at 1-based
 *  position `start` (the byte at `start` included).
 *  Scanning back, every marker 29 or 31 cancels one start marker of 1, 2, 4,
 *  5, 6 and 7 further back, whatever its kind; the first start marker left
 *  uncancelled is the innermost open construct.
 *  @param TextType out: that start marker's code (1, 2, 4, 5, 6 or 7, not
 *         folded), or 0. Always written.
 *  @param FontPos  out: the number of markers 3 at positions 1 to `start` if
 *         they outnumber the markers 28 there, otherwise 0. Always written.
 *  @return 0 */
TAGWEFT_API int16_t TAGWEFT_CALL GetMarkers(const unsigned char *strng, int16_t start, int16_t *TextType,
                                            int16_t *FontPos);

/* ------------------------------------------------------------------------ */
/* Marker pair search                                                       */
/* ------------------------------------------------------------------------ */

/** The start marker of a construct: searches back from the byte at 1-based
 *  position *start (that byte included) for the nearest start marker that
 *  matches *mode, without counting nesting:
 *    *mode 0: any start marker 1 to 7;
 *    *mode 31: 1, 2, 4, 5 or 6;  28: 3;  29: 7  (the starts each closes);
 *    *mode 1 to 7: that code itself;  any other value matches nothing.
 *  @param start in/out: a 1-based position; on success the 0-based offset of
 *         the marker found (one less than its position), on -10 one less than
 *         on entry.
 *  @param mode  in/out: rewritten only on success, to the code found (1 to 7).
 *  @return 0 when a marker was found; -10 when *start named the terminator,
 *          was 0 or less, or no marker at or before it matches. */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerFindStart(const unsigned char *strng, int16_t *start, int16_t *mode);

/** The end marker of a construct: searches forward from the byte at 1-based
 *  position *end (that byte included) for the end marker of kind *mode
 *  (1, 2 and 4: 31; 3: 28; 7: 29), taking the first one, without nesting.
 *  @param end  in/out: on 0 the 1-based position just after the end marker,
 *         or length + 1 when the text ends first; on -10 one less than on
 *         entry.
 *  @param mode in: the kind; only read. A value that is no kind (5 and 6
 *         among them) matches nothing.
 *  @return 0, also when no end marker follows; -10 for kinds 1 and 2 when a
 *          line break (10 or 13) comes before the 31. Together with
 *          MarkerFindStart's offset the result bounds the construct: it is
 *          the bytes at positions *start + 1 to *end - 1. */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerFindEnd(const unsigned char *strng, int16_t *end, const int16_t *mode);

/* ------------------------------------------------------------------------ */
/* Marker scanning and counting                                             */
/* ------------------------------------------------------------------------ */

/** The next marker at or after 1-based position *position.
 *  @param position in/out: the position of the byte found; length + 1 when
 *         the text ends first; unchanged when it started beyond the length.
 *  @param marker -1 for any of the ten markers (1 to 7, 28, 29, 31),
 *         otherwise the byte value to look for. The whole 16-bit value is
 *         compared, so a value outside 1..255 is never found; the terminator
 *         is never examined.
 *  @return the byte found, or 0 when the text ends first. */
TAGWEFT_API int16_t TAGWEFT_CALL FindNextMarker(const unsigned char *strng, int16_t *position, int16_t marker);

/** The first marker in positions `start` to `end` - 1 (1-based). Here every
 *  byte below 8, the terminator included, counts as a marker, as do 28, 29
 *  and 31; a range that runs past the text stops at its terminator.
 *  @return the 0-based offset of the first marker; -1 when that offset is 0;
 *          0 when the range holds none (also when `end` <= `start`). */
TAGWEFT_API int16_t TAGWEFT_CALL AnyMarker(const unsigned char *strng, int16_t start, int16_t end);

/** The number of bytes at positions 1 to `end` (1-based) equal to the low 8
 *  bits of `MarkChar` (287 counts the bytes 31). Position length + 1 is the
 *  terminator, so a low byte of 0 counts it once when `end` reaches it.
 *  @return the count; 0 for an `end` of 0 or less. */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerCount(const unsigned char *strng, int16_t end, int16_t MarkChar);

/** The number of bytes of the text, terminator excluded, equal to the low 8
 *  bits of `MarkChar`.
 *  @return the count (0 for a low byte of 0). */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerTotal(const unsigned char *strng, int16_t MarkChar);

/* ------------------------------------------------------------------------ */
/* Balance checks. These two take 0-based indices: the bytes at indices     */
/* `start` to `end` - 1, the scan stopping early at the terminator.          */
/* ------------------------------------------------------------------------ */

/** A quick count: start markers (1 to 7) and end markers (28, 29, 31) are
 *  counted without regard to which closes which.
 *  @return 0 when the counts are equal and the last marker met is not a
 *          start marker (an empty range balances); -1 otherwise. */
TAGWEFT_API int16_t TAGWEFT_CALL MarkerBalance(const unsigned char *strng, int16_t start, int16_t end);

/** The first marker out of balance. 28 closes an open 3, 29 an open 7, and
 *  31 the most recently opened of 1, 2, 4, 5 and 6 still open.
 *  @return -1 when every marker in the range is paired; otherwise the 0-based
 *          index of: an end marker with nothing open to close; the earlier,
 *          still open start marker when a second of the same code opens;
 *          or, at the end of the range, the still open start marker with the
 *          lowest code (not the earliest). */
TAGWEFT_API int16_t TAGWEFT_CALL WhereUnBalanced(const unsigned char *strng, int16_t start, int16_t end);

/* ------------------------------------------------------------------------ */
/* Selection validators                                                     */
/* ------------------------------------------------------------------------ */

/*
 * Each validator widens the user's selection for a new construct and refuses
 * it when a marker stands in the way. `SelText` is the selected text as the
 * host holds it, NUL-terminated and of any length; it is only searched for
 * bytes that may not stand in the construct.
 *
 * On entry *start is the 1-based position of the selection's first byte and
 * *end that of the byte after it. The normalised end is *end when *end is
 * above *start, and *start + 1 otherwise: an *end not above *start selects
 * the single byte at *start.
 *
 * The phases, in this order, on 0-based working values S and E:
 *   1. S := *start - 1 and E := normalised end - 1.
 *   2. If S is the terminator's index (*start = length + 1): -10.
 *   3. Leading-space skip, made only when the byte at S is a space: forward
 *      over spaces; S moves to the first other byte (a marker 7: see the
 *      tables). Spaces that run into the terminator leave S where it was.
 *   4. HaveStart, the start scan: back from S, S included, to the first byte
 *      that ends the word (for ValidateIndent, the line) on the start side;
 *      S := its index (the index before it, where a table says so). When no
 *      byte does, the scan runs off the text's beginning.
 *   5. NewStart, the look-back: back from the new S, S included, to the first
 *      byte that stops it or is a barrier. It refuses when that byte is a
 *      barrier and otherwise leaves S as it is. Skipped when the start scan
 *      ran off the text's beginning; S := -1 then.
 *   6. NoBadMarker: the first byte of SelText that may not stand in the
 *      construct gives -9 (a marker) or -8 (a line break).
 *   7. The end scan: forward from E, E included, to the first byte that ends
 *      the word (or line) on the end side; E := its index, or the index
 *      before it for a line feed. The terminator ends it with E on the
 *      terminator's index.
 *   8. Done: ValidateIndent checks the widened range. Then *start = S + 1,
 *      *end = E + 1, and the result is 0.
 * The scans of phases 3, 4, 5 and 7 refuse at a barrier marker, with minus
 * that marker. Refusals therefore come in this order: -10, a barrier on the start
 * side, SelText (its first offending byte decides between -9 and -8), a
 * barrier on the end side, and ValidateIndent's check of the widened range.
 *
 * On 0 the widened selection is the bytes at positions *start + 1 to
 * *end - 1: *start is the position of the byte just before it (0 when it
 * begins at the text's first byte) and *end that of the byte just after it
 * (length + 1 when it runs to the text's end). An end scan stopped by a line
 * feed leaves *end on the byte before the line feed: the carriage return of
 * a CR LF pair, or else the word's own last byte, which the selection then
 * leaves out. A selection of spaces before a word can come back with *end
 * below *start.
 *
 * On a refusal nothing is made 1-based again: *start and *end hold S and E as
 * they were at that moment.
 *   result                        *start                     *end
 *   -10                           length                     length + 1
 *   barrier in the leading-space  *start - 1                 normalised
 *   skip                                                     end - 1
 *   barrier in the start scan     S as the skip left it      normalised
 *                                 (*start - 1 without one)   end - 1
 *   barrier in the look-back      the new S                  normalised
 *                                                            end - 1
 *   -9, -8; barrier in the end    the new S, or -1 when the  normalised
 *   scan                          start scan ran off the     end - 1
 *                                 text's beginning
 *   ValidateIndent's widened-     as for -9                  E as the end
 *   range check (-5, -6)                                     scan set it
 *
 * In the tables below, a scan passes over every byte that its lines do not
 * name: letters, digits and bytes 128 to 255 always, and the markers and
 * control bytes left out. White space is 9 to 13 and 32; punctuation is
 * 33-47, 58-64, 91-96 and 123-126.
 */

/** ValidateJump (and ValidatePopUp): a jump link, widened to whole words.
 *    barriers          1, 2 (refused with -1 or -2) in every scan
 *    leading spaces    a marker 7: S := the byte after it
 *    start scan stops  space, tab, line feed, 3, 7: S on the byte;
 *                      4, 5, 6: S on the byte before it, so that the bitmap
 *                      reference is taken in whole, and the end scan is then
 *                      not stopped by punctuation (a file name's dot)
 *    start scan passes carriage return, punctuation, 28, 29, 31
 *    look-back stops   the first byte below 32 that is no barrier
 *    SelText refused   1, 2, 31: -9;  10, 13: -8
 *    end scan stops    line feed: E on the byte before it;
 *                      punctuation (unless after 4, 5, 6), tab, carriage
 *                      return, 11, 12, space, 28, 29: E on the byte
 *    end scan passes   31 and the start markers 3 to 7
 *  @return 0, -10, -1, -2, -9 or -8.
 *  Example: "ll" of "say hello now" (positions 7 and 8) widens to "hello",
 *  the bytes at positions 5 to 9:
 *      const unsigned char text[] = "say hello now";
 *      int16_t start = 7, end = 9;
 *      int16_t result = ValidateJump(text, (const unsigned char *)"ll", &start, &end);
 *      // result == TAGWEFT_OK, start == 4, end == 10
 */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateJump(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                              int16_t *end);

/** As ValidateJump, for a pop-up link: same barriers, results and values.
 *  Example: a caret in "word" (the byte at position 11 selected) widens to
 *  the word, positions 10 to 13:
 *      const unsigned char text[] = "a pop-up word";
 *      int16_t start = 11, end = 11;
 *      int16_t result = ValidatePopUp(text, (const unsigned char *)"o", &start, &end);
 *      // result == TAGWEFT_OK, start == 9, end == 14
 */
TAGWEFT_API int16_t TAGWEFT_CALL ValidatePopUp(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                               int16_t *end);

/** ValidateBitMap: a bitmap reference, widened to a whole word in which
 *  punctuation is no boundary (a file name with its extension).
 *    barriers          4, 5, 6 (refused with -4, -5 or -6) in every scan
 *    leading spaces    a marker 7: S := the byte after it
 *    start scan stops  space, tab, line feed, 1, 2, 3, 7: S on the byte
 *                      (a link start bounds the word like a space)
 *    start scan passes carriage return, punctuation, 28, 29, 31
 *    look-back stops   the first byte below 32 that is no barrier
 *    SelText refused   4, 5, 6, 31: -9;  10, 13: -8  (1 and 2 may stand)
 *    end scan stops    line feed: E on the byte before it;
 *                      tab, carriage return, 11, 12, space, 28, 29: E on
 *                      the byte
 *    end scan passes   punctuation, 31, 1, 2, 3, 7
 *  @return 0, -10, -4, -5, -6, -9 or -8.
 *  Example: "go" of "see logo.bmp here" widens over the dot to the file
 *  name "logo.bmp", positions 5 to 12:
 *      const unsigned char text[] = "see logo.bmp here";
 *      int16_t start = 7, end = 9;
 *      int16_t result = ValidateBitMap(text, (const unsigned char *)"go", &start, &end);
 *      // result == TAGWEFT_OK, start == 4, end == 13
 */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateBitMap(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                                int16_t *end);

/** ValidateFont: a font change, widened to whole words.
 *    barrier           3 (refused with -3) in every scan
 *    leading spaces    a marker 7: S := the 7 itself, so *start comes back
 *                      naming the 7
 *    start scan stops  space, tab, line feed, 7: S on the byte
 *    start scan passes carriage return, punctuation, 1, 2, 4, 5, 6, 28, 29,
 *                      31
 *    look-back stops   the first byte below 32 that is no barrier
 *    SelText refused   3, 28: -9  (line breaks may stand: no -8)
 *    end scan stops    line feed: E on the byte before it;
 *                      punctuation, tab, carriage return, 11, 12, space, 29:
 *                      E on the byte
 *    end scan passes   1, 2, 4, 5, 6, 7, 28, 31
 *  @return 0, -10, -3 or -9.
 *  Example: a selection inside a font change is refused by its start
 *  marker; *start and *end are left 0-based:
 *      const unsigned char text[] = "a \003red\034 word";
 *      int16_t start = 4, end = 7;
 *      int16_t result = ValidateFont(text, (const unsigned char *)"red", &start, &end);
 *      // result == TAGWEFT_REFUSED_FONT, start == 3, end == 6
 */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateFont(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                              int16_t *end);

/** ValidateIndent: an indented passage, widened to whole lines: from just
 *  after the line feed before the selection to the carriage return after it.
 *    barriers          5, 6, 7 (refused with -5, -6 or -7) in every scan
 *    leading spaces    a marker 7 is a barrier: -7
 *    start scan stops  line feed: S on the byte
 *    start scan passes everything else: carriage return, space, tab,
 *                      punctuation, 1 to 4, 28, 29, 31
 *    look-back stops   29 or 31 only: it crosses earlier lines
 *    SelText refused   7, 29: -9  (5, 6 and line breaks may stand: no -8)
 *    end scan stops    line feed: E on the byte before it;
 *                      carriage return: E on the byte
 *    end scan passes   everything else, 1 to 4, 28, 29, 31 included
 *    Done              a 5 or 6 at an index from S (0 when S is -1) to
 *                      E - 1 gives -5 or -6; 7 is not looked for here
 *  @return 0, -10, -5, -6, -7 or -9.
 *  Example: "two" on the second line widens to that line, "line two",
 *  positions 11 to 18; *end names its carriage return:
 *      const unsigned char text[] = "line one\r\nline two\r\nend";
 *      int16_t start = 16, end = 19;
 *      int16_t result = ValidateIndent(text, (const unsigned char *)"two", &start, &end);
 *      // result == TAGWEFT_OK, start == 10, end == 19
 */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateIndent(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                                int16_t *end);

/* ------------------------------------------------------------------------ */
/* Marker editing transforms                                                */
/* ------------------------------------------------------------------------ */

/*
 * ConvertMarkers, RemoveMarkers and ReplaceSpaces rewrite the text in place.
 * They take the whole text up to its terminator, however long (they name no
 * position, so the 32,766-byte view of the other functions does not apply),
 * write only bytes before the terminator and never change the text's
 * length. A NULL text is taken as empty.
 *
 * A call that changes nothing writes nothing: RemoveMarkers on a text
 * without markers, ReplaceSpaces on a text of letters and digits only and
 * ConvertMarkers when it returns -1 store no byte, so such a text may lie in
 * read-only memory or be read by other threads during the call. A call that
 * does change the text writes no more than this: ConvertMarkers, on 0, its
 * two '@'; ReplaceSpaces the bytes it replaces or, where it tests 16 or 32
 * bytes at a time, each such block of the text that holds one, its other
 * bytes with their own values; RemoveMarkers nothing before the first
 * marker, and from there to the end of the text any byte, possibly with the
 * value it already holds.
 */

/** Turns one marker pair into visible '@' characters: the `WhichMarker`-th
 *  byte (counted from 1, anywhere in the text) equal to the low 8 bits of
 *  `StartMarker`, and the first byte after it equal to the low 8 bits of
 *  `EndMarker`, with no regard to nesting. A low byte of 0 is never found.
 *  All or nothing: on -1 the text is unchanged.
 *  @return 0 when both bytes were converted; -1 when there is no such start
 *          byte, no end byte after it, or `WhichMarker` is 0 or less. */
TAGWEFT_API int16_t TAGWEFT_CALL ConvertMarkers(unsigned char *strng, int16_t WhichMarker, int16_t StartMarker,
                                                int16_t EndMarker);

/** Deletes every marker byte (1 to 7, 28, 29, 31) in place: the other bytes
 *  keep their order and the places freed at the end become spaces, one per
 *  marker removed. Byte 30 is no marker and stays. Runs in linear time.
 *  @return 0 */
TAGWEFT_API int16_t TAGWEFT_CALL RemoveMarkers(unsigned char *strng);

/** Overwrites every byte that is not an ASCII letter or digit with '_'.
 *  @return 0 */
TAGWEFT_API int16_t TAGWEFT_CALL ReplaceSpaces(unsigned char *strng);

/** Whether the first byte of `strng` is a word delimiter: punctuation
 *  (33-47, 58-64, 91-96, 123-126) or the space 32. Other white space, control
 *  bytes, 127 and bytes above it are not.
 *  @return 1 or 0 (0 for an empty string or NULL). */
TAGWEFT_API int16_t TAGWEFT_CALL IsWordDelimiter(const unsigned char *strng);

/* ------------------------------------------------------------------------ */
/* Rich-text scanning                                                       */
/* ------------------------------------------------------------------------ */

/** The '}' that closes the group a position lies in. Scans forward from
 *  1-based position `start`, counting every '{' and '}' (a backslash does not
 *  shield them); a '{' at `start` itself opens a group.
 *  @return the position of the first '}' not balanced by a '{' at or after
 *          `start`; -1 when the text ends inside a group opened at or after
 *          `start`; -2 when it ends with every such group closed. */
TAGWEFT_API int16_t TAGWEFT_CALL FindMatchingBrace(const unsigned char *strng, int16_t start);

/** Classifies what comes next from 1-based position `start`.
 *  @param offset in/out: increased by the number of plain bytes passed (bytes
 *         other than '\\', '{' and '}'), on every result, -1 included. The
 *         sum wraps modulo 65536 into -32768..32767 (32767 + 1 gives
 *         -32768); this is the only value in the library that wraps.
 *  @return 1 when the byte at `start` is a backslash; 2 when it is '{' or '}';
 *          3 when plain bytes come first, then one of those; -1 when the
 *          text ends first. */
TAGWEFT_API int16_t TAGWEFT_CALL GetParseStatus(const unsigned char *strng, int16_t start, int16_t *offset);

/* ------------------------------------------------------------------------ */
/* Search and file utilities                                                */
/* ------------------------------------------------------------------------ */

/** The last occurrence of `strng2` that begins before 1-based position
 *  `start` (it may reach to `start` or beyond). Bytes compare by value.
 *  @return its position; 0 when there is none. For an empty `strng2`: 0 when
 *          `start` <= 1, `start` - 1 up to length + 1, and -1 when `start` is
 *          length + 2 or more. */
TAGWEFT_API int16_t TAGWEFT_CALL FindPrevInstr(const unsigned char *strng, const unsigned char *strng2,
                                               int16_t start);

/** The first byte above 127 at or after 1-based position `position`. Note the
 *  order of the parameters: the position comes first.
 *  @return its position, or 0 when the terminator comes first. */
TAGWEFT_API int16_t TAGWEFT_CALL CInstrExtAsc(int16_t position, const unsigned char *strng);

/** A file's modification time as decimal text: asks the system about the
 *  path `strng` (stat(); on Windows GetFileAttributesExA, the last write
 *  time) and writes the seconds since 1970-01-01 00:00:00 UTC, rounded
 *  down, without sign or leading zeros, and a terminator into `timestamp`:
 *  at most 11 bytes, so the buffer must hold 11. A directory gives its own
 *  time.
 *  The path is bytes in the system's own encoding: on Windows the process's
 *  ANSI code page, so a file whose name has characters outside that code
 *  page cannot be named (its short 8.3 name, where the volume keeps one, can
 *  stand in); the path must also be shorter than MAX_PATH (260) bytes there.
 *  @return 0 when the stamp was written; -1, with `timestamp` untouched,
 *          when the system's query fails (no such file or directory, an
 *          empty path, on Windows a path of MAX_PATH bytes or more) or the
 *          time lies before 1970 or beyond 4294967295 and so cannot be told
 *          in this form. The WebAssembly build has no file system and
 *          always returns -1, with `timestamp` untouched. */
TAGWEFT_API int16_t TAGWEFT_CALL GetFileTS(const unsigned char *strng, char *timestamp);

/* ------------------------------------------------------------------------ */
/* The capitalised export names: the same functions as above.              */
/* ------------------------------------------------------------------------ */

TAGWEFT_API int16_t TAGWEFT_CALL MARKERBALANCE(const unsigned char *strng, int16_t start, int16_t end);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERTYPE(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL FINDPREVINSTR(const unsigned char *strng, const unsigned char *strng2,
                                               int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL GETMARKERS(const unsigned char *strng, int16_t start, int16_t *TextType,
                                            int16_t *FontPos);
TAGWEFT_API int16_t TAGWEFT_CALL CONVERTMARKERS(unsigned char *strng, int16_t WhichMarker, int16_t StartMarker,
                                                int16_t EndMarker);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERCOUNT(const unsigned char *strng, int16_t end, int16_t MarkChar);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERTOTAL(const unsigned char *strng, int16_t MarkChar);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEJUMP(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                              int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEPOPUP(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                               int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEBITMAP(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                                int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEFONT(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                              int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEINDENT(const unsigned char *strng, const unsigned char *SelText, int16_t *start,
                                                int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL ANYMARKER(const unsigned char *strng, int16_t start, int16_t end);
TAGWEFT_API int16_t TAGWEFT_CALL ISWORDDELIMITER(const unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL REMOVEMARKERS(unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERFINDSTART(const unsigned char *strng, int16_t *start, int16_t *mode);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERFINDEND(const unsigned char *strng, int16_t *end, const int16_t *mode);
TAGWEFT_API int16_t TAGWEFT_CALL FINDNEXTMARKER(const unsigned char *strng, int16_t *position, int16_t marker);
TAGWEFT_API int16_t TAGWEFT_CALL INSIDEMARKER(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL REPLACESPACES(unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL GETFILETS(const unsigned char *strng, char *timestamp);
TAGWEFT_API int16_t TAGWEFT_CALL CINSTREXTASC(int16_t position, const unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL FINDMATCHINGBRACE(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL GETPARSESTATUS(const unsigned char *strng, int16_t start, int16_t *offset);
TAGWEFT_API int16_t TAGWEFT_CALL WHEREUNBALANCED(const unsigned char *strng, int16_t start, int16_t end);

#ifdef __cplusplus
}
#endif

/*
 * Inputs outside the accepted ranges
 * ----------------------------------
 * Hosts are expected to pass texts shorter than 32,767 bytes and positions
 * from 1 to length + 1 (0-based indices from 0 to length) unless a function
 * says otherwise above. For every other input the library still reads no
 * byte outside the aligned blocks of its strings (see "What may be read" at
 * the top of this file), writes nothing past a terminator, and lets no
 * 16-bit value wrap, apart from GetParseStatus's *offset (a sum modulo
 * 65536, as stated there):
 *
 *   - A function that only reads sees a text longer than 32,766 bytes only
 *     up to its first 32,766 bytes, as if its terminator stood at index
 *     32,766 (position 32,767); the bytes beyond are never used, and none is
 *     read but those in the 128-byte aligned block of byte 32,765, the last
 *     one looked at. "length" below means the length so seen. This holds for `strng` of every
 *     function but the three rewriting ones: ConvertMarkers, RemoveMarkers
 *     and ReplaceSpaces take the whole text, whatever its length, and their
 *     results are exactly those of their algorithms on all of it.
 *     ConvertMarkers counts start bytes up to a `WhichMarker` of 32,767,
 *     wherever they lie. `SelText` may be of any length; `strng2` is looked
 *     at no further than it can match, at most length + 1 bytes. Neither is
 *     read past the aligned block of its terminator.
 *
 *   - A position or index that a function does not accept is first replaced
 *     by the nearest one it accepts; the call then behaves exactly as the
 *     call with that value would, in its result and in the values it leaves
 *     in in/out integers:
 *       MarkerType, InsideMarker, GetMarkers: a `start` beyond length + 1 is
 *         taken as length + 1 (one of 0 or less scans nothing, as stated).
 *       MarkerFindStart: a *start beyond length + 1 is taken as length + 1,
 *         so the result is -10 with *start = length.
 *       MarkerFindEnd: an *end of 0 or less is taken as 1, one beyond
 *         length + 1 as length + 1.
 *       FindNextMarker: a *position of 0 or less is taken as 1.
 *       AnyMarker: a range with `end` <= `start` stays empty; otherwise a
 *         `start` of 0 or less is taken as 1, one beyond length + 1 as
 *         length + 1.
 *       MarkerCount: an `end` beyond length + 1 is taken as length + 1.
 *       MarkerBalance, WhereUnBalanced: a negative `start` is taken as 0, one
 *         beyond the terminator's index as that index (an empty range).
 *       ValidateJump, ValidatePopUp, ValidateBitMap, ValidateFont,
 *       ValidateIndent: *start is brought into 1..length + 1; then an *end
 *         above both *start and length + 1 is taken as length + 1.
 *       FindMatchingBrace, GetParseStatus: a `start` below 1 is taken as 1,
 *         one beyond length + 1 as length + 1.
 *       CInstrExtAsc: a `position` below 1 is taken as 1, one beyond
 *         length + 1 as length + 1.
 *     FindPrevInstr accepts every `start`.
 *
 *   - Where an in/out integer comes back "one less than on entry", an entry
 *     value of -32768 comes back as -32768.
 *
 *   - ConvertMarkers, RemoveMarkers, ReplaceSpaces and IsWordDelimiter take
 *     a NULL `strng` as an empty text. Every other pointer must be valid.
 */

#endif /* TAGWEFT_H */
