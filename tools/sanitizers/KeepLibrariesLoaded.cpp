// Linked into the test programs of sanitizer builds only. The GL driver (Mesa's EGL and DRI
// libraries, loaded by SDL and libEGL at run time) is unloaded before the leak check runs at
// exit, so its own allocations that it never frees show up with stacks in no known library and
// cannot be told apart from ours. Keeping every loaded library until exit lets the leak report
// name the library each allocation came from, and lets the suppressions file name the driver's
// libraries alone.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
    return 0;
}
