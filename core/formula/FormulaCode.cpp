#include "core/base/CFormat.h"
#include "core/formula/Formula.h"
#include "core/formula/FormulaInternal.h"

#include <algorithm>
#include <cmath>

char FormulaListingText[2048 + 1];
char FormulaRunText[2048 + 1];
int FormulaListingLength;
int FormulaRunLength;
double FormulaVars[9];
int FormulaNextVar = 1;
CodeEntry codearea[kFormulaCodeMax];
int FormulaCodeCount;
double FormulaStack[kFormulaStackMax];
FormulaNode nodearea[kFormulaNodeMax];
int FormulaNodeCount;
bool FormulaRunAborted;

namespace {

FormulaAbortPoll g_poll = nullptr;
// Entries that run before the poll is asked again, counted over runs; 0: before the next one.
int g_entriesBeforePoll = 0;
// FormulaStack entries an earlier run may have left a value in; the rest are 0.0.
int g_stackUsed = kFormulaStackMax;

const char *const kVarNames[kFormulaVarCount] = {"x", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"};
const char *const kOpNames[] = {"",     "ADD",  "SUB",  "MUL",  "DIV",  "MIN", "SIN", "COS",   "TAN", "ASIN",
                                "ACOS", "ATAN", "SINH", "COSH", "TANH", "EXP", "LOG", "LOG10", "POW", "SQRT"};

inline bool ValidVar(int v)
{
    return v >= 0 && v < kFormulaVarCount;
}

int TakeNode()
{
    if (FormulaNodeCount < 0)
        FormulaNodeCount = 0;
    if (FormulaNodeCount >= kFormulaNodeMax) {
        FormulaError("nodearea overflow");
        return -1;
    }
    return FormulaNodeCount++;
}

inline bool ValidNode(int n)
{
    return n >= 0 && n < FormulaNodeCount && n < kFormulaNodeMax;
}

// Runs the entries from .. to - 1 on the value stack, which holds sp values; top is the
// most it has held in this run, so the next run knows what to clear.
void Execute(int from, int to, int &spInOut, int &topInOut)
{
    double *const st = FormulaStack;
    double *const vars = FormulaVars;
    int sp = spInOut;
    int top = topInOut;
    for (int i = from; i < to; ++i) {
        const CodeEntry &e = codearea[i];
        const int sub = e.subcode;
        switch (e.opcode) {
        case OP_POP: {
            // Only damaged code pops an empty stack; it reads the 0.0 the stack was filled with.
            const double v = sp > 0 ? st[--sp] : 0.0;
            if (ValidVar(sub))
                vars[sub] = v;
            break;
        }
        case OP_PSHI:
        case OP_PSHN:
            if (sp >= kFormulaStackMax) {
                FormulaError("stack overflow!!!");
                break; // the value is dropped
            }
            st[sp++] = e.opcode == OP_PSHN ? e.value : ValidVar(sub) ? vars[sub] : 0.0;
            top = sp > top ? sp : top;
            break;
        case OP_CAL: {
            // Missing operands of damaged code read as 0.0.
            const auto operands = [&](int n) {
                if (sp < n) {
                    while (sp < n)
                        st[sp++] = 0.0;
                    top = sp > top ? sp : top;
                }
            };
            // a op b replaces a and b by the result.
            const auto binary = [&](auto op) {
                operands(2);
                st[sp - 2] = op(st[sp - 2], st[sp - 1]);
                --sp;
            };
            const auto unary = [&](auto fn) {
                operands(1);
                st[sp - 1] = fn(st[sp - 1]);
            };
            switch (sub) {
            case ADD:
                binary([](double a, double b) { return a + b; });
                break;
            case SUB:
                binary([](double a, double b) { return a - b; });
                break;
            case MUL:
                binary([](double a, double b) { return a * b; });
                break;
            case DIV:
                binary([](double a, double b) {
                    if (b != 0.0)
                        return a / b;
                    FormulaRunMessage("Divided 0.0");
                    return a;
                });
                break;
            case POW:
                binary([](double a, double b) { return std::pow(a, b); });
                break;
            case MIN:
                unary([](double b) { return -b; });
                break;
            case SIN:
                unary([](double b) { return std::sin(b); });
                break;
            case COS:
                unary([](double b) { return std::cos(b); });
                break;
            case TAN:
                unary([](double b) { return std::tan(b); });
                break;
            case ASIN:
                unary([](double b) { return std::asin(b); });
                break;
            case ACOS:
                unary([](double b) { return std::acos(b); });
                break;
            case ATAN:
                unary([](double b) { return std::atan(b); });
                break;
            case SINH:
                unary([](double b) { return std::sinh(b); });
                break;
            case COSH:
                unary([](double b) { return std::cosh(b); });
                break;
            case TANH:
                unary([](double b) { return std::tanh(b); });
                break;
            case EXP:
                unary([](double b) { return std::exp(b); });
                break;
            case LOG:
                unary([](double b) { return std::log(b); });
                break;
            case LOG10:
                unary([](double b) { return std::log10(b); });
                break;
            case SQRT:
                unary([](double b) { return std::sqrt(b); });
                break;
            default:
                break; // no such operation
            }
            break;
        }
        default:
            break;
        }
    }
    spInOut = sp;
    topInOut = top;
}

// The machine: straight-line code, a value stack of 200 entries. A poll of none is left out
// altogether. The real poll reads the clock, which costs more than a dozen entries, so it is
// asked every kFormulaPollEntries entries counted on from run to run: a short formula pays a
// fraction of a poll per run, and no run goes on for more than 1024 entries unasked.
template <bool Poll> void Run()
{
    const int count = FormulaCodeCount < kFormulaCodeMax ? FormulaCodeCount : kFormulaCodeMax;
    std::fill(FormulaStack, FormulaStack + g_stackUsed, 0.0);
    int sp = 0;
    int top = 0;
    // Each entry runs once, so the step count at entry i is i + 1.
    const int steps = count < kFormulaStepMax ? count : kFormulaStepMax;
    if (!Poll) {
        Execute(0, steps, sp, top);
    } else {
        for (int i = 0;;) {
            const int to = steps - i > g_entriesBeforePoll ? i + g_entriesBeforePoll : steps;
            Execute(i, to, sp, top);
            g_entriesBeforePoll -= to - i;
            i = to;
            if (i == steps)
                break;
            g_entriesBeforePoll = kFormulaPollEntries;
            if (g_poll()) {
                FormulaRunMessage("ABORT (key ESC)");
                FormulaRunAborted = true;
                // The next run asks at once, so a held Esc stops it before its first entry.
                g_entriesBeforePoll = 0;
                g_stackUsed = top;
                return;
            }
        }
    }
    g_stackUsed = top;
    if (count > kFormulaStepMax) {
        FormulaRunMessage("ABORT(Infinite Loop?)");
        FormulaRunAborted = true;
    }
}

} // namespace

int FormulaNewLeaf(int type, int var, double value)
{
    int n = TakeNode();
    if (n >= 0)
        nodearea[n] = FormulaNode{type, var, value, -1, -1};
    return n;
}

int FormulaNewNode(int type, int left, int right)
{
    int n = TakeNode();
    if (n >= 0)
        nodearea[n] = FormulaNode{type, 0, 0.0, left, right};
    return n;
}

void FormulaFreeNodes()
{
    FormulaNodeCount = 0;
}

void FormulaGenCode(int node)
{
    // A tree is at most 100 nodes deep, so the recursion is bounded; a node lost to
    // "nodearea overflow" (-1) gives no code.
    if (!ValidNode(node))
        return;
    const FormulaNode &n = nodearea[node];
    if (n.type == NODE_VAR) {
        FormulaEmit(OP_PSHI, n.var, 0.0);
        return;
    }
    if (n.type == NODE_NUM) {
        FormulaEmit(OP_PSHN, 0, n.value);
        return;
    }
    // Children are always made before their parent; anything else is not followed.
    if (n.left >= 0 && n.left < node)
        FormulaGenCode(n.left);
    if (n.right >= 0 && n.right < node)
        FormulaGenCode(n.right);
    FormulaEmit(OP_CAL, n.type, 0.0);
}

void FormulaEmit(int opcode, int subcode, double value)
{
    if (FormulaCodeCount < 0)
        FormulaCodeCount = 0;
    if (FormulaCodeCount >= kFormulaCodeMax) {
        FormulaError("codearea overflow");
        return;
    }
    codearea[FormulaCodeCount++] = CodeEntry{opcode, subcode, value};
}

void FormulaRunMessage(const char *message)
{
    FormulaAppend(FormulaRunText, FormulaRunLength, "[");
    FormulaAppend(FormulaRunText, FormulaRunLength, message);
    FormulaAppend(FormulaRunText, FormulaRunLength, "]\r\n");
}

void FormulaSetAbortPoll(FormulaAbortPoll poll)
{
    g_poll = poll;
    g_entriesBeforePoll = 0;
}

void FormulaRun()
{
    if (g_poll)
        Run<true>();
    else
        Run<false>();
}

void FormulaBasis(double x, double *out, int ma)
{
    FormulaVars[0] = x;
    FormulaRun();
    if (!out)
        return;
    const int n = ma < 6 ? ma : 6;
    for (int i = 0; i < n; ++i)
        out[i] = FormulaVars[1 + i];
}

void FormulaListing()
{
    char line[160];
    int n = CFormatTo(line, sizeof line, "%4s  %-10s %-10s %s\r\n", "LINE", "OP_CODE", "SUB_CODE", "REF");
    FormulaAppend(FormulaListingText, FormulaListingLength, line, n);
    const int count = FormulaCodeCount < kFormulaCodeMax ? FormulaCodeCount : kFormulaCodeMax;
    for (int i = 0; i < count && FormulaListingLength < kFormulaTextMax; ++i) {
        const CodeEntry &e = codearea[i];
        switch (e.opcode) {
        case OP_POP:
        case OP_PSHI:
            n = CFormatTo(line, sizeof line, "%4d  %-10s %s\r\n", i,
                          e.opcode == OP_POP ? "OP_POP" : "OP_PSHI",
                          ValidVar(e.subcode) ? kVarNames[e.subcode] : "?");
            break;
        case OP_PSHN:
            n = CFormatTo(line, sizeof line, "%4d  %-10s %G\r\n", i, "OP_PSHN", e.value);
            break;
        case OP_CAL:
            n = CFormatTo(line, sizeof line, "%4d  %-10s %s\r\n", i, "OP_CAL",
                          e.subcode >= ADD && e.subcode <= SQRT ? kOpNames[e.subcode] : "?");
            break;
        default:
            continue;
        }
        FormulaAppend(FormulaListingText, FormulaListingLength, line, n);
    }
}

void FormulaReset()
{
    FormulaCursor = 0;
    FormulaErrorText[0] = '\0';
    FormulaErrorLength = 0;
    FormulaListingText[0] = '\0';
    FormulaListingLength = 0;
    FormulaRunText[0] = '\0';
    FormulaRunLength = 0;
    FormulaNodeCount = 0;
    FormulaCodeCount = 0;
    FormulaErrorCount = 0;
    FormulaNextVar = 1;
    FormulaRunAborted = false;
    // The first run of the new code asks the poll before its first entry.
    g_entriesBeforePoll = 0;
    // f0 .. f7 that no statement of the new code stores must not carry old values into a fit.
    for (int v = 1; v < kFormulaVarCount; ++v)
        FormulaVars[v] = 0.0;
}

void JoinFormulaText(const char *const boxes[6])
{
    int length = 0;
    auto add = [&](const char *piece, size_t n) {
        if (n > static_cast<size_t>(kFormulaSourceMax - length))
            n = static_cast<size_t>(kFormulaSourceMax - length);
        std::memcpy(FormulaSource + length, piece, n);
        length += static_cast<int>(n);
    };
    for (int k = 0; k < 6; ++k) {
        const char *box = boxes && boxes[k] ? boxes[k] : "";
        add(box, std::strlen(box));
        add(";\r\n", 3);
    }
    FormulaSource[length] = '\0';
}
