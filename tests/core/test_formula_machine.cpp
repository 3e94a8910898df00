// The formula code, the stack machine, FormulaBasis and the code listing.
#include "core/formula/Formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// C strings here, the form JoinFormulaText takes.
const char *const kDefaults[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};

// JoinFormulaText, then FormulaReset, then FormulaCompile; the reset empties the code area, so the
// compile starts writing at entry 0.
void CompileBoxes(const char *const boxes[6])
{
    JoinFormulaText(boxes);
    FormulaReset();
    FormulaCompile();
    // A failed ASSERT only returns from this helper; the calling test carries on.
    ASSERT_EQ(FormulaErrorCount, 0) << FormulaErrorText;
}

void CompileText(const std::string &text)
{
    // The memcpy copies size()+1 bytes so the terminating null comes along; the check keeps that
    // at 2049 bytes at most.
    ASSERT_LE(text.size(), 2048u);
    std::memcpy(FormulaSource, text.c_str(), text.size() + 1);
    FormulaReset();
    FormulaCompile();
    ASSERT_EQ(FormulaErrorCount, 0) << text << "\n" << FormulaErrorText;
}

std::string Repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

int g_polls = 0;
int g_stopAt = 0; // the poll answers "stop" at this call (counted from 1); 0: never

// Answers true only on the call whose count equals g_stopAt; with g_stopAt 0 it never does, since
// the count is at least 1 after the increment.
bool CountingPoll()
{
    ++g_polls;
    return g_polls == g_stopAt;
}

bool AlwaysStop()
{
    return true;
}

// Zeroes the count and installs the poll, then removes it when the scope ends, so a test that
// returns early through a failed ASSERT leaves no poll behind.
struct PollGuard
{
    explicit PollGuard(FormulaAbortPoll p)
    {
        g_polls = 0;
        FormulaSetAbortPoll(p);
    }
    ~PollGuard() { FormulaSetAbortPoll(nullptr); }
};

} // namespace

TEST(FormulaMachine, DefaultFormulas)
{
    CompileBoxes(kDefaults);
    // f0 and f1 take 2 entries each and f_k takes 2k (k pushes of x, k-1 MULs, one pop):
    // 2+2+4+6+8+10 = 32.
    ASSERT_EQ(FormulaCodeCount, 32);
    EXPECT_EQ(codearea[0].opcode, OP_PSHN);
    EXPECT_EQ(codearea[0].value, 1.0);
    EXPECT_EQ(codearea[1].opcode, OP_POP);
    // POP subcodes number the formulas from 1 (f0 is variable 1, f5 is variable 6), and PSHI
    // subcode 0 pushes x.
    EXPECT_EQ(codearea[1].subcode, 1);
    EXPECT_EQ(codearea[2].opcode, OP_PSHI);
    EXPECT_EQ(codearea[2].subcode, 0);
    EXPECT_EQ(codearea[6].opcode, OP_CAL);
    EXPECT_EQ(codearea[6].subcode, MUL);
    EXPECT_EQ(codearea[31].opcode, OP_POP);
    EXPECT_EQ(codearea[31].subcode, 6);

    double out[6] = {};
    FormulaBasis(2.0, out, 6);
    const double want[6] = {1, 2, 4, 8, 16, 32};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    FormulaBasis(-0.5, out, 6);
    // (-0.5)^5 = -0.03125 is exact in binary, so an exact comparison holds.
    EXPECT_EQ(out[5], -0.03125);
    EXPECT_STREQ(FormulaRunText, "");
    EXPECT_FALSE(FormulaRunAborted);
}

TEST(FormulaMachine, BasisWritesAtMostMaValues)
{
    CompileBoxes(kDefaults);
    struct Case
    {
        int ma;
        int written;
    } cases[] = {{6, 6}, {3, 3}, {1, 1}, {0, 0}, {-4, 0}, {21, 6}};
    for (const auto &c : cases) {
        double out[21];
        for (double &v : out)
            v = -99.0;
        FormulaBasis(2.0, out, c.ma);
        for (int i = 0; i < 21; ++i) {
            if (i < c.written)
                EXPECT_EQ(out[i], std::pow(2.0, i)) << "ma " << c.ma << " i " << i;
            else
                EXPECT_EQ(out[i], -99.0) << "ma " << c.ma << " i " << i;
        }
    }
    // With no output array the code still runs, as FormulaVars[6] = 3^5 = 243 shows.
    FormulaBasis(3.0, nullptr, 6); // runs, writes nothing
    EXPECT_EQ(FormulaVars[6], 243.0);
}

TEST(FormulaMachine, ResetClearsTheFormulaVariables)
{
    CompileBoxes(kDefaults);
    double out[6];
    FormulaBasis(2.0, out, 6);
    // Variables 7 and 8 are never stored by six boxes; setting them by hand checks that the next
    // compile clears them too.
    FormulaVars[7] = FormulaVars[8] = 7.0;

    // An empty box moves the later formulas down; f5 is then stored by nobody.
    const char *gap[6] = {"1", "", "x", "x*x", "x*x*x", "x*x*x*x"};
    CompileBoxes(gap);
    for (int v = 1; v <= 8; ++v)
        EXPECT_EQ(FormulaVars[v], 0.0) << v;
    FormulaBasis(3.0, out, 6);
    // At x = 3 the five remaining formulas give 1, 3, 9, 27, 81, and variable 6 keeps the 0 the
    // compile left.
    const double want[6] = {1, 3, 9, 27, 81, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want[i]) << i;

    // No statement at all: every formula is 0, not what an earlier run left.
    const char *empty[6] = {"", "", "", "", "", ""};
    CompileBoxes(empty);
    // Six empty boxes emit no code at all.
    EXPECT_EQ(FormulaCodeCount, 0);
    FormulaBasis(3.0, out, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], 0.0) << i;
}

TEST(FormulaMachine, DivisionByZero)
{
    struct Case
    {
        const char *text;
        double x;
        double want;
        int messages;
    } cases[] = {
        {"1/x;", 0, 1, 1}, {"x/0;", 5, 5, 1},   {"x/-0;", 5, 5, 1},  {"x/(x-x);", 3, 3, 1},
        {"0/0;", 0, 0, 1}, {"1/x/x;", 0, 1, 2}, {"x/2;", 3, 1.5, 0}, {"x/1e-300;", 1e-10, 1e290, 0},
    };
    // A zero divisor, +0 or -0, makes the division yield its dividend and add one "[Divided 0.0]"
    // line: 1/x at x = 0 gives 1, and 1/x/x divides twice, giving 1 and two lines. A tiny nonzero
    // divisor divides normally: 1e-10/1e-300 = 1e290.
    for (const auto &c : cases) {
        CompileText(c.text);
        double out[6];
        FormulaBasis(c.x, out, 6);
        EXPECT_DOUBLE_EQ(out[0], c.want) << c.text;
        // CompileText's FormulaReset empties the run text, so each case sees only its own
        // messages.
        EXPECT_EQ(std::string(FormulaRunText), Repeat("[Divided 0.0]\r\n", c.messages)) << c.text;
        EXPECT_EQ(FormulaErrorCount, 0);
        EXPECT_FALSE(FormulaRunAborted);
    }
    // A NaN divisor is no zero.
    CompileText("x/sqrt(-1);");
    double out[6];
    FormulaBasis(2.0, out, 6);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_STREQ(FormulaRunText, "");
}

TEST(FormulaMachine, RunTextCollectsAllRunsUpTo2048Characters)
{
    CompileText("1/x;");
    double out[6];
    for (int i = 0; i < 3; ++i)
        FormulaBasis(0.0, out, 6);
    EXPECT_EQ(std::string(FormulaRunText), Repeat("[Divided 0.0]\r\n", 3));
    for (int i = 0; i < 200; ++i)
        FormulaBasis(0.0, out, 6);
    // Each message is 15 characters, and 203 runs would make 3045; the text stops at 2048, which
    // is 136 whole messages (2040) plus 8 characters of the next.
    EXPECT_EQ(std::strlen(FormulaRunText), 2048u);
    EXPECT_EQ(std::string(FormulaRunText, 15 * 136), Repeat("[Divided 0.0]\r\n", 136));
    // The reset is what empties the run text; runs only append to it.
    FormulaReset();
    EXPECT_STREQ(FormulaRunText, "");
}

TEST(FormulaMachine, LibraryResultsOutsideTheDomains)
{
    struct Case
    {
        const char *text;
        double x;
    } cases[] = {
        {"log(x);", 0},   {"log10(x);", 0},  {"sqrt(x);", -1},     {"log(x);", -1}, {"asin(x);", 2},
        {"acos(x);", -2}, {"exp(x);", 1000}, {"pow(x, 0.5);", -8}, {"x**-1;", 0},   {"cosh(x);", 1e4},
    };
    double (*fns[])(double) = {
        [](double v) { return std::log(v); },       [](double v) { return std::log10(v); },
        [](double v) { return std::sqrt(v); },      [](double v) { return std::log(v); },
        [](double v) { return std::asin(v); },      [](double v) { return std::acos(v); },
        [](double v) { return std::exp(v); },       [](double v) { return std::pow(v, 0.5); },
        [](double v) { return std::pow(v, -1.0); }, [](double v) { return std::cosh(v); },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        CompileText(cases[i].text);
        double out[6];
        FormulaBasis(cases[i].x, out, 6);
        // Outside their domains the functions give NaN, and exp(1000), cosh(1e4) and 0**-1 give
        // infinity. NaN never equals NaN, hence the isnan branch, while infinities compare equal.
        double want = fns[i](cases[i].x);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(out[0])) << cases[i].text;
        else
            EXPECT_EQ(out[0], want) << cases[i].text;
        // Unlike a zero divisor, none of these results writes to the run text.
        EXPECT_STREQ(FormulaRunText, "") << cases[i].text;
        EXPECT_EQ(FormulaErrorCount, 0);
    }
}

TEST(FormulaMachine, AbortPollIsAskedEveryPollStrideOverRuns)
{
    // The poll is asked before the first entry after it is set and then before every
    // kFormulaPollEntries-th entry, counted on from run to run: n runs of 32 entries ask it
    // ceil(32 n / kFormulaPollEntries) times.
    CompileBoxes(kDefaults);
    PollGuard guard(CountingPoll);
    g_stopAt = 0;
    double out[6];
    // Enough runs for the poll count to pass several multiples of kFormulaPollEntries.
    for (int n = 1; n <= 3 * kFormulaPollEntries / 32 + 1; ++n) {
        FormulaBasis(2.0, out, 6);
        // Integer ceiling: (32n + P - 1)/P with P = kFormulaPollEntries; run 1 asks once whenever
        // P is at least 32.
        ASSERT_EQ(g_polls, (32 * n + kFormulaPollEntries - 1) / kFormulaPollEntries) << "after run " << n;
    }
    EXPECT_EQ(out[5], 32.0);
    EXPECT_FALSE(FormulaRunAborted);

    // A new compile asks at its first entry again.
    CompileBoxes(kDefaults);
    // The guard zeroed the count only when it was built, so it is zeroed again here by hand.
    g_polls = 0;
    FormulaBasis(2.0, out, 6);
    EXPECT_EQ(g_polls, 1);
}

TEST(FormulaMachine, AbortPollStopsTheRunAndFlagsIt)
{
    // 34 entries: f0, f1 in 0 .. 3, f2 in 4 .. 7, f5 last.
    const char *const boxes[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x+0"};
    CompileBoxes(boxes);
    // The trailing "+0" adds a push of 0 and an ADD to the 32 default entries.
    ASSERT_EQ(FormulaCodeCount, 34);
    double out[6];
    FormulaBasis(2.0, out, 6);
    EXPECT_FALSE(FormulaRunAborted);
    {
        // The second poll comes at entry kFormulaPollEntries counted from the first entry of
        // the first run, which lies in the middle of a run.
        PollGuard guard(CountingPoll);
        // whole runs of 34 entries end before entry kFormulaPollEntries; the remainder 4 puts the
        // second poll at entry 4 of the next run, which is f2's first entry.
        const int whole = kFormulaPollEntries / 34, at = kFormulaPollEntries % 34;
        ASSERT_EQ(at, 4) << "the stop below is to fall between f1 and f2";
        g_stopAt = 2;
        for (int n = 0; n < whole; ++n)
            FormulaBasis(2.0, out, 6);
        EXPECT_FALSE(FormulaRunAborted);
        // Only the poll at the first entry of the first run has come so far.
        EXPECT_EQ(g_polls, 1);
        // Stopped before entry 4: f0, f1 are new, f2 .. f5 are stale.
        FormulaBasis(3.0, out, 6);
        EXPECT_EQ(g_polls, 2);
        // At x = 3, f0 = 1 and f1 = 3 are new; f2 to f5 keep 4, 8, 16, 32 from the runs at x = 2.
        const double want[6] = {1, 3, 4, 8, 16, 32};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], want[i]) << i;
        EXPECT_TRUE(FormulaRunAborted);
        // A stop adds one "[ABORT (key ESC)]" line to the run text.
        EXPECT_STREQ(FormulaRunText, "[ABORT (key ESC)]\r\n");

        // After a stop the next run asks at once (a held Esc stops it before its first
        // entry); the flag stays set over later complete runs, so a fit sees it at its end.
        g_stopAt = 0;
        FormulaBasis(3.0, out, 6);
        EXPECT_EQ(g_polls, 3);
        // 243 = 3^5 shows this run reached f5.
        EXPECT_EQ(out[5], 243.0);
        EXPECT_TRUE(FormulaRunAborted);
    }
    {
        PollGuard guard(AlwaysStop);
        CompileBoxes(kDefaults);
        // The compile clears the abort flag left over from the stopped run above.
        EXPECT_FALSE(FormulaRunAborted);
        for (int i = 0; i < 3; ++i) {
            // Each run stops before its first entry, so the outputs keep the zeros the compile
            // left, and each stop adds one line.
            FormulaBasis(2.0, out, 6);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(out[k], 0.0);
        }
        EXPECT_TRUE(FormulaRunAborted);
        EXPECT_EQ(std::string(FormulaRunText), Repeat("[ABORT (key ESC)]\r\n", 3));
    }
    // No poll: nothing stops the run.
    FormulaReset();
    CompileBoxes(kDefaults);
    FormulaBasis(2.0, out, 6);
    EXPECT_EQ(out[5], 32.0);
    EXPECT_FALSE(FormulaRunAborted);
}

TEST(FormulaMachine, LongestCodeRunsToItsEnd)
{
    // The step limit lies beyond any code that fits the code area.
    FormulaReset();
    // Pairs of a push of i and a pop to variable 1 + i % 8 fill the code area exactly.
    for (int i = 0; i < kFormulaCodeMax / 2; ++i) {
        FormulaEmit(OP_PSHN, 0, i);
        FormulaEmit(OP_POP, 1 + i % 8, 0.0);
    }
    EXPECT_EQ(FormulaCodeCount, kFormulaCodeMax);
    EXPECT_EQ(FormulaErrorCount, 0);
    double out[6];
    FormulaBasis(0.0, out, 6);
    EXPECT_FALSE(FormulaRunAborted);
    // The last pair pushes 511 and 511 % 8 = 7 sends it to variable 8, so the run reached the very
    // last entry.
    EXPECT_EQ(FormulaVars[8], 511.0);
}

TEST(FormulaMachine, EveryRunStartsOnAZeroedStack)
{
    // A deeper formula first, so that its values lie above what the next code uses.
    CompileText("x+(x+(x+(x+x)));");
    double out[6];
    FormulaBasis(3.0, out, 6);
    EXPECT_EQ(out[0], 15.0);
    // The deepest x of the nested sum sits in slot 4 and stays there after the run.
    EXPECT_EQ(FormulaStack[4], 3.0);
    CompileText("x*2;");
    FormulaBasis(5.0, out, 6);
    EXPECT_EQ(out[0], 10.0);
    // x*2 leaves only the product in slot 0 and the 2 in slot 1; every slot above is zero because
    // the run cleared the stack first.
    EXPECT_EQ(FormulaStack[0], 10.0);
    EXPECT_EQ(FormulaStack[1], 2.0);
    for (int i = 2; i < kFormulaStackMax; ++i)
        EXPECT_EQ(FormulaStack[i], 0.0) << i;

    // A run that filled the whole stack; a run stopped before its first entry clears it all the same.
    FormulaReset();
    for (int i = 0; i < kFormulaStackMax + 1; ++i)
        FormulaEmit(OP_PSHN, 0, i + 1);
    FormulaBasis(0.0, out, 6);
    // kFormulaStackMax + 1 pushes fill every slot; the last push is dropped, so the top slot holds
    // kFormulaStackMax.
    EXPECT_EQ(FormulaStack[kFormulaStackMax - 1], double(kFormulaStackMax));
    FormulaSetAbortPoll(AlwaysStop);
    FormulaBasis(0.0, out, 6);
    FormulaSetAbortPoll(nullptr);
    for (int i = 0; i < kFormulaStackMax; ++i)
        ASSERT_EQ(FormulaStack[i], 0.0) << i;
    CompileText("x+(x+(x+(x+x)));");
    FormulaBasis(3.0, out, 6);
    CompileText("x*2;");
    FormulaBasis(5.0, out, 6);
    for (int i = 2; i < kFormulaStackMax; ++i)
        EXPECT_EQ(FormulaStack[i], 0.0) << i;
}

TEST(FormulaMachine, CodeAreaOverflow)
{
    FormulaReset();
    // Exactly kFormulaCodeMax entries fit without an error.
    for (int i = 0; i < kFormulaCodeMax; ++i)
        FormulaEmit(OP_PSHN, 0, 1.0);
    EXPECT_EQ(FormulaErrorCount, 0);
    // Each emit beyond the area is dropped and counted as its own error, so the last entry stays a
    // PSHN.
    FormulaEmit(OP_POP, 1, 0.0);
    FormulaEmit(OP_POP, 1, 0.0);
    EXPECT_EQ(FormulaCodeCount, kFormulaCodeMax);
    EXPECT_EQ(FormulaErrorCount, 2);
    EXPECT_STREQ(FormulaErrorText, "[codearea overflow]\r\n[codearea overflow]\r\n");
    EXPECT_EQ(codearea[kFormulaCodeMax - 1].opcode, OP_PSHN);
    // 1024 pushes overflow the machine's stack at the 201st, once per push beyond.
    double out[6];
    FormulaBasis(0.0, out, 6);
    // Run errors add to the compile's error count, which the run does not clear: 2 + (1024 - 200)
    // = 826.
    EXPECT_EQ(FormulaErrorCount, 2 + (kFormulaCodeMax - kFormulaStackMax));
}

TEST(FormulaMachine, StackOverflowKeepsToTheStack)
{
    FormulaReset();
    for (int i = 0; i < kFormulaStackMax + 1; ++i)
        FormulaEmit(OP_PSHN, 0, i);
    FormulaEmit(OP_POP, 1, 0.0);
    FormulaEmit(OP_POP, 2, 0.0);
    double out[6];
    FormulaBasis(0.0, out, 6);
    // One dropped push gives one error, written to the error text, not the run text.
    EXPECT_EQ(FormulaErrorCount, 1);
    EXPECT_STREQ(FormulaErrorText, "[stack overflow!!!]\r\n");
    EXPECT_STREQ(FormulaRunText, "");
    // The pushes are 0 to 200; 200 is dropped, so the first pop takes 199 and the second 198.
    EXPECT_EQ(out[0], 199.0); // the 201st push was dropped
    EXPECT_EQ(out[1], 198.0);
}

TEST(FormulaMachine, DamagedCodeDoesNoHarm)
{
    FormulaReset();
    FormulaEmit(OP_CAL, ADD, 0.0); // nothing below: missing operands read as 0.0
    FormulaEmit(OP_CAL, SQRT, 0.0);
    FormulaEmit(OP_POP, 1, 0.0);
    FormulaEmit(OP_POP, 2, 0.0); // empty stack
    FormulaEmit(OP_PSHN, 0, 5.0);
    FormulaEmit(OP_CAL, 0, 0.0); // no such operation
    FormulaEmit(OP_CAL, 20, 0.0);
    FormulaEmit(9, 3, 0.0);       // no such opcode
    FormulaEmit(OP_POP, 42, 0.0); // no such variable: the value is dropped
    FormulaEmit(OP_PSHI, -1, 0.0);
    FormulaEmit(OP_POP, 3, 0.0);
    // Each variable is preset to 8 so each pop shows it wrote: f0 gets sqrt(0 + 0), f1 pops an
    // empty stack and gets 0, and f2 ends 0 after the PSHI with subcode -1.
    FormulaVars[1] = FormulaVars[2] = FormulaVars[3] = 8.0;
    double out[6];
    FormulaBasis(1.0, out, 6);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    // None of the damaged entries counts as an error or stops the run.
    EXPECT_EQ(FormulaErrorCount, 0);
    EXPECT_FALSE(FormulaRunAborted);
}

TEST(FormulaListing, Texts)
{
    CompileText("1e-5; 2000000*x; -1.5/pi; 123456789**x; .0001;");
    FormulaListing();
    // Numbers show six significant digits (123456789 as 1.23457E+008, pi as 3.14159), and unary
    // minus is listed as MIN after its operand.
    EXPECT_STREQ(FormulaListingText, "LINE  OP_CODE    SUB_CODE   REF\r\n"
                                     "   0  OP_PSHN    1E-005\r\n"
                                     "   1  OP_POP     f0\r\n"
                                     "   2  OP_PSHN    2E+006\r\n"
                                     "   3  OP_PSHI    x\r\n"
                                     "   4  OP_CAL     MUL\r\n"
                                     "   5  OP_POP     f1\r\n"
                                     "   6  OP_PSHN    1.5\r\n"
                                     "   7  OP_CAL     MIN\r\n"
                                     "   8  OP_PSHN    3.14159\r\n"
                                     "   9  OP_CAL     DIV\r\n"
                                     "  10  OP_POP     f2\r\n"
                                     "  11  OP_PSHN    1.23457E+008\r\n"
                                     "  12  OP_PSHI    x\r\n"
                                     "  13  OP_CAL     POW\r\n"
                                     "  14  OP_POP     f3\r\n"
                                     "  15  OP_PSHN    0.0001\r\n"
                                     "  16  OP_POP     f4\r\n");
    // Eight statements store up to f7, beyond the six boxes.
    CompileText("1;2;3;4;5;6;7;8;");
    FormulaListing();
    EXPECT_NE(std::strstr(FormulaListingText,
                          "  13  OP_POP     f6\r\n  14  OP_PSHN    8\r\n  15  OP_POP     f7\r\n"),
              nullptr);
}

TEST(FormulaListing, DefaultFormulas)
{
    CompileBoxes(kDefaults);
    FormulaListing();
    std::string text = FormulaListingText;
    int lines = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    // The heading plus the 32 entries.
    EXPECT_EQ(lines, 33);
    EXPECT_EQ(
        text.rfind("LINE  OP_CODE    SUB_CODE   REF\r\n   0  OP_PSHN    1\r\n   1  OP_POP     f0\r\n", 0),
        0u);
    EXPECT_NE(text.find("  30  OP_CAL     MUL\r\n  31  OP_POP     f5\r\n"), std::string::npos);
    // "  31  OP_POP     f5\r\n" is 21 characters, so the text ends right after the last entry.
    EXPECT_EQ(text.size(), text.find("  31  OP_POP     f5\r\n") + 21);
}

TEST(FormulaListing, OperationNames)
{
    struct Case
    {
        const char *text;
        const char *name;
    } cases[] = {
        {"x+x;", "ADD"},      {"x-x;", "SUB"},        {"x*x;", "MUL"},      {"x/x;", "DIV"},
        {"x**x;", "POW"},     {"pow(x,x);", "POW"},   {"sin(x);", "SIN"},   {"cos(x);", "COS"},
        {"tan(x);", "TAN"},   {"asin(x);", "ASIN"},   {"acos(x);", "ACOS"}, {"atan(x);", "ATAN"},
        {"sinh(x);", "SINH"}, {"cosh(x);", "COSH"},   {"tanh(x);", "TANH"}, {"exp(x);", "EXP"},
        {"log(x);", "LOG"},   {"log10(x);", "LOG10"}, {"sqrt(x);", "SQRT"},
    };
    for (const auto &c : cases) {
        CompileText(c.text);
        FormulaListing();
        std::string last = FormulaCodeCount == 4 ? "   2  OP_CAL     " : "   1  OP_CAL     ";
        EXPECT_NE(std::strstr(FormulaListingText, (last + c.name + "\r\n").c_str()), nullptr) << c.text;
    }
    CompileText("-x;");
    FormulaListing();
    EXPECT_NE(std::strstr(FormulaListingText, "   1  OP_CAL     MIN\r\n"), nullptr);
}

TEST(FormulaListing, SkipsUnknownEntriesAndStopsAt2048Characters)
{
    FormulaReset();
    FormulaEmit(OP_PSHN, 0, 2.5);
    FormulaEmit(7, 0, 0.0);
    FormulaEmit(OP_POP, 1, 0.0);
    FormulaListing();
    // The unknown opcode gets no line, but the next line keeps its code index 2.
    EXPECT_STREQ(FormulaListingText,
                 "LINE  OP_CODE    SUB_CODE   REF\r\n   0  OP_PSHN    2.5\r\n   2  OP_POP     f0\r\n");

    std::string sum = "x";
    for (int i = 1; i < 50; ++i)
        sum += "+x";
    CompileText(sum + ";" + sum + ";");
    // Each sum of 50 x is 50 pushes, 49 ADDs and one pop: 100 entries, 200 in all.
    ASSERT_EQ(FormulaCodeCount, 200);
    FormulaListing();
    // 200 entries would need more than 2048 characters, so the listing is cut off there.
    EXPECT_EQ(std::strlen(FormulaListingText), 2048u);
    EXPECT_EQ(
        std::string(FormulaListingText).rfind("LINE  OP_CODE    SUB_CODE   REF\r\n   0  OP_PSHI    x\r\n", 0),
        0u);
}
