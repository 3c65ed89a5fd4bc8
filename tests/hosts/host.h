/* SPDX-License-Identifier: MIT */
/* What the three Windows hosts share: every export as a pointer declared
 * with the Windows calling convention (WINAPI: __stdcall on 32-bit Windows,
 * the only convention on 64-bit), however the host bound it, and the checks
 * that call each of them many times. */
#ifndef TAGWEFT_HOST_H
#define TAGWEFT_HOST_H

#include <stdint.h>
#include <windows.h>

struct tagweft_exports {
    int16_t(WINAPI *LibMain)(uint16_t, uint16_t, uint16_t, const char *);
    int16_t(WINAPI *WEP)(int16_t);
    int16_t(WINAPI *MARKERBALANCE)(const unsigned char *, int16_t, int16_t);
    int16_t(WINAPI *MARKERTYPE)(const unsigned char *, int16_t);
    int16_t(WINAPI *FINDPREVINSTR)(const unsigned char *, const unsigned char *, int16_t);
    int16_t(WINAPI *GETMARKERS)(const unsigned char *, int16_t, int16_t *, int16_t *);
    int16_t(WINAPI *CONVERTMARKERS)(unsigned char *, int16_t, int16_t, int16_t);
    int16_t(WINAPI *MARKERCOUNT)(const unsigned char *, int16_t, int16_t);
    int16_t(WINAPI *MARKERTOTAL)(const unsigned char *, int16_t);
    int16_t(WINAPI *VALIDATEJUMP)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *VALIDATEPOPUP)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *VALIDATEBITMAP)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *VALIDATEFONT)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *VALIDATEINDENT)(const unsigned char *, const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *ANYMARKER)(const unsigned char *, int16_t, int16_t);
    int16_t(WINAPI *ISWORDDELIMITER)(const unsigned char *);
    int16_t(WINAPI *REMOVEMARKERS)(unsigned char *);
    int16_t(WINAPI *MARKERFINDSTART)(const unsigned char *, int16_t *, int16_t *);
    int16_t(WINAPI *MARKERFINDEND)(const unsigned char *, int16_t *, const int16_t *);
    int16_t(WINAPI *FINDNEXTMARKER)(const unsigned char *, int16_t *, int16_t);
    int16_t(WINAPI *INSIDEMARKER)(const unsigned char *, int16_t);
    int16_t(WINAPI *REPLACESPACES)(unsigned char *);
    int16_t(WINAPI *GETFILETS)(const unsigned char *, char *);
    int16_t(WINAPI *CINSTREXTASC)(int16_t, const unsigned char *);
    int16_t(WINAPI *FINDMATCHINGBRACE)(const unsigned char *, int16_t);
    int16_t(WINAPI *GETPARSESTATUS)(const unsigned char *, int16_t, int16_t *);
    int16_t(WINAPI *WHEREUNBALANCED)(const unsigned char *, int16_t, int16_t);
};

/* Calls every export of `e` many times and checks each result; on 32-bit
 * Windows also that each call leaves the stack pointer where it was. Prints
 * each failure and returns the number of failures. */
int check_every_export(const struct tagweft_exports *e, const char *how);

/* Loads tagweft.dll as a host does, binds each numbered export by its number
 * or by its capitalised name (LibMain by its number 38 or its name), and
 * checks every export; returns the number of failures. */
int check_loaded_dll(int by_number);

#endif
