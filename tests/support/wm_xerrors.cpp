// SPDX-License-Identifier: MIT
// Loaded into metacity under test (LD_PRELOAD, tests/with-xvfb): an X error that only says that a
// window is gone already (BadWindow) no longer ends it. metacity 3.46 changes the attributes of
// windows it manages outside an error trap, and its toolkit ends the program on any error no trap
// caught; a test window destroyed at that moment ended the manager, and the windows that followed
// met none until a new one had taken over (and then no focus). The manager's own handler still sees
// every error first, so its traps record them as before; only the exit it then calls for an
// untrapped BadWindow is turned into a return from the handler.
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Exit = void (*)(int);

ErrorHandler managersHandler = nullptr;
// Set while the manager's handler runs for a BadWindow: where its exit returns to.
std::jmp_buf* passOver = nullptr;

int handleError(Display* display, XErrorEvent* error)
{
    if (managersHandler == nullptr) {
        return 0;
    }
    if (error->error_code != BadWindow) {
        return managersHandler(display, error);
    }
    std::jmp_buf here;
    if (setjmp(here) == 0) {
        passOver = &here;
        const int result = managersHandler(display, error);
        passOver = nullptr;
        return result;
    }
    passOver = nullptr;
    std::fprintf(stderr, "wm_xerrors: went on after BadWindow (request %d, window 0x%lx)\n",
                 error->request_code, error->resourceid);
    return 0;
}

} // namespace

extern "C" ErrorHandler XSetErrorHandler(ErrorHandler handler)
{
    static const auto real =
        reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    const ErrorHandler previous = managersHandler;
    managersHandler = handler;
    // A null handler is Xlib's default, which ends the program on every error: left as it is.
    real(handler != nullptr ? handleError : nullptr);
    return previous;
}

extern "C" [[noreturn]] void _exit(int status)
{
    if (passOver != nullptr) {
        std::longjmp(*passOver, 1);
    }
    static const auto real = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"));
    real(status);
    __builtin_unreachable();
}
