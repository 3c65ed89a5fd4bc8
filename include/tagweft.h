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
 * Conventions shared by every function:
 *   - Every integer is 16-bit signed. Every function returns one.
 *   - A position is 1-based: position 1 is the first byte, position
 *     length + 1 names the terminator. The few 0-based values (offsets) are
 *     marked as such below.
 *   - An "in/out" integer is read through its pointer and overwritten with the
 *     result value; refusals leave the values each function states.
 *   - Texts are read as unsigned bytes. Only ConvertMarkers, RemoveMarkers and
 *     ReplaceSpaces write into a text, and never at or past its terminator;
 *     GetFileTS writes into the caller's stamp buffer.
 *   - No function allocates, keeps state between calls, or keeps a pointer
 *     after it returns. Calls may run concurrently from any number of threads
 *     as long as no buffer or integer that one call writes is shared with
 *     another call.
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
 *  stays exported, without a number, for hosts written for loaders that
 *  called it once after loading the library; such a host may call it, as
 *  any host may at any time, and it changes nothing.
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
/*                                                                          */
/* Each widens the user's selection for a new construct and refuses it when */
/* a marker stands in the way. On entry *start is the 1-based position of   */
/* the selection's first byte and *end that of the byte after it; an *end   */
/* not above *start means the single byte at *start. `SelText` is the      */
/* selected text as the host holds it; it is only searched for bytes that   */
/* may not stand in the construct.                                          */
/*                                                                          */
/* On 0 the widened selection is the bytes at positions *start + 1 to       */
/* *end - 1: *start is the position of the byte before it (0 at the text's  */
/* beginning) and *end that of the byte after it (length + 1 at the text's  */
/* end). A selection of spaces before a word can come back with *end below  */
/* *start.                                                                  */
/*                                                                          */
/* On a refusal both integers hold 0-based working values: *end the         */
/* normalised end minus 1, *start the start minus 1 as far as the scans had */
/* moved it (-1 when the new start lies before the text's first byte).      */
/* Refusals are tested in this order: -10, a barrier on the start side, the */
/* selected text (whose first offending byte decides between -9 and -8), a  */
/* barrier on the end side.                                                 */
/* ------------------------------------------------------------------------ */

/** Widens a selection for a jump link to whole words. A bitmap reference met
 *  at the word's start is taken in from its start marker on, and punctuation
 *  then no longer ends the word.
 *  @return 0; -10 when *start is length + 1; -1 or -2 when a link start
 *          marker (1 or 2) is in the way; -9 when `SelText` holds 1, 2 or
 *          31; -8 when it holds a line break (10 or 13). */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateJump(const unsigned char *strng, const char *SelText, int16_t *start,
                                              int16_t *end);

/** As ValidateJump, for a pop-up link: same results and values. */
TAGWEFT_API int16_t TAGWEFT_CALL ValidatePopUp(const unsigned char *strng, const char *SelText, int16_t *start,
                                               int16_t *end);

/** Widens a selection for a bitmap reference to a whole word in which
 *  punctuation is no boundary (a file name with its extension); a link start
 *  marker bounds the word like a space.
 *  @return 0; -10 when *start is length + 1; -4, -5 or -6 when a bitmap start
 *          marker is in the way; -9 when `SelText` holds 4, 5, 6 or 31; -8
 *          when it holds a line break (10 or 13). */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateBitMap(const unsigned char *strng, const char *SelText, int16_t *start,
                                                int16_t *end);

/** Widens a selection for a font change to whole words.
 *  @return 0; -10 when *start is length + 1; -3 when a font start marker 3 is
 *          in the way; -9 when `SelText` holds 3 or 28. */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateFont(const unsigned char *strng, const char *SelText, int16_t *start,
                                              int16_t *end);

/** Widens a selection for an indented passage to whole lines: from just after
 *  the line feed before it to the carriage return after it. Last of the
 *  refusals, the widened lines are checked for markers 5 and 6; after that
 *  refusal *end holds the 0-based index where the line ends.
 *  @return 0; -10 when *start is length + 1; -5, -6 or -7 when a bitmap start
 *          5 or 6 or an indent start 7 is in the way; -9 when `SelText` holds
 *          7 or 29. */
TAGWEFT_API int16_t TAGWEFT_CALL ValidateIndent(const unsigned char *strng, const char *SelText, int16_t *start,
                                                int16_t *end);

/* ------------------------------------------------------------------------ */
/* Marker editing transforms. They rewrite bytes before the terminator only */
/* and never change the text's length. A NULL text is taken as empty.       */
/* ------------------------------------------------------------------------ */

/** Turns one marker pair into visible '@' characters: the `WhichMarker`-th
 *  byte (counted from 1) equal to the low 8 bits of `StartMarker`, and the
 *  first byte after it equal to the low 8 bits of `EndMarker`, with no regard
 *  to nesting. All or nothing: on -1 the text is unchanged.
 *  @return 0 when both bytes were converted; -1 when there is no such start
 *          byte, no end byte after it, or `WhichMarker` is 0 or less. */
TAGWEFT_API int16_t TAGWEFT_CALL ConvertMarkers(unsigned char *strng, int16_t WhichMarker, int16_t StartMarker,
                                                int16_t EndMarker);

/** Deletes every marker byte (1 to 7, 28, 29, 31) in place: the other bytes
 *  keep their order and the places freed at the end become spaces, one per
 *  marker removed. Runs in linear time.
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
 *         other than '\\', '{' and '}'), modulo 65536 like any 16-bit sum.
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
 *          in this form. */
TAGWEFT_API int16_t TAGWEFT_CALL GetFileTS(const char *strng, char *timestamp);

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
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEJUMP(const unsigned char *strng, const char *SelText, int16_t *start,
                                              int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEPOPUP(const unsigned char *strng, const char *SelText, int16_t *start,
                                               int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEBITMAP(const unsigned char *strng, const char *SelText, int16_t *start,
                                                int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEFONT(const unsigned char *strng, const char *SelText, int16_t *start,
                                              int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL VALIDATEINDENT(const unsigned char *strng, const char *SelText, int16_t *start,
                                                int16_t *end);
TAGWEFT_API int16_t TAGWEFT_CALL ANYMARKER(const unsigned char *strng, int16_t start, int16_t end);
TAGWEFT_API int16_t TAGWEFT_CALL ISWORDDELIMITER(const unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL REMOVEMARKERS(unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERFINDSTART(const unsigned char *strng, int16_t *start, int16_t *mode);
TAGWEFT_API int16_t TAGWEFT_CALL MARKERFINDEND(const unsigned char *strng, int16_t *end, const int16_t *mode);
TAGWEFT_API int16_t TAGWEFT_CALL FINDNEXTMARKER(const unsigned char *strng, int16_t *position, int16_t marker);
TAGWEFT_API int16_t TAGWEFT_CALL INSIDEMARKER(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL REPLACESPACES(unsigned char *strng);
TAGWEFT_API int16_t TAGWEFT_CALL GETFILETS(const char *strng, char *timestamp);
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
 * says otherwise above. For every other input the library still reads
 * nothing before a text's first byte or past its terminator, writes nothing
 * past it, and lets no 16-bit value wrap:
 *
 *   - A text longer than 32,766 bytes is seen only up to its first 32,766
 *     bytes, as if its terminator stood at index 32,766 (position 32,767);
 *     the bytes beyond are never read or written. "length" below means the
 *     length so seen. This holds for `strng` of every function. `SelText`
 *     may be of any length; `strng2` is read no further than it can match,
 *     at most length + 1 bytes. Neither is read past its terminator.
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
