#pragma once

#include <dlfcn.h>

namespace corvane::test
{
    /** Without a window manager Xvfb lacks some window-manager atoms, and setting or
        reading a window property with a missing atom is an X error that would end the
        program: test programs that open windows ignore X errors. */
    inline void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }
}
