// The help text that ships beside the program ("help000.dat") says only what the program
// does: its example sets compile into six formulas, its "reads as" lines hold in the formula
// machine, what it calls errors are errors and their fixes are not, and what it says about
// the fit holds in a fit run from picked pixels to coefficients.
#include "core/calibration/PointsTable.h"
#include "core/fit/FitReport.h"
#include "core/fit/FitRun.h"
#include "core/formula/Formula.h"
#include "core/formula/FormulaCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Boxes = std::array<std::string, 6>;

// Reads the help file whole, byte for byte. If the file cannot be opened the result is empty, and
// the first test fails on exactly that and names the path.
std::string HelpBytes()
{
    // Binary mode keeps every CR LF pair as it is, so the tests can check the line ends byte for
    // byte.
    std::ifstream in(KURVEX_HELP_SOURCE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits only at CR LF, so a lone LF stays inside a line. A file ending in CR LF adds no empty
// line after it. For example, "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> HelpLines()
{
    const std::string bytes = HelpBytes();
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Each pass takes the text up to the next CR LF, then skips both of its bytes.
    for (std::size_t end; (end = bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(bytes.substr(pos, end - pos));
    // Text after the last CR LF becomes the final line.
    if (pos < bytes.size())
        lines.push_back(bytes.substr(pos));
    return lines;
}

// Removes blanks only, not tabs. An empty or all-blank string gives the empty string; e is then
// never used, because it is found whenever b is.
std::string Trim(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(' ');
    const std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The help as one line with single blanks, so that a sentence is found across line breaks.
std::string HelpProse()
{
    // Splitting on any whitespace and joining with one blank turns line breaks and runs of blanks
    // into single blanks. A claim wrapped over several help lines is therefore found as one
    // sentence.
    std::string out;
    for (const std::string &line : HelpLines()) {
        std::istringstream words(line);
        for (std::string w; words >> w;)
            out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// Normalizes a claim the same way as HelpProse, so both sides of the find compare in one form.
std::string Prose(const std::string &text)
{
    std::istringstream words(text);
    std::string out;
    for (std::string w; words >> w;)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Snapshot of the formula machine's globals after one compile; Values then reads the code that
// this compile left behind.
struct Compiled
{
    // Taken from FormulaErrorCount.
    int errors = 0;
    int stored = 0; // statements that set a variable, f0 first
    std::string errorText;
};

// The six boxes compiled as Exec compiles them.
Compiled Compile(const Boxes &boxes)
{
    // The c_str pointers stay valid because boxes outlives the call.
    const char *b[6];
    for (int k = 0; k < 6; ++k)
        b[k] = boxes[k].c_str();
    // Order matters: join the six boxes into one text, reset the machine, then compile. Each
    // Compile replaces the code that Values runs.
    JoinFormulaText(b);
    FormulaReset();
    FormulaCompile();
    return {FormulaErrorCount, FormulaNextVar - 1, FormulaErrorText};
}

// The formula goes into the first box and "0" into the other five. A clean compile therefore
// stores 6 statements, and f0 is the formula.
Compiled CompileOne(const std::string &formula)
{
    return Compile({formula, "0", "0", "0", "0", "0"});
}

// f0 .. f5 at x, from the code compiled last.
std::array<double, 6> Values(double x)
{
    // Value-initialized, so every entry starts at 0 before FormulaBasis fills it.
    std::array<double, 6> out{};
    FormulaBasis(x, out.data(), 6);
    return out;
}

// Two NaNs count as equal here. A "reads as" line whose two sides are both undefined at some x,
// such as a negative base, still agrees there.
bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The first token after a marker, without the punctuation that ends a sentence.
std::string TokenAfter(const std::string &line, const std::string &marker)
{
    // An empty result when the marker is missing lets callers treat the marker as optional.
    const std::size_t at = line.find(marker);
    if (at == std::string::npos)
        return {};
    std::istringstream rest(line.substr(at + marker.size()));
    std::string token;
    rest >> token;
    // Strips trailing commas, periods and colons repeatedly, so "64." gives "64". Only the first
    // blank-separated token is taken, so the text after the marker must have no blanks.
    while (!token.empty() && (token.back() == ',' || token.back() == '.' || token.back() == ':'))
        token.pop_back();
    return token;
}

TEST(HelpText, IsPlainAsciiWithCrLfLineEnds)
{
    // Each CR must be followed by LF, each LF must follow a CR, and every other byte must be
    // printable ASCII.
    const std::string bytes = HelpBytes();
    ASSERT_FALSE(bytes.empty()) << KURVEX_HELP_SOURCE;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "a CR alone at byte " << i;
        } else if (c == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "an LF alone at byte " << i;
        } else {
            ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << int(c) << " at " << i;
        }
    }
    // The last two bytes must be CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Each line must equal itself with its trailing blanks cut; a line of blanks only must be
    // empty.
    for (const std::string &line : HelpLines())
        EXPECT_EQ(line, Trim(line).empty() ? std::string() : line.substr(0, line.find_last_not_of(' ') + 1))
            << "trailing blanks";
}

// "f0(x) : 1" and so on, six lines a set, as the page labels the boxes.
TEST(HelpText, EveryExampleSetCompilesIntoSixFormulas)
{
    // Group 1 is the box index and group 2 is the formula after " : ".
    const std::regex box(R"(^\s*f([0-5])\(x\) : (.*)$)");
    std::vector<Boxes> sets;
    // The index the next box line must have; 0 means no set is open.
    int expected = 0;
    for (const std::string &line : HelpLines()) {
        std::smatch m;
        // A non-box line is fine between sets but fails while a set is still open, that is before
        // its f5.
        if (!std::regex_match(line, m, box)) {
            EXPECT_EQ(expected, 0) << "a set ends before f5 at: " << line;
            expected = 0;
            continue;
        }
        const int k = std::stoi(m[1]);
        ASSERT_EQ(k, expected) << line;
        if (k == 0)
            sets.emplace_back();
        sets.back()[k] = m[2];
        expected = (k + 1) % 6;
    }
    // At least four sets must be found, which guards against the pattern matching nothing.
    ASSERT_GE(sets.size(), 4u);
    for (const Boxes &set : sets) {
        SCOPED_TRACE(set[0] + " | " + set[1] + " | " + set[2] + " | " + set[3] + " | " + set[4] + " | " +
                     set[5]);
        const Compiled c = Compile(set);
        EXPECT_EQ(c.errors, 0) << c.errorText;
        EXPECT_EQ(c.stored, 6);
        for (double v : Values(2.0)) // every set is meant for x = 2
            EXPECT_TRUE(std::isfinite(v));
    }
}

// "2**3**2 reads as (2**3)**2, which is 64": both sides give the same value everywhere.
TEST(HelpText, EveryReadsAsLineHolds)
{
    // Counts the lines holding " reads as ".
    int lines = 0;
    for (const std::string &line : HelpLines()) {
        const std::size_t at = line.find(" reads as ");
        if (at == std::string::npos)
            continue;
        ++lines;
        SCOPED_TRACE(line);
        // The left side is everything before the marker. The right side is only the first token
        // after it, so it is written without blanks.
        const std::string left = Trim(line.substr(0, at));
        const std::string right = TokenAfter(line, " reads as ");
        // The left side goes into f0 and the right side into f1; f0 and f1 must agree at each
        // sample x.
        const Compiled c = Compile({left, right, "0", "0", "0", "0"});
        ASSERT_EQ(c.errors, 0) << c.errorText;
        ASSERT_EQ(c.stored, 6);
        for (double x : {-2.5, -1.0, -0.5, 0.5, 1.0, 2.0, 3.5}) {
            const auto v = Values(x);
            EXPECT_TRUE(Same(v[0], v[1])) << "x = " << x << ": " << v[0] << " and " << v[1];
        }
        // The optional ", which is" value is checked with exact equality at x = 1.
        const std::string value = TokenAfter(line, ", which is ");
        if (!value.empty()) {
            EXPECT_EQ(Values(1.0)[0], std::stod(value));
        }
    }
    // At least nine such lines must exist, so losing them from the help fails the test.
    EXPECT_GE(lines, 9);
}

// "2x   write 2*x": the first is an error, the fix compiles into one formula.
TEST(HelpText, EveryErrorItShowsIsOneAndItsFixIsNot)
{
    const std::vector<std::string> lines = HelpLines();
    std::size_t i = 0;
    // The list starts after this exact heading and ends at the first blank line.
    while (i < lines.size() && lines[i] != "These are errors, each with its fix:")
        ++i;
    ASSERT_LT(i, lines.size());
    int shown = 0;
    for (++i; i < lines.size() && !Trim(lines[i]).empty(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::istringstream words(lines[i]);
        std::string wrong;
        // The first word is the wrong form, and the token after " write " is its fix.
        words >> wrong;
        const std::string fix = TokenAfter(lines[i], " write ");
        ASSERT_FALSE(fix.empty());
        // The wrong form must produce at least one error. The fix must compile cleanly into six
        // statements.
        EXPECT_GT(CompileOne(wrong).errors, 0);
        const Compiled c = CompileOne(fix);
        EXPECT_EQ(c.errors, 0) << c.errorText;
        EXPECT_EQ(c.stored, 6);
        ++shown;
    }
    EXPECT_GE(shown, 8);
}

// A statement of the help, found in its text, and the check that proves it.
struct Claim
{
    // The sentence that must appear in the help, and a captureless lambda that proves it.
    const char *said;
    void (*check)();
};

// Compiles the formula into f0 and returns f0 at x. A compile error is reported, but a value is
// still returned.
double ValueOf(const std::string &formula, double x = 1.0)
{
    const Compiled c = CompileOne(formula);
    EXPECT_EQ(c.errors, 0) << formula << ": " << c.errorText;
    return Values(x)[0];
}

const Claim kFormulaClaims[] = {
    {"Numbers: 2, 0.5, .5 and 5. and with an exponent: 1.5e3, 1.5E3, 1.5d3 and 1.5D3 are all 1500; 1e-3 is "
     "0.001.",
     [] {
         EXPECT_EQ(ValueOf(".5"), 0.5);
         EXPECT_EQ(ValueOf("5."), 5.0);
         for (const char *n : {"1.5e3", "1.5E3", "1.5d3", "1.5D3"})
             EXPECT_EQ(ValueOf(n), 1500.0) << n;
         EXPECT_EQ(ValueOf("1e-3"), 0.001);
     }},
    {"PI is 3.141592653589793.",
     [] {
         EXPECT_EQ(ValueOf("PI"), 3.141592653589793);
         EXPECT_EQ(ValueOf("pi"), 3.141592653589793);
     }},
    {"x (or X) is the only variable.", [] { EXPECT_EQ(ValueOf("X", 7.0), 7.0); }},
    {"sin(x), SIN(X) and Sin(x) are the same.",
     [] {
         for (const char *f : {"sin(x)", "SIN(X)", "Sin(x)"})
             EXPECT_EQ(ValueOf(f, 0.7), std::sin(0.7)) << f;
     }},
    {"LOG (natural), LOG10 (decimal)",
     [] {
         EXPECT_EQ(ValueOf("log(x)", 100.0), std::log(100.0));
         EXPECT_EQ(ValueOf("log10(x)", 100.0), 2.0);
     }},
    {"SIN COS TAN (angles in radians) ASIN ACOS ATAN SINH COSH TANH EXP SQRT",
     [] {
         const std::pair<const char *, double (*)(double)> functions[] = {
             {"sin", std::sin},   {"cos", std::cos},   {"tan", std::tan},   {"asin", std::asin},
             {"acos", std::acos}, {"atan", std::atan}, {"sinh", std::sinh}, {"cosh", std::cosh},
             {"tanh", std::tanh}, {"exp", std::exp},   {"sqrt", std::sqrt}};
         for (const auto &[name, f] : functions)
             EXPECT_EQ(ValueOf(std::string(name) + "(x)", 0.3), f(0.3)) << name;
     }},
    {"put a ; before the comment: x; // the straight part Without it the formula runs into the next box, and "
     "both are an error.",
     [] {
         // With ";" the comment ends at the box's end. Without it the comment swallows the next
         // box too, so only 4 statements are stored, and f0 holds the third box's "1", whatever x
         // is.
         Compiled c = Compile({"x; // the straight part", "x*x", "1", "2", "3", "4"});
         EXPECT_EQ(c.errors, 0) << c.errorText;
         EXPECT_EQ(c.stored, 6);
         c = Compile({"x // the straight part", "x*x", "1", "2", "3", "4"});
         EXPECT_GT(c.errors, 0);
         EXPECT_EQ(c.stored, 4); // the third box is f0 now
         EXPECT_EQ(Values(5.0)[0], 1.0);
     }},
    {"an empty box sets nothing, so the boxes after it move up one place (the fourth box then fills f2, and "
     "f5 "
     "is 0)",
     [] {
         // f5 set by an earlier compile and run
         EXPECT_EQ(Compile({"1", "1", "1", "1", "1", "7"}).errors, 0);
         // f5 is first set to 7 so the next step can show that it is cleared, not kept.
         EXPECT_EQ(Values(3.0)[5], 7.0);
         const Compiled c = Compile({"1", "", "x", "x*x", "x*x*x", "x*x*x*x"});
         EXPECT_EQ(c.errors, 0);
         // The empty second box sets nothing, so 5 statements are stored; x*x from the fourth box
         // lands in f2 (9 at x = 3), and f5 is 0.
         EXPECT_EQ(c.stored, 5);
         const auto v = Values(3.0);
         EXPECT_EQ(v[2], 9.0);
         EXPECT_EQ(v[5], 0.0);
     }},
    {"\"x; x*x\" in one box moves the later boxes down one place (the last one is then not used).",
     [] {
         // Two statements in the first box make 7 in all. The values shift to 3, 9, 1, 2, 3, 4,
         // and the sixth box's "5" is dropped.
         const Compiled c = Compile({"x; x*x", "1", "2", "3", "4", "5"});
         EXPECT_EQ(c.errors, 0);
         EXPECT_EQ(c.stored, 7);
         const auto v = Values(3.0);
         EXPECT_EQ(v, (std::array<double, 6>{3, 9, 1, 2, 3, 4}));
     }},
    {"A division by 0 gives the number that was divided, with no message: at x = 0, 1/x is 1.",
     [] {
         // Both divisions by 0 return the dividend, and no error is counted.
         EXPECT_EQ(ValueOf("1/x", 0.0), 1.0);
         EXPECT_EQ(ValueOf("5/(x-2)", 2.0), 5.0);
         EXPECT_EQ(FormulaErrorCount, 0);
     }},
    {"The six boxes together: 2048 characters, counting 3 for the end of each box; text beyond that is left "
     "out.",
     [] {
         // five boxes of one character and a sixth that fills the text to 2048 exactly
         Boxes boxes = {"1", "1", "1", "1", "1", "x; //"};
         // Each one-character box counts 1 + 3, which is 20 for five. The sixth box then gets 2048
         // - 20 - 3 - 5 = 2020 letters, filling the text to exactly 2048. The letters sit inside
         // the comment.
         boxes[5] += std::string(2048 - 5 * 4 - 3 - boxes[5].size(), 'a');
         Compiled c = Compile(boxes);
         EXPECT_EQ(c.errors, 0) << c.errorText;
         EXPECT_EQ(c.stored, 6);
         // a first box that takes all 2048: the other five are left out
         boxes = {"x; //" + std::string(2100, 'a'), "1", "1", "1", "1", "1"};
         // The first box alone passes 2048, so the later boxes are left out and only 1 statement
         // is stored.
         c = Compile(boxes);
         EXPECT_EQ(c.stored, 1);
     }},
    {"One formula: at most 100 parts. Each number, x, PI, operator, minus sign in front and function counts "
     "one, parentheses count none: x+x+...+x with 50 x's has 99 parts.",
     [] {
         // n x's with n - 1 pluses make 2n - 1 parts: 50 gives 99 and 51 gives 101. One leading
         // minus or one sin brings 99 to 100, which passes; a second one brings it to 101, which
         // fails.
         auto sum = [](int n) {
             std::string s = "x";
             for (int i = 1; i < n; ++i)
                 s += "+x";
             return s;
         };
         EXPECT_EQ(CompileOne(sum(50)).errors, 0);
         EXPECT_GT(CompileOne(sum(51)).errors, 0);
         EXPECT_EQ(CompileOne("-" + sum(50)).errors, 0);
         EXPECT_GT(CompileOne("--" + sum(50)).errors, 0);
         EXPECT_EQ(CompileOne("sin(((" + sum(50) + ")))").errors, 0);
         EXPECT_GT(CompileOne("sin(-(" + sum(50) + "))").errors, 0);
         EXPECT_EQ(CompileOne("PI*" + sum(49)).errors, 0); // 1 + 1 + 49 + 48
         EXPECT_GT(CompileOne("PI*PI*" + sum(49)).errors, 0);
     }},
    {"Very deep parentheses stop the compile with \"parser stack overflow\".",
     [] {
         // 300 nested parentheses; the message appears in brackets in the error text.
         const Compiled c = CompileOne(std::string(300, '(') + "x" + std::string(300, ')'));
         EXPECT_NE(c.errorText.find("[parser stack overflow]"), std::string::npos) << c.errorText;
     }},
    {"Tools > (Debug Dump) checks the formulas without a fit: with this basis chosen, \"Info.\" then shows "
     "PARSER NO-ERROR or the errors.",
     [] {
         // FormulaCheck with true reports on the boxes without a fit; strInfo is the text "Info."
         // shows.
         const std::string good[6] = {"1", "x", "x*x", "0", "0", "0"};
         EXPECT_EQ(FormulaCheck(true, good).strInfo, "PARSER NO-ERROR");
         const std::string bad[6] = {"1", "2x", "x*x", "0", "0", "0"};
         EXPECT_NE(FormulaCheck(true, bad).strInfo.find("[syntax error]"), std::string::npos);
     }},
};

TEST(HelpText, WhatItSaysOfTheFormulasHolds)
{
    const std::string prose = HelpProse();
    for (const Claim &claim : kFormulaClaims) {
        SCOPED_TRACE(claim.said);
        EXPECT_NE(prose.find(Prose(claim.said)), std::string::npos) << "the help no longer says this";
        claim.check();
    }
}

// ---- fits from picked pixels, as Exec runs them ----

// The markers' box: X markers on columns 100 and 1100, Y markers on rows 1100 and 100.
constexpr CalibrationBox kBox = {100, 1100, 1100, 100};

// Settings for a formula fit over the six boxes, with 20 graph points.
FitRunSettings FormulaSettings(const AxisSettings &axes, const Boxes &boxes)
{
    FitRunSettings s;
    s.nBasisType = BASIS_FORMULA;
    s.strBasisText = BasisCaption(BASIS_FORMULA);
    s.nGraphPoints = 20;
    for (int k = 0; k < 6; ++k)
        s.strFormula[k] = boxes[k];
    s.axes = axes;
    return s;
}

// Maps pixels to X and Y through the markers' box and the axes, and expects every pixel to be
// fitted. It then runs the fit on the table's fit arrays, as Exec does.
FitRunResult FitPixels(const AxisSettings &axes, const Boxes &boxes, const std::vector<Point> &pixels,
                       int degree = 3)
{
    const PointsTable table = BuildPointsTable(pixels, kBox, axes);
    EXPECT_EQ(table.FitCount(), int(pixels.size()));
    FitRunSettings s = FormulaSettings(axes, boxes);
    s.nDegree = degree;
    return RunFit(s, table.fitX.data(), table.fitY.data(), table.FitCount(), kBox);
}

// f0 = 1 and f1 = x, so the fit is A0 + A1 x and A2 to A5 should be 0.
const Boxes kLine = {"1", "x", "0", "0", "0", "0"};

// The tolerance grows with the size of the value: for a wanted value of 3 it is 4e-9.
void ExpectCoefficients(const FitRunResult &r, const std::array<double, 6> &want)
{
    ASSERT_TRUE(r.outcome) << r.outcome.error().why;
    ASSERT_EQ(r.context.nCoefCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(ReportCoefficient(r.context, i), want[i], 1e-9 * (1 + std::fabs(want[i]))) << "A" << i;
    }
}

const Claim kFitClaims[] = {
    {"On linear axes x is the X value of a point and y its Y value.",
     [] {
         // X = (px - 100) / 10 from 0 to 100, Y = (1100 - py) / 2.5 from 0 to 400: Y = 2 + 3X
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         // The first pixel gives X = (200 - 100) / 10 = 10 and Y = (1100 - 1020) / 2.5 = 32, which
         // is 2 + 3 * 10.
         const std::vector<Point> px = {{200, 1020}, {300, 945}, {400, 870}, {500, 795}, {600, 720}};
         ExpectCoefficients(FitPixels(axes, kLine, px), {2, 3, 0, 0, 0, 0});
     }},
    {"Write 0 into a box you do not need: its coefficient is then 0.",
     [] {
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         const std::vector<Point> px = {{200, 1020}, {300, 945}, {400, 870}, {500, 795}, {600, 720}};
         const FitRunResult r = FitPixels(axes, {"0", "1", "0", "x", "0", "0"}, px);
         ASSERT_TRUE(r.outcome) << r.outcome.error().why;
         for (int i : {0, 2, 4, 5})
             EXPECT_EQ(ReportCoefficient(r.context, i), 0.0) << "A" << i;
         // The report writes the zero coefficient in its exponent form.
         EXPECT_NE(r.strReport.find("        A2  = 0.000000E+000 \r\n"), std::string::npos) << r.strReport;
     }},
    {"Exec finds A0 to A5; the degree n is not used.",
     [] {
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         // Three points; degree 0 and degree 20 give the same coefficients.
         const std::vector<Point> px = {{200, 1020}, {300, 945}, {400, 870}};
         for (int degree : {0, 20})
             ExpectCoefficients(FitPixels(axes, kLine, px, degree), {2, 3, 0, 0, 0, 0});
     }},
    {"With X log ticked, x is log10(X) + L with L = log10(10 / X min), so x is 1 at X min. The report writes "
     "each x of a formula as (log10(x)+L) with L as a number, or as log10(x) when L is 0.",
     [] {
         // X from 0.01 to 100 over four decades of 250 pixels, Y = (1100 - py) / 50 from 0 to 20.
         // L = 3; Y = 5 + 2 (log10(X) + 3) runs from 8 to 14 over these points.
         AxisSettings axes = {0.01, 100, 0, 20, true, false};
         // Column 225 is half a decade above 0.01, so log10(X) = -1.5 and x = 1.5. Row 700 gives Y
         // = 8, which is 5 + 2 * 1.5.
         const std::vector<Point> px = {{225, 700}, {350, 650}, {600, 550}, {850, 450}, {975, 400}};
         FitRunResult r = FitPixels(axes, kLine, px);
         ExpectCoefficients(r, {5, 2, 0, 0, 0, 0});
         EXPECT_NE(r.strReport.find("        f1 = (log10(x)+3)\r\n"), std::string::npos) << r.strReport;
         // X from 10 to 1e5: L is 0 and the report names log10(x) alone; the same pixels
         // are three decades higher, so x = log10(X) gives the same line
         axes = {10, 1e5, 0, 20, true, false};
         // L = log10(10 / 10) = 0, so the same pixels give the same line.
         r = FitPixels(axes, kLine, px);
         ExpectCoefficients(r, {5, 2, 0, 0, 0, 0});
         EXPECT_NE(r.strReport.find("        f1 = log10(x)\r\n"), std::string::npos) << r.strReport;
     }},
    {"With Y log ticked, log10(Y) is fitted.",
     [] {
         // X = (px - 100) / 10 from 0 to 100, Y from 1 to 1e4 over four decades of 250 pixels:
         // log10(Y) = 1 + 0.05 X
         const AxisSettings axes = {0, 100, 1, 1e4, false, true};
         // Row 725 is 1.5 decades up, so log10(Y) = 1.5. Column 200 gives X = 10, and 1 + 0.05 *
         // 10 = 1.5.
         const std::vector<Point> px = {{200, 725}, {300, 600}, {400, 475}, {600, 225}};
         ExpectCoefficients(FitPixels(axes, kLine, px), {1, 0.05, 0, 0, 0, 0});
     }},
    {"LOG or LOG10 of 0 or less, SQRT of less than 0, or a value too large at a point that is fitted stops "
     "the "
     "fit with \"Not a finite number in the basis functions or the Fitting Points\".",
     [] {
         // X from -50 to 50: the first point lies at X = -40, the second at 0
         const AxisSettings axes = {-50, 50, 0, 400, false, false};
         // The points lie at X = -40, 0 and 40. At these points log, log10 and sqrt fail at -40,
         // exp(1040) overflows, and log10(0) is -infinity.
         const std::vector<Point> px = {{200, 1000}, {600, 900}, {1000, 800}};
         for (const char *f : {"log(x)", "log10(x)", "sqrt(x)", "exp(1000-x)", "log10(x*x)"}) {
             SCOPED_TRACE(f);
             const FitRunResult r = FitPixels(axes, {"1", f, "0", "0", "0", "0"}, px);
             ASSERT_FALSE(r.outcome);
             EXPECT_EQ(r.outcome.error().why, kNotFiniteText);
         }
         // log(x + 41) is 0 at X = -40, so the fit succeeds.
         EXPECT_TRUE(FitPixels(axes, {"1", "log(x+41)", "0", "0", "0", "0"}, px).outcome);
     }},
    {"Esc pressed while Exec runs a formula fit stops it with \"Formula run aborted (ESC key or step limit): "
     "nothing fitted\".",
     [] {
         // The poll always asks to stop. It is removed before the assertions, so an early return
         // cannot leave it active for later tests.
         FormulaSetAbortPoll([] { return true; });
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         const FitRunResult r = FitPixels(axes, kLine, {{200, 1020}, {300, 945}, {400, 870}});
         FormulaSetAbortPoll(nullptr);
         ASSERT_FALSE(r.outcome);
         EXPECT_EQ(r.outcome.error().kind, ErrorKind::Stopped);
         EXPECT_EQ(r.outcome.error().why, kFormulaAbortedText);
     }},
    {"An error in a formula: Exec shows PARSER ERROR, and \"Info.\" lists the messages, such as \"syntax "
     "error\" "
     "with the rest of the line, or \"WORD OR CHARACTER INVALID\".",
     [] {
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         const std::vector<Point> px = {{200, 1020}, {300, 945}, {400, 870}};
         // "2x" stops the compile. The info text holds the bracketed message followed by the rest
         // of the joined line.
         FitRunResult r = FitPixels(axes, {"1", "2x", "0", "0", "0", "0"}, px);
         ASSERT_FALSE(r.outcome);
         EXPECT_EQ(r.outcome.error().kind, ErrorKind::CannotCompile);
         EXPECT_EQ(r.outcome.error().why, "\r\nPARSER ERROR");
         EXPECT_NE(r.strInfoText.find("[syntax error]x;"), std::string::npos) << r.strInfoText;
         // "^" is not a valid character.
         r = FitPixels(axes, {"1", "x^2", "0", "0", "0", "0"}, px);
         EXPECT_NE(r.strInfoText.find("[WORD OR CHARACTER INVALID]"), std::string::npos) << r.strInfoText;
     }},
    {"A point is fitted when its X and Y lie within X min to X max and Y min to Y max.",
     [] {
         const AxisSettings axes = {0, 100, 0, 400, false, false};
         // left of the X min marker, then inside
         const PointsTable table = BuildPointsTable(std::vector<Point>{{90, 1020}, {300, 945}}, kBox, axes);
         EXPECT_EQ(table.rows.size(), 2u);
         EXPECT_EQ(table.FitCount(), 1);
     }},
};

TEST(HelpText, WhatItSaysOfTheFitHolds)
{
    // The same check as for the formulas. The two quoted error messages must also appear word for
    // word in the help.
    const std::string prose = HelpProse();
    for (const Claim &claim : kFitClaims) {
        SCOPED_TRACE(claim.said);
        EXPECT_NE(prose.find(Prose(claim.said)), std::string::npos) << "the help no longer says this";
        claim.check();
    }
    // the messages it quotes are the program's, word for word
    EXPECT_NE(prose.find(Prose(kNotFiniteText)), std::string::npos);
    EXPECT_NE(prose.find(Prose(kFormulaAbortedText)), std::string::npos);
}

} // namespace
