/* SPDX-License-Identifier: MIT */
/* A host that links the import library and calls through the header's
 * declarations; the pointers are those of the other hosts, declared with
 * WINAPI, so that a header whose convention differed would not compile.
 * Built with TAGWEFT_STATIC, it links the static library instead. */
#include "host.h"
#include "tagweft.h"

#ifndef TAGWEFT_HOST_LABEL
#define TAGWEFT_HOST_LABEL "through the import library"
#endif

int main(void)
{
    struct tagweft_exports e;
    e.LibMain = LibMain;
    e.WEP = WEP;
    e.MARKERBALANCE = MARKERBALANCE;
    e.MARKERTYPE = MARKERTYPE;
    e.FINDPREVINSTR = FINDPREVINSTR;
    e.GETMARKERS = GETMARKERS;
    e.CONVERTMARKERS = CONVERTMARKERS;
    e.MARKERCOUNT = MARKERCOUNT;
    e.MARKERTOTAL = MARKERTOTAL;
    e.VALIDATEJUMP = VALIDATEJUMP;
    e.VALIDATEPOPUP = VALIDATEPOPUP;
    e.VALIDATEBITMAP = VALIDATEBITMAP;
    e.VALIDATEFONT = VALIDATEFONT;
    e.VALIDATEINDENT = VALIDATEINDENT;
    e.ANYMARKER = ANYMARKER;
    e.ISWORDDELIMITER = ISWORDDELIMITER;
    e.REMOVEMARKERS = REMOVEMARKERS;
    e.MARKERFINDSTART = MARKERFINDSTART;
    e.MARKERFINDEND = MARKERFINDEND;
    e.FINDNEXTMARKER = FINDNEXTMARKER;
    e.INSIDEMARKER = INSIDEMARKER;
    e.REPLACESPACES = REPLACESPACES;
    e.GETFILETS = GETFILETS;
    e.CINSTREXTASC = CINSTREXTASC;
    e.FINDMATCHINGBRACE = FINDMATCHINGBRACE;
    e.GETPARSESTATUS = GETPARSESTATUS;
    e.WHEREUNBALANCED = WHEREUNBALANCED;
    return check_every_export(&e, TAGWEFT_HOST_LABEL) != 0;
}
