// Built into every test program under sanitizers (KURVEX_SANITIZE): the leaks that are none of
// the program's.
#ifdef KURVEX_SANE_TEST_BACKEND
#include <dlfcn.h>
#endif

extern "C" const char *__lsan_default_suppressions()
{
    // The fake source manager keeps the TWAIN blocks it frees, marked dead, to catch a second free.
    // SANE's test backend loses the buffer of its reader when a scan is cancelled.
    return "leak:TwGlobalAlloc\n"
           "leak:libsane-test.so\n";
}

#ifdef KURVEX_SANE_TEST_BACKEND
namespace {
// SANE unloads its backends when it ends, and a leak in an unloaded library has no name to match;
// held here, the backend stays loaded until the report.
const void *const g_saneTestBackend = dlopen(KURVEX_SANE_TEST_BACKEND, RTLD_LAZY | RTLD_NODELETE);
} // namespace
#endif
