// Compiles arbitrary text, runs and lists whatever code results (also after a failed
// compile), and checks that the module's texts and counters stay inside their arrays.
#include "core/formula/Formula.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckState()
{
    Check(std::strlen(FormulaErrorText) <= 2048);
    Check(std::strlen(FormulaListingText) <= 2048);
    Check(std::strlen(FormulaRunText) <= 2048);
    Check(std::strlen(FormulaLineText) < 80);
    Check(FormulaCodeCount >= 0 && FormulaCodeCount <= kFormulaCodeMax);
    Check(FormulaNextVar >= 1 && FormulaNextVar <= kFormulaVarCount);
}

bool StopEvery7th()
{
    static unsigned n = 0;
    return ++n % 7 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the way in: the raw source buffer, or six boxes joined.
    const uint8_t mode = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (mode & 1) {
        static char pieces[6][4096];
        const char *boxes[6];
        size_t start = 0;
        for (int k = 0; k < 6; ++k) {
            size_t end = start;
            while (end < size && data[end] != '\n' && end - start < sizeof pieces[k] - 1)
                ++end;
            size_t n = end - start;
            std::memcpy(pieces[k], data + start, n);
            pieces[k][n] = '\0';
            boxes[k] = pieces[k];
            start = end < size ? end + 1 : end;
        }
        JoinFormulaText(boxes);
    } else {
        // Stale bytes behind the terminator must never be read as text.
        std::memset(FormulaSource, 'x', sizeof FormulaSource);
        size_t n = size < 2048 ? size : 2048;
        std::memcpy(FormulaSource, data, n);
        if (!(mode & 2) || n < 2048)
            FormulaSource[n] = '\0';
    }

    FormulaReset();
    int result = FormulaCompile();
    Check(result >= 0 && result <= 2);
    CheckState();

    FormulaSetAbortPoll((mode & 4) ? StopEvery7th : nullptr);
    double out[8];
    const double xs[] = {0.0, -1.5, 2.0, 1e308, -0.0};
    for (double x : xs) {
        out[6] = out[7] = 12345.0;
        FormulaBasis(x, out, 6);
        Check(out[6] == 12345.0 && out[7] == 12345.0);
    }
    FormulaSetAbortPoll(nullptr);
    FormulaListing();
    CheckState();
    return 0;
}
