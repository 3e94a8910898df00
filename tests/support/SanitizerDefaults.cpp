// Built into every test program under sanitizers (KURVEX_SANITIZE): the leaks that are none of
// the program's.
#ifdef KURVEX_SANE_TEST_BACKEND
#include <dlfcn.h>
#endif

extern "C" const char *__lsan_default_suppressions()
{
    // The fake source manager keeps the TWAIN blocks it frees, marked dead, to catch a second free.
    // SANE's test backend loses the buffer of its reader when a scan is cancelled.
    // A thread still starting when the process ends (a row team helper, one of Qt's drawing
    // threads) is not yet a root of the leak check: what the sanitizer's own start of it and Qt's
    // start of it hold shows as lost. With the fast unwinding of the checks, Qt's frames have no
    // names, so Qt's start is named by its library.
    return "leak:TwGlobalAlloc\n"
           "leak:libsane-test.so\n"
           "leak:__pthread_getattr_np\n"
           "leak:libQt6Core.so\n";
}

#ifdef KURVEX_SANE_TEST_BACKEND
namespace {
// SANE unloads its backends when it ends, and a leak in an unloaded library has no name to match;
// held here, the backend stays loaded until the report.
const void *const g_saneTestBackend = dlopen(KURVEX_SANE_TEST_BACKEND, RTLD_LAZY | RTLD_NODELETE);
} // namespace
#endif
