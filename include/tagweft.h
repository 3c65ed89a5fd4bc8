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
 * when linking the static library on Windows. */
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
 * Windows, as hosts there declare it, and the platform's default elsewhere. */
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
 *  @return 1 */
TAGWEFT_API int16_t TAGWEFT_CALL LibMain(uint16_t hModule, uint16_t wDataSeg, uint16_t cbHeapSize,
                                         const char *lpszCmdLine);

/** Exit procedure (export number 1). Ignores its argument; there is nothing
 *  to release.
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

/* Capitalised export names: the same functions. */
TAGWEFT_API int16_t TAGWEFT_CALL MARKERTYPE(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL INSIDEMARKER(const unsigned char *strng, int16_t start);
TAGWEFT_API int16_t TAGWEFT_CALL GETMARKERS(const unsigned char *strng, int16_t start, int16_t *TextType,
                                            int16_t *FontPos);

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
 *     length so seen. This holds for `strng` of every function; `SelText` and
 *     `strng2` are read to their terminators, whatever their length.
 *
 *   - A position or index that a function does not accept is first replaced
 *     by the nearest one it accepts; the call then behaves exactly as the
 *     call with that value would, in its result and in the values it leaves
 *     in in/out integers:
 *       MarkerType, InsideMarker, GetMarkers: a `start` beyond length + 1 is
 *         taken as length + 1 (one of 0 or less scans nothing, as stated).
 */

#endif /* TAGWEFT_H */
