#include "core/base/CFormat.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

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

TEST(CFormat, MixedConversionsAndLiterals)
{
    EXPECT_EQ(CFormat("        A%-2d = %E \r\n", 3, 0.25), "        A3  = 2.500000E-001 \r\n");
    EXPECT_EQ(CFormat("%s e+12 %d%%", "x", 7), "x e+12 7%");
    EXPECT_EQ(CFormat("%*d|%.*f", 4, 7, 2, 1.0), "   7|1.00");
    char small[8];
    EXPECT_EQ(CFormatTo(small, sizeof small, "%E", 1.0), 7);
    EXPECT_STREQ(small, "1.00000");
}

TEST(CFormat, IndependentOfTheLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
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
    for (const auto &c : cases) {
        const char *end = nullptr;
        double v = CStrtod(c.text, &end);
        EXPECT_EQ(v, c.want) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    EXPECT_EQ(CAtoi(" -42abc"), -42);
    EXPECT_EQ(CAtoi("+7"), 7);
    EXPECT_EQ(CAtoi("x7"), 0);
    EXPECT_EQ(CAtoi("99999999999"), 2147483647);
    EXPECT_EQ(CAtoi("-99999999999"), -2147483647 - 1);
}
