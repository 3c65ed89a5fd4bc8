/* SPDX-License-Identifier: MIT */
/* The checks every Windows host runs on the exports it bound. */
#include "host.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Enough calls that a stack pointer shifted by every call, or state kept
 * between calls, could not go unnoticed. */
#define ROUNDS 20000

static int failures;

static void expect(int ok, const char *what, const char *how)
{
    if (!ok) {
        ++failures;
        if (failures <= 20)
            fprintf(stderr, "%s: %s failed\n", how, what);
    }
}
#define EXPECT(condition) expect((condition), #condition, how)

#if defined(_WIN32) && !defined(_WIN64) && defined(__GNUC__)
/* A __stdcall function removes its arguments from the stack when it
 * returns; a function of another convention leaves them, and every call
 * through a __stdcall pointer then shifts the caller's stack pointer.
 * stack_shift() pushes `count` 32-bit arguments, calls `function`, and
 * returns how far the stack pointer then lies from where it was before the
 * arguments were pushed: 0 for a function that removed exactly its own
 * arguments. It restores the stack pointer itself, so a wrong convention is
 * measured without harm. The function's result goes to *result. */
typedef void (*any_function)(void);
int32_t stack_shift(any_function function, const uint32_t *arguments, int32_t count, int32_t *result);
__asm__(".text\n"
        ".globl _stack_shift\n"
        "_stack_shift:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    pushl %ebx\n"
        "    movl 12(%ebp), %esi\n" /* arguments */
        "    movl 16(%ebp), %ecx\n" /* count */
        "    movl %esp, %edi\n"     /* the stack pointer before the arguments */
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    decl %ecx\n"
        "    pushl (%esi,%ecx,4)\n" /* the last argument first */
        "    jmp 1b\n"
        "2:  call *8(%ebp)\n"
        "    movl 20(%ebp), %ecx\n"
        "    movl %eax, (%ecx)\n"
        "    movl %esp, %eax\n"
        "    subl %edi, %eax\n"
        "    movl %edi, %esp\n"
        "    popl %ebx\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebp\n"
        "    ret\n");

#define ARG(x) ((uint32_t)(uintptr_t)(x))
/* Calls `fn` with the given arguments through stack_shift and expects the
 * stack pointer unchanged and the result `expected`. */
#define SHIFT(fn, expected, ...)                                                          \
    do {                                                                                  \
        const uint32_t arguments[] = {__VA_ARGS__};                                       \
        int32_t result = 0;                                                               \
        const int32_t shift = stack_shift((any_function)(fn), arguments,                  \
                                          (int32_t)(sizeof arguments / sizeof arguments[0]), &result); \
        expect(shift == 0, #fn " leaves the stack pointer where it was", how);            \
        expect((int16_t)result == (expected), #fn " gives its result", how);              \
    } while (0)

static int16_t __cdecl cdecl_probe(int16_t a, int16_t b) { return (int16_t)(a + b); }
static int16_t __stdcall stdcall_probe(int16_t a, int16_t b) { return (int16_t)(a + b); }

/* The check itself catches a wrong convention: a __cdecl function with two
 * arguments leaves 8 bytes behind, a __stdcall one none. */
static void check_the_stack_check(const char *how)
{
    const uint32_t arguments[] = {ARG(2), ARG(3)};
    int32_t result = 0;
    EXPECT(stack_shift((any_function)cdecl_probe, arguments, 2, &result) == -8 && result == 5);
    EXPECT(stack_shift((any_function)stdcall_probe, arguments, 2, &result) == 0 && result == 5);
}
#else
/* One convention only: nothing to shift. */
#define ARG(x) 0
#define SHIFT(fn, expected, ...) ((void)0)
static void check_the_stack_check(const char *how) { (void)how; }
#endif

static void check_round(const struct tagweft_exports *e, const char *how, const char *own_path)
{
    /* 'a', a jump link around "bc", then 'd'. */
    static const unsigned char text[] = {'a', 1, 'b', 'c', 31, 'd', 0};
    static const unsigned char words[] = "hello world";
    static const unsigned char rich[] = "{a}b}";
    static const unsigned char plain_then_backslash[] = "ab\\c";
    static const unsigned char twice[] = "abcabc";
    static const unsigned char pattern[] = "bc";
    static const unsigned char high[] = {'a', 'b', 200, 0};
    static const unsigned char space_first[] = " x";
    int16_t a, b;
    char stamp[16];
    unsigned char buffer[8];

    EXPECT(e->LibMain(0, 0, 0, "") == 1);
    EXPECT(e->WEP(0) == 1);
    SHIFT(e->LibMain, 1, ARG(1), ARG(2), ARG(3), ARG(""));
    SHIFT(e->WEP, 1, ARG(0));

    EXPECT(e->MARKERTYPE(text, 3) == 1);
    SHIFT(e->MARKERTYPE, 1, ARG(text), ARG(3));
    EXPECT(e->INSIDEMARKER(text, 3) == 1);
    SHIFT(e->INSIDEMARKER, 1, ARG(text), ARG(3));
    a = -1;
    b = -1;
    EXPECT(e->GETMARKERS(text, 3, &a, &b) == 0 && a == 1 && b == 0);
    SHIFT(e->GETMARKERS, 0, ARG(text), ARG(3), ARG(&a), ARG(&b));

    a = 4;
    b = 0;
    EXPECT(e->MARKERFINDSTART(text, &a, &b) == 0 && a == 1 && b == 1);
    a = 4;
    b = 0;
    SHIFT(e->MARKERFINDSTART, 0, ARG(text), ARG(&a), ARG(&b));
    a = 3;
    b = 1;
    EXPECT(e->MARKERFINDEND(text, &a, &b) == 0 && a == 6);
    a = 3;
    SHIFT(e->MARKERFINDEND, 0, ARG(text), ARG(&a), ARG(&b));

    a = 1;
    EXPECT(e->FINDNEXTMARKER(text, &a, -1) == 1 && a == 2);
    a = 1;
    SHIFT(e->FINDNEXTMARKER, 1, ARG(text), ARG(&a), ARG(-1));
    EXPECT(e->ANYMARKER(text, 1, 6) == 1);
    SHIFT(e->ANYMARKER, 1, ARG(text), ARG(1), ARG(6));
    EXPECT(e->MARKERCOUNT(text, 6, 31) == 1);
    SHIFT(e->MARKERCOUNT, 1, ARG(text), ARG(6), ARG(31));
    EXPECT(e->MARKERTOTAL(text, 287) == 1); /* the low 8 bits: 31 */
    SHIFT(e->MARKERTOTAL, 1, ARG(text), ARG(287));

    EXPECT(e->MARKERBALANCE(text, 0, 6) == 0);
    SHIFT(e->MARKERBALANCE, 0, ARG(text), ARG(0), ARG(6));
    EXPECT(e->MARKERBALANCE(text, 0, 3) == -1);
    EXPECT(e->WHEREUNBALANCED(text, 0, 6) == -1);
    SHIFT(e->WHEREUNBALANCED, -1, ARG(text), ARG(0), ARG(6));
    EXPECT(e->WHEREUNBALANCED(text, 0, 3) == 1);

    /* "ell" selected in "hello world" widens to the whole word; for an
     * indent to the whole line. */
    {
        static const unsigned char ell[] = "ell", link_start[] = "\1";
        int16_t(WINAPI *const validators[])(const unsigned char *, const unsigned char *, int16_t *, int16_t *) = {
            e->VALIDATEJUMP, e->VALIDATEPOPUP, e->VALIDATEBITMAP, e->VALIDATEFONT, e->VALIDATEINDENT};
        const int16_t widened_end[] = {6, 6, 6, 6, 12};
        size_t i;
        for (i = 0; i < sizeof validators / sizeof validators[0]; ++i) {
            a = 2;
            b = 5;
            EXPECT(validators[i](words, ell, &a, &b) == 0 && a == 0 && b == widened_end[i]);
            a = 2;
            b = 5;
            SHIFT(validators[i], 0, ARG(words), ARG(ell), ARG(&a), ARG(&b));
        }
        a = 2;
        b = 5;
        EXPECT(e->VALIDATEJUMP(text, link_start, &a, &b) < 0);
    }

    memcpy(buffer, text, sizeof text);
    EXPECT(e->CONVERTMARKERS(buffer, 1, 1, 31) == 0 && memcmp(buffer, "a@bc@d", 7) == 0);
    EXPECT(e->CONVERTMARKERS(buffer, 1, 1, 31) == -1 && memcmp(buffer, "a@bc@d", 7) == 0);
    memcpy(buffer, text, sizeof text);
    SHIFT(e->CONVERTMARKERS, 0, ARG(buffer), ARG(1), ARG(1), ARG(31));
    memcpy(buffer, text, sizeof text);
    EXPECT(e->REMOVEMARKERS(buffer) == 0 && memcmp(buffer, "abcd  ", 7) == 0);
    SHIFT(e->REMOVEMARKERS, 0, ARG(buffer));
    memcpy(buffer, "a b.c", 6);
    EXPECT(e->REPLACESPACES(buffer) == 0 && memcmp(buffer, "a_b_c", 6) == 0);
    SHIFT(e->REPLACESPACES, 0, ARG(buffer));
    EXPECT(e->ISWORDDELIMITER(space_first) == 1 && e->ISWORDDELIMITER(words) == 0);
    SHIFT(e->ISWORDDELIMITER, 1, ARG(space_first));

    EXPECT(e->FINDMATCHINGBRACE(rich, 2) == 3);
    SHIFT(e->FINDMATCHINGBRACE, 3, ARG(rich), ARG(2));
    a = 0;
    EXPECT(e->GETPARSESTATUS(plain_then_backslash, 1, &a) == 3 && a == 2);
    SHIFT(e->GETPARSESTATUS, 3, ARG(plain_then_backslash), ARG(1), ARG(&a));

    EXPECT(e->FINDPREVINSTR(twice, pattern, 7) == 5);
    SHIFT(e->FINDPREVINSTR, 5, ARG(twice), ARG(pattern), ARG(7));
    EXPECT(e->CINSTREXTASC(1, high) == 3);
    SHIFT(e->CINSTREXTASC, 3, ARG(1), ARG(high));

    /* The host's own program file has a time; a missing file has none and
     * leaves the buffer alone. */
    static const unsigned char missing[] = "no such file here.txt";
    memset(stamp, '#', sizeof stamp);
    EXPECT(e->GETFILETS((const unsigned char *)own_path, stamp) == 0 && stamp[0] >= '1' && stamp[0] <= '9' && strlen(stamp) <= 10);
    SHIFT(e->GETFILETS, 0, ARG(own_path), ARG(stamp));
    memset(stamp, '#', sizeof stamp);
    EXPECT(e->GETFILETS(missing, stamp) == -1 && stamp[0] == '#' && stamp[15] == '#');
    SHIFT(e->GETFILETS, -1, ARG(missing), ARG(stamp));
}

int check_every_export(const struct tagweft_exports *e, const char *how)
{
    char own_path[MAX_PATH];
    int round;
    const DWORD n = GetModuleFileNameA(NULL, own_path, sizeof own_path);
    if (n == 0 || n >= sizeof own_path) {
        fprintf(stderr, "%s: the program's own path is not known\n", how);
        return 1;
    }
    failures = 0;
    check_the_stack_check(how);
    for (round = 0; round < ROUNDS && failures == 0; ++round)
        check_round(e, how, own_path);
    if (failures == 0)
        printf("%s: every export gave the expected results in %d rounds\n", how, ROUNDS);
    return failures;
}

/* The numbered exports (1 to 26) by their capitalised names, in the order
 * of struct tagweft_exports after LibMain. */
#define TAGWEFT_NUMBERED_EXPORTS 26
static const char *const export_names[TAGWEFT_NUMBERED_EXPORTS] = {
    "WEP",           "MARKERBALANCE",   "MARKERTYPE",    "FINDPREVINSTR",   "GETMARKERS",     "CONVERTMARKERS",
    "MARKERCOUNT",   "MARKERTOTAL",     "VALIDATEJUMP",  "VALIDATEPOPUP",   "VALIDATEBITMAP", "VALIDATEFONT",
    "VALIDATEINDENT", "ANYMARKER",      "ISWORDDELIMITER", "REMOVEMARKERS", "MARKERFINDSTART", "MARKERFINDEND",
    "FINDNEXTMARKER", "INSIDEMARKER",   "REPLACESPACES", "GETFILETS",       "CINSTREXTASC",   "FINDMATCHINGBRACE",
    "GETPARSESTATUS", "WHEREUNBALANCED"};

/* Where each numbered export goes in struct tagweft_exports: the fields
 * after LibMain follow the numbers. */
static size_t field_of_number(int number)
{
    /* Fails to compile if the fields do not lie one after another. */
    typedef char fields_follow_the_numbers[offsetof(struct tagweft_exports, WHEREUNBALANCED) ==
                                                   offsetof(struct tagweft_exports, WEP) +
                                                       (TAGWEFT_NUMBERED_EXPORTS - 1) * sizeof(FARPROC)
                                               ? 1
                                               : -1];
    (void)sizeof(fields_follow_the_numbers);
    return offsetof(struct tagweft_exports, WEP) + (size_t)(number - 1) * sizeof(FARPROC);
}

static int bind_exports(HMODULE dll, int by_number, struct tagweft_exports *e)
{
    int missing = 0;
    int number;
    /* LibMain's number, which the export table fixes like every other. */
    const int libmain_number = 38;
    FARPROC f = by_number ? GetProcAddress(dll, MAKEINTRESOURCEA(libmain_number)) : GetProcAddress(dll, "LibMain");
    if (f == NULL)
        ++missing;
    memcpy((char *)e + offsetof(struct tagweft_exports, LibMain), &f, sizeof f);
    for (number = 1; number <= TAGWEFT_NUMBERED_EXPORTS; ++number) {
        const char *name = export_names[number - 1];
        f = by_number ? GetProcAddress(dll, MAKEINTRESOURCEA(number)) : GetProcAddress(dll, name);
        if (f == NULL) {
            fprintf(stderr, "%s (%d) is not exported\n", name, number);
            ++missing;
        }
        memcpy((char *)e + field_of_number(number), &f, sizeof f);
    }
    return missing;
}

int check_loaded_dll(int by_number)
{
    struct tagweft_exports e;
    int failures;
    HMODULE dll = LoadLibraryA("tagweft.dll");
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(\"tagweft.dll\") failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    failures = bind_exports(dll, by_number, &e);
    if (failures == 0)
        failures = check_every_export(&e, by_number ? "bound by number" : "bound by name");
    FreeLibrary(dll);
    return failures;
}
