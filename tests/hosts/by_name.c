/* A host that loads tagweft.dll and binds every export by its capitalised name. */
#include "host.h"

#include <stdio.h>

int main(void)
{
    struct tagweft_exports e;
    int failures;
    HMODULE dll = LoadLibraryA("tagweft.dll");
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(\"tagweft.dll\") failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    failures = bind_exports(dll, 0, &e);
    if (failures == 0)
        failures = check_every_export(&e, "bound by name");
    FreeLibrary(dll);
    return failures != 0;
}
