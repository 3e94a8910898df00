/*
 * Checks the project's locale-free formatting and reading routines against fixed strings. CFormat
 * takes printf-style conversions whose exponents carry at least three digits. CFormatExpE prints a
 * sign times e to a logarithm that may lie outside the range of double. CFormatTo writes into a
 * bounded buffer, and CStrtod, CAtof and CAtoi read numbers back. Each case table is walked in a
 * loop that streams the format or input into the failure message, so a mismatch names its case.
 */
#include "core/base/CFormat.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

// Field widths count the three-digit exponent: "1.500000E+000" is 13 characters, so "%14E" adds
// one space. "%G" keeps the exponent form for 1e-5 and 2e6 but prints 0.5 plainly.
TEST(CFormat, ExponentsHaveThreeDigits)
{
    struct Case
    {
        const char *fmt;
        double v;
        const char *want;
    } cases[] = {
        {"%E", 1.5, "1.500000E+000"},    {"%E", -2.5e-7, "-2.500000E-007"},
        {"%e", 1e100, "1.000000e+100"},  {"%G", 1e-5, "1E-005"},
        {"%G", 2e6, "2E+006"},           {"%G", 0.5, "0.5"},
        {"%14E", 1.5, " 1.500000E+000"}, {"%-14E|", 1.5, "1.500000E+000 |"},
        {"%f", 1.25, "1.250000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CFormat(c.fmt, c.v), c.want) << c.fmt;
}

// s e^x as "%E" prints, also beyond the range of double and of long double; within the range of
// normal doubles exactly the text of the double. The digits were computed in 50-digit decimals.
TEST(CFormat, ExponentialOfAnyFiniteLogarithm)
{
    struct Case
    {
        int sign;
        double ln;
        const char *want;
    } cases[] = {
        {1, -1000, "5.075959E-435"},
        {-1, 1000, "-1.970071E+434"},
        {1, -720, "2.032231E-313"},  // a subnormal double would keep fewer digits
        {1, 709.9, "2.021402E+308"}, // just beyond the largest double
        {1, 12000, "3.418085E+5211"},
        {-1, -12000, "-2.925615E-5212"},
        // 9.99999996E-400 rounds up to the next power of ten; 9.9999994E-400 does not.
        {1, -918.7314521086242, "1.000000E-399"},
        {1, -918.7314521646242, "9.999999E-400"},
        {1, -HUGE_VAL, "0.000000E+000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CFormatExpE(c.sign, c.ln), c.want) << c.ln;
    // Within the range of normal doubles, CFormatExpE must match formatting std::exp(ln) directly,
    // for both signs; 709.5 and -708.0 lie near the two ends of that range.
    for (double ln : {0.0, std::log(1.5), -2.5, 300.25, 709.5, -708.0})
        for (int sign : {1, -1})
            EXPECT_EQ(CFormatExpE(sign, ln), CFormat("%E", sign * std::exp(ln))) << sign << " e^" << ln;
}

TEST(CFormat, MixedConversionsAndLiterals)
{
    EXPECT_EQ(CFormat("        A%-2d = %E \r\n", 3, 0.25), "        A3  = 2.500000E-001 \r\n");
    EXPECT_EQ(CFormat("%s e+12 %d%%", "x", 7), "x e+12 7%");
    // Each star takes its value from the arguments in order: width 4 turns 7 into "   7", and
    // precision 2 turns 1.0 into "1.00".
    EXPECT_EQ(CFormat("%*d|%.*f", 4, 7, 2, 1.0), "   7|1.00");
    char small[8];
    // The 8-byte buffer holds seven characters of "1.000000E+000" plus the terminator, and the
    // return value of 7 counts only what was written.
    EXPECT_EQ(CFormatTo(small, sizeof small, "%E", 1.0), 7);
    EXPECT_STREQ(small, "1.00000");
}

TEST(CFormat, IndependentOfTheLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The returned name is copied because a later setlocale call may overwrite the string it
    // points to; the copy is restored at the end.
    std::string saved = old ? old : "C";
    // The checks run only if one of these comma-decimal locales is installed; without one the test
    // passes unchecked.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_DOUBLE_EQ(CAtof("1.5"), 1.5);
        EXPECT_EQ(CFormat("%f %E %G", 0.5, 1.5, 2.5), "0.500000 1.500000E+000 2.5");
        EXPECT_EQ(CFormat("%f|%E|%G", 1.5, 1.5, 0.25), "1.500000|1.500000E+000|0.25");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CFormat, Readers)
{
    struct Case
    {
        const char *text;
        double want;
        size_t used;
    } cases[] = {
        {"  1.5e3xyz", 1500.0, 7}, {"-.5", -0.5, 3},       {"+2.", 2.0, 3},    {"inf", 0.0, 0},
        {"nan", 0.0, 0},           {"0x10", 0.0, 1},       {"1e", 1.0, 1},     {"1e+", 1.0, 1},
        {"abc", 0.0, 0},           {"1e400", HUGE_VAL, 5}, {"1e-400", 0.0, 6}, {"1D5", 1.0, 1},
    };
    // used is how far end advanced. Leading spaces count; "inf", "nan" and "abc" read nothing;
    // "0x10" stops after the 0; and an exponent marker without digits stays unread. Overflow gives
    // HUGE_VAL and underflow gives 0, and in both cases the whole text is consumed.
    for (const auto &c : cases) {
        const char *end = nullptr;
        double v = CStrtod(c.text, &end);
        EXPECT_EQ(v, c.want) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    EXPECT_EQ(CAtoi(" -42abc"), -42);
    EXPECT_EQ(CAtoi("+7"), 7);
    EXPECT_EQ(CAtoi("x7"), 0);
    // Values beyond int clamp to its limits instead of wrapping.
    EXPECT_EQ(CAtoi("99999999999"), 2147483647);
    EXPECT_EQ(CAtoi("-99999999999"), -2147483647 - 1);
}
