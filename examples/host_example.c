/* SPDX-License-Identifier: MIT */
/* A host in miniature: load the library by name, bind its functions by their
 * capitalised export names, and ask about the constructs of a sample topic. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tagweft.h"

/* The shared object's name carries the major version of the header it was
 * built with: libtagweft.so.1. */
#define HOST_TEXT(x) #x
#define HOST_NUMBER_TEXT(x) HOST_TEXT(x)
#define LIBRARY_NAME "libtagweft.so." HOST_NUMBER_TEXT(TAGWEFT_VERSION_MAJOR)

typedef int16_t(TAGWEFT_CALL *QueryFn)(const unsigned char *, int16_t);
typedef int16_t(TAGWEFT_CALL *GetMarkersFn)(const unsigned char *, int16_t, int16_t *, int16_t *);

/* dlsym returns an object pointer; copying its bits is the portable way to
 * turn it into a function pointer. */
static int bind(void *library, const char *name, void *function_pointer, size_t size)
{
    void *symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "host_example: %s not found: %s\n", name, dlerror());
        return 0;
    }
    memcpy(function_pointer, &symbol, size);
    return 1;
}

int main(void)
{
    /* "See the Getting started topic." with a jump link around the topic's
     * name, a bold font change inside it, and an indented note after it. */
    static const unsigned char topic[] =
        "See the \001Getting \003started\034\037 topic.\r\n\007Note: links open here.\035";
    void *library;
    QueryFn inside_marker, marker_type;
    GetMarkersFn get_markers;
    size_t length = strlen((const char *)topic);
    int16_t position;

    library = dlopen(LIBRARY_NAME, RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "host_example: %s\n", dlerror());
        return 1;
    }
    if (!bind(library, "INSIDEMARKER", &inside_marker, sizeof inside_marker) ||
        !bind(library, "MARKERTYPE", &marker_type, sizeof marker_type) ||
        !bind(library, "GETMARKERS", &get_markers, sizeof get_markers))
        return 1;

    printf("position  byte  InsideMarker  MarkerType  GetMarkers(TextType, FontPos)\n");
    for (position = 1; position <= (int16_t)(length + 1); ++position) {
        int16_t text_type, font_pos;
        unsigned char b = topic[position - 1];
        get_markers(topic, position, &text_type, &font_pos);
        if (b >= 32 && b < 127)
            printf("%8d  '%c'   ", position, b);
        else
            printf("%8d  <%d>%s ", position, b, b < 10 ? "  " : " ");
        printf("%12d  %10d  %10d, %d\n", inside_marker(topic, position), marker_type(topic, position),
               text_type, font_pos);
    }
    dlclose(library);
    return 0;
}
