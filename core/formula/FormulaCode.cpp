/*
 * Holds the formula module's shared state and turns parsed expression trees into stack-machine
 * code that can be listed and run. The parser builds each statement's tree in nodearea with
 * FormulaNewLeaf and FormulaNewNode. FormulaGenCode walks that tree into codearea in postfix
 * order, a POP into the statement's f slot ends it, and FormulaFreeNodes frees the nodes for the
 * next statement. FormulaReset must come before a compile, since code, listing and message texts
 * only grow. FormulaBasis then runs all the code for one x and reads f0 .. f5 back. Overflows of
 * nodes, code or stack are reported through FormulaError and do not stop the work.
 */
#include "core/base/CFormat.h"
#include "core/formula/Formula.h"
#include "core/formula/FormulaInternal.h"

#include <algorithm>
#include <cmath>

// FormulaListing appends here, so only FormulaReset empties it.
char FormulaListingText[2048 + 1];
// Run messages such as division by zero or an abort, each as "[message]\r\n"; the messages of
// several runs add up until FormulaReset.
char FormulaRunText[2048 + 1];
int FormulaListingLength;
int FormulaRunLength;
// Slot 0 is x, set by FormulaBasis before each run; slots 1 .. 8 are f0 .. f7, stored by the POP
// that ends each statement.
double FormulaVars[9];
// The f slot that the next compiled statement stores to; it moves only when a statement yields
// code, so an empty ';' takes no slot.
int FormulaNextVar = 1;
CodeEntry codearea[kFormulaCodeMax];
int FormulaCodeCount;
double FormulaStack[kFormulaStackMax];
FormulaNode nodearea[kFormulaNodeMax];
int FormulaNodeCount;
// Set when a run stops early; the rest of the code is not executed, so f slots not yet stored keep
// their earlier values.
bool FormulaRunAborted;

namespace {

// When set, it is asked before each instruction, and a true answer aborts the run.
FormulaAbortPoll g_poll = nullptr;

const char *const kVarNames[kFormulaVarCount] = {"x", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"};
// The listing indexes this directly by a CAL subcode, so its order must follow the ADD .. SQRT
// values.
const char *const kOpNames[] = {"",     "ADD",  "SUB",  "MUL",  "DIV",  "MIN", "SIN", "COS",   "TAN", "ASIN",
                                "ACOS", "ATAN", "SINH", "COSH", "TANH", "EXP", "LOG", "LOG10", "POW", "SQRT"};

inline bool ValidVar(int v)
{
    return v >= 0 && v < kFormulaVarCount;
}

// Returns the next free node index, or -1 after reporting overflow; a parent then holds -1 as a
// child, which FormulaGenCode skips.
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

// Indices handed out before FormulaFreeNodes fail this test, because the count is back at 0.
inline bool ValidNode(int n)
{
    return n >= 0 && n < FormulaNodeCount && n < kFormulaNodeMax;
}

// The machine: straight-line code, a value stack of 200 entries. A poll of none is
// left out of the loop altogether.
template <bool Poll> void Run()
{
    const int count = FormulaCodeCount < kFormulaCodeMax ? FormulaCodeCount : kFormulaCodeMax;
    double *const st = FormulaStack;
    // Clearing first makes any read below the pushed values give 0.0 rather than values left by an
    // earlier run.
    std::fill(st, st + kFormulaStackMax, 0.0);
    int sp = 0;
    int steps = 0;
    for (int i = 0; i < count; ++i) {
        if (++steps > kFormulaStepMax) {
            FormulaRunMessage("ABORT(Infinite Loop?)");
            FormulaRunAborted = true;
            return;
        }
        if (Poll && g_poll()) {
            FormulaRunMessage("ABORT (key ESC)");
            FormulaRunAborted = true;
            return;
        }
        const CodeEntry &e = codearea[i];
        switch (e.opcode) {
        case OP_POP: {
            // Only damaged code pops an empty stack; it reads the 0.0 the stack was filled with.
            double v = sp > 0 ? st[--sp] : 0.0;
            if (ValidVar(e.subcode))
                FormulaVars[e.subcode] = v;
            break;
        }
        case OP_PSHI:
        case OP_PSHN:
            if (sp >= kFormulaStackMax) {
                FormulaError("stack overflow!!!");
                break; // the value is dropped
            }
            st[sp++] = e.opcode == OP_PSHN ? e.value : ValidVar(e.subcode) ? FormulaVars[e.subcode] : 0.0;
            break;
        case OP_CAL: {
            const int op = e.subcode;
            if (op < ADD || op > SQRT)
                break;
            // ADD .. DIV sit below MIN in the operation order, so those four and POW take two
            // operands.
            const bool binary = op <= DIV || op == POW;
            // Missing operands of damaged code read as 0.0.
            while (sp < (binary ? 2 : 1))
                st[sp++] = 0.0;
            // b is the top value; for a binary operation a is the value below it, the left
            // operand, because FormulaGenCode pushes left before right.
            double b = st[sp - 1];
            double r;
            if (binary) {
                double a = st[sp - 2];
                switch (op) {
                case ADD:
                    r = a + b;
                    break;
                case SUB:
                    r = a - b;
                    break;
                case MUL:
                    r = a * b;
                    break;
                case DIV:
                    if (b == 0.0) {
                        FormulaRunMessage("Divided 0.0");
                        // Division by zero leaves the dividend: 6/0 gives 6 and adds a run
                        // message.
                        r = a;
                    } else {
                        r = a / b;
                    }
                    break;
                default:
                    r = std::pow(a, b);
                    break;
                }
                // Two values become one: with 2 and then 3 pushed, SUB writes -1 into the slot
                // that held 2.
                --sp;
            } else {
                switch (op) {
                case MIN:
                    r = -b;
                    break;
                case SIN:
                    r = std::sin(b);
                    break;
                case COS:
                    r = std::cos(b);
                    break;
                case TAN:
                    r = std::tan(b);
                    break;
                case ASIN:
                    r = std::asin(b);
                    break;
                case ACOS:
                    r = std::acos(b);
                    break;
                case ATAN:
                    r = std::atan(b);
                    break;
                case SINH:
                    r = std::sinh(b);
                    break;
                case COSH:
                    r = std::cosh(b);
                    break;
                case TANH:
                    r = std::tanh(b);
                    break;
                case EXP:
                    r = std::exp(b);
                    break;
                case LOG:
                    r = std::log(b);
                    break;
                case LOG10:
                    r = std::log10(b);
                    break;
                default:
                    r = std::sqrt(b);
                    break;
                }
            }
            st[sp - 1] = r;
            break;
        }
        default:
            break;
        }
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
    // Post-order: both operands are pushed before the CAL that uses them, so x - 2 lists as PSHI
    // x, PSHN 2, CAL SUB.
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
    // An operation node's type is the operation itself, and Run reads it as the CAL subcode; unary
    // nodes have right -1 and push one operand.
    FormulaEmit(OP_CAL, n.type, 0.0);
}

void FormulaEmit(int opcode, int subcode, double value)
{
    if (FormulaCodeCount < 0)
        FormulaCodeCount = 0;
    // On overflow the entry is dropped and compiling goes on, so the failure shows in the error
    // count.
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
}

void FormulaRun()
{
    // The choice is made once per run, so a poll set during a run takes effect only on the next
    // run.
    if (g_poll)
        Run<true>();
    else
        Run<false>();
}

void FormulaBasis(double x, double *out, int ma)
{
    // Only slot 0 is set; each f slot keeps its value from the previous run until this run stores
    // it.
    FormulaVars[0] = x;
    FormulaRun();
    if (!out)
        return;
    // At most f0 .. f5 are copied, so f6 and f7 are computed but not returned here; an ma of 0 or
    // less copies nothing, but the code still runs.
    const int n = ma < 6 ? ma : 6;
    for (int i = 0; i < n; ++i)
        out[i] = FormulaVars[1 + i];
}

void FormulaListing()
{
    char line[160];
    // The header goes in even when there is no code.
    int n = CFormatTo(line, sizeof line, "%4s  %-10s %-10s %s\r\n", "LINE", "OP_CODE", "SUB_CODE", "REF");
    FormulaAppend(FormulaListingText, FormulaListingLength, line, n);
    const int count = FormulaCodeCount < kFormulaCodeMax ? FormulaCodeCount : kFormulaCodeMax;
    // The loop stops once the listing text is full; unknown opcodes print no line, which leaves
    // gaps in the LINE numbers.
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
    // FormulaSource and slot 0 are not touched, so text joined before the reset is still compiled.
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
    // f0 .. f7 that no statement of the new code stores must not carry old values into a fit.
    for (int v = 1; v < kFormulaVarCount; ++v)
        FormulaVars[v] = 0.0;
}

// Appends ";\r\n" after each box, so a box without its own ';' still ends a statement. F slots
// follow statements, not boxes: boxes "x", "" and "x*2" give the statements x, an empty ';' that
// takes no slot, and x*2, which lands in f1.
void JoinFormulaText(const char *const boxes[6])
{
    int length = 0;
    auto add = [&](const char *piece, size_t n) {
        // Pieces are cut so that length never passes kFormulaSourceMax; once the text is full,
        // later pieces add nothing.
        if (n > static_cast<size_t>(kFormulaSourceMax - length))
            n = static_cast<size_t>(kFormulaSourceMax - length);
        std::memcpy(FormulaSource + length, piece, n);
        length += static_cast<int>(n);
    };
    for (int k = 0; k < 6; ++k) {
        // A null array or a null box counts as empty.
        const char *box = boxes && boxes[k] ? boxes[k] : "";
        add(box, std::strlen(box));
        add(";\r\n", 3);
    }
    FormulaSource[length] = '\0';
}
