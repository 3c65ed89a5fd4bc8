/* SPDX-License-Identifier: MIT */
/* A host as Microsoft's toolchain builds it: compiled for the *-windows-msvc
 * targets and linked with tagweft.lib and nothing of a C runtime, so that it
 * declares the few system functions it needs itself (no <windows.h>) and
 * starts at its own entry point. It calls every export through the import
 * library, under both its names, and checks each result; the exit code is
 * the number of failed checks. */
#include "tagweft.h"

/* Two expansions of one macro drive the whole run from the entry function, each passing small
   fixed texts to the library and comparing results, output parameters and edited buffers with
   expected values. A check that does not hold goes through one reporting function, which raises a
   shared counter and writes the condition's source text to standard error. Nothing stops at the
   first failure, so one run names them all. The counter is read only after both expansions, to
   choose the closing message and the exit status, so new checks belong before that point. */
typedef void *handle;
/* These hand-written prototypes must match the system's own in calling convention and parameter
   widths. On 32-bit x86, __stdcall makes the callee pop its arguments and puts their byte count in
   the symbol name, so a parameter of the wrong size would not link. unsigned long is 32 bits on
   Windows, in 64-bit programs too. */
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) handle __stdcall GetStdHandle(unsigned long which);
/* The int result is zero on failure. */
__declspec(dllimport) int __stdcall WriteFile(handle file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
/* Returns the number of characters stored, or 0 on failure, which is why the check asks for more
   than 0. A null module means the running executable, so the file time check that follows gets the
   path of a file that exists. */
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(handle module, char *name, unsigned long size);

/* Static storage starts at zero from the loaded image itself, so no startup code has to set it. */
static int failures;

/* The text must be zero-terminated. The result of the write is ignored, so output that cannot be
   written changes neither the count nor the exit code. */
static void say(const char *text)
{
    /* The length is counted by hand because strlen would come from a C runtime. It leaves out the
       terminator: "failed: " gives 8. */
    unsigned long length = 0, written = 0;
    while (text[length])
        ++length;
    /* With a null last argument the write is synchronous, and WriteFile then needs a valid place
       for the number of bytes written, although it is not read here. */
    WriteFile(GetStdHandle((unsigned long)-12), text, length, &written, 0); /* standard error */
}

/* Returns normally either way, so the checks after a failed one still run. */
static void expect(int ok, const char *what)
{
    if (!ok) {
        ++failures;
        say("failed: ");
        say(what);
        say("\n");
    }
}
/* The # operator takes the condition as spelled after CHECK_ALL has put in its names, so a failure
   shows which name form was called, while constants such as TAGWEFT_OK stay readable. A comma
   outside parentheses would split the argument, so assignments like a = 7, b = 9 stand as
   statements of their own. */
#define EXPECT(condition) expect((condition), #condition)

/* The same checks once through each name form. */
#define CHECK_ALL(WEP_, LIBMAIN_, MARKERBALANCE_, MARKERTYPE_, FINDPREVINSTR_, GETMARKERS_, CONVERTMARKERS_, \
                  MARKERCOUNT_, MARKERTOTAL_, VALIDATEJUMP_, VALIDATEPOPUP_, VALIDATEBITMAP_, VALIDATEFONT_,     \
                  VALIDATEINDENT_, ANYMARKER_, ISWORDDELIMITER_, REMOVEMARKERS_, MARKERFINDSTART_,             \
                  MARKERFINDEND_, FINDNEXTMARKER_, INSIDEMARKER_, REPLACESPACES_, GETFILETS_, CINSTREXTASC_,    \
                  FINDMATCHINGBRACE_, GETPARSESTATUS_, WHEREUNBALANCED_)                                       \
    do {                                                                                                       \
        const unsigned char linked[] = "a \001link\037 b";                                                     \
        unsigned char editable[] = "x\001y\037z";                                                              \
        unsigned char spaced[] = "a b";                                                                        \
        unsigned char removable[] = "\003a\034b";                                                              \
        const unsigned char rich[] = "{\\b x}";                                                                \
        int16_t a, b, mode, type = -1, font = -1, offset = 0;                                                  \
        char stamp[TAGWEFT_STAMP_SIZE];                                                                        \
        char path[260];                                                                                        \
        EXPECT(WEP_(0) == 1);                                                                                  \
        EXPECT(LIBMAIN_(0, 0, 0, 0) == 1);                                                                     \
        EXPECT(MARKERBALANCE_(linked, 0, 10) == TAGWEFT_OK);                                                   \
        EXPECT(MARKERTYPE_(linked, 4) == TAGWEFT_JUMP);                                                        \
        EXPECT(FINDPREVINSTR_(linked, (const unsigned char *)"b", 11) == 10);                                  \
        EXPECT(GETMARKERS_(linked, 5, &type, &font) == 0 && type == TAGWEFT_JUMP && font == 0);                \
        EXPECT(CONVERTMARKERS_(editable, 1, TAGWEFT_JUMP, TAGWEFT_END) == 0 && editable[1] == '@');            \
        EXPECT(MARKERCOUNT_(linked, 11, TAGWEFT_END) == 1);                                                    \
        EXPECT(MARKERTOTAL_(linked, TAGWEFT_JUMP) == 1);                                                       \
        a = 7, b = 9;                                                                                          \
        EXPECT(VALIDATEJUMP_((const unsigned char *)"say hello now", (const unsigned char *)"ll", &a, &b) == 0 && a == 4 && b == 10); \
        a = 5, b = 7;                                                                                          \
        EXPECT(VALIDATEPOPUP_(linked, (const unsigned char *)"in", &a, &b) == TAGWEFT_REFUSED_JUMP);                                  \
        a = 7, b = 9;                                                                                          \
        EXPECT(VALIDATEBITMAP_((const unsigned char *)"see logo.bmp here", (const unsigned char *)"go", &a, &b) == 0 && b == 13);     \
        a = 4, b = 7;                                                                                          \
        EXPECT(VALIDATEFONT_((const unsigned char *)"a \003red\034 word", (const unsigned char *)"red", &a, &b) ==                    \
               TAGWEFT_REFUSED_FONT);                                                                          \
        a = 16, b = 19;                                                                                        \
        EXPECT(VALIDATEINDENT_((const unsigned char *)"line one\r\nline two\r\nend", (const unsigned char *)"two", &a, &b) == 0 &&    \
               a == 10);                                                                                       \
        EXPECT(ANYMARKER_(linked, 1, 11) == 2);                                                                \
        EXPECT(ISWORDDELIMITER_((const unsigned char *)" ") == 1);                                             \
        EXPECT(REMOVEMARKERS_(removable) == 0 && removable[0] == 'a');                                         \
        a = 8, mode = TAGWEFT_FIND_ANY_START;                                                                  \
        EXPECT(MARKERFINDSTART_(linked, &a, &mode) == 0 && a == 2 && mode == TAGWEFT_JUMP);                    \
        b = 4, mode = TAGWEFT_JUMP;                                                                            \
        EXPECT(MARKERFINDEND_(linked, &b, &mode) == 0 && b == 9);                                              \
        a = 1;                                                                                                 \
        EXPECT(FINDNEXTMARKER_(linked, &a, TAGWEFT_ANY_MARKER) == TAGWEFT_JUMP && a == 3);                     \
        EXPECT(INSIDEMARKER_(linked, 5) == TAGWEFT_JUMP);                                                      \
        EXPECT(REPLACESPACES_(spaced) == 0 && spaced[1] == '_');                                               \
        EXPECT(GetModuleFileNameA(0, path, sizeof path) > 0);                                                  \
        EXPECT(GETFILETS_((const unsigned char *)path, stamp) == 0 && stamp[0] >= '1' && stamp[0] <= '9');                            \
        EXPECT(CINSTREXTASC_(1, (const unsigned char *)"ab\351") == 3);                                        \
        EXPECT(FINDMATCHINGBRACE_(rich, 2) == 6);                                                              \
        EXPECT(GETPARSESTATUS_(rich, 1, &offset) == 2);                                                        \
        EXPECT(WHEREUNBALANCED_(linked, 0, 10) == -1);                                                         \
    } while (0)

/* Must not be static, since the linker has to find it by name as the entry point. */
void start(void)
{
    /* Arguments are matched by place, so their order must follow the macro's parameter list.
       Positions go in 1-based, but some come back 0-based: in "say hello now" the selection 7 to 9
       is "ll", and ValidateJump widens it to a = 4, the offset of "h", and b = 10, the position of
       the space after the word. Because a, b and mode are overwritten this way, they are set again
       before each call that reads them. */
    CHECK_ALL(WEP, LibMain, MarkerBalance, MarkerType, FindPrevInstr, GetMarkers, ConvertMarkers, MarkerCount,
              MarkerTotal, ValidateJump, ValidatePopUp, ValidateBitMap, ValidateFont, ValidateIndent, AnyMarker,
              IsWordDelimiter, RemoveMarkers, MarkerFindStart, MarkerFindEnd, FindNextMarker, InsideMarker,
              ReplaceSpaces, GetFileTS, CInstrExtAsc, FindMatchingBrace, GetParseStatus, WhereUnBalanced);
    /* The macro's block declares its buffers anew, so this pass starts from unedited text. With a
       shared buffer, removable[0] would already be 'a' and its check would prove nothing. WEP and
       LibMain are passed with the same spelling in both passes. */
    CHECK_ALL(WEP, LibMain, MARKERBALANCE, MARKERTYPE, FINDPREVINSTR, GETMARKERS, CONVERTMARKERS, MARKERCOUNT,
              MARKERTOTAL, VALIDATEJUMP, VALIDATEPOPUP, VALIDATEBITMAP, VALIDATEFONT, VALIDATEINDENT, ANYMARKER,
              ISWORDDELIMITER, REMOVEMARKERS, MARKERFINDSTART, MARKERFINDEND, FINDNEXTMARKER, INSIDEMARKER,
              REPLACESPACES, GETFILETS, CINSTREXTASC, FINDMATCHINGBRACE, GETPARSESTATUS, WHEREUNBALANCED);
    say(failures ? "the host's checks failed\n" : "every export called through tagweft.lib: all checks passed\n");
    /* The entry function returns void, so the count leaves through this call. A check that fails
       under both spellings counts twice, giving exit code 2. */
    ExitProcess((unsigned)failures);
}
