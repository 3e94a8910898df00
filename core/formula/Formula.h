// The formula language of the six basis formulas f0 .. f5: lexer, LALR(1) parser, code
// generator, stack machine and code listing. Plain functions over fixed-size module state;
// nothing throws and nothing allocates: problems become lines in the texts below, counted.
#pragma once

// ---- module texts and variables ----
extern char FormulaSource[2048 + 1];
extern char FormulaLineText[80];
extern char FormulaErrorText[2048 + 1];
extern int FormulaErrorCount;
extern char FormulaListingText[2048 + 1];
extern char FormulaRunText[2048 + 1];
extern double FormulaVars[9]; // x, then f0 .. f7
extern int FormulaNextVar;

struct CodeEntry
{
    int opcode;
    int subcode;
    double value;
};

void FormulaReset();
int FormulaCompile(); // 0 parsed to the end, 1 text ended in recovery, 2 stack overflow
void FormulaBasis(double x, double *out, int ma);
void FormulaListing();
void JoinFormulaText(const char *const boxes[6]);

// ---- machine ----
enum OpCode { OP_POP = 1, OP_PSHI = 2, OP_PSHN = 3, OP_CAL = 4 };

enum FormulaOp {
    ADD = 1,
    SUB,
    MUL,
    DIV,
    MIN,
    SIN,
    COS,
    TAN,
    ASIN,
    ACOS,
    ATAN,
    SINH,
    COSH,
    TANH,
    EXP,
    LOG,
    LOG10,
    POW,
    SQRT
};

constexpr int kFormulaSourceMax = 2048;
constexpr int kFormulaTextMax = 2048;
constexpr int kFormulaCodeMax = 1024;
constexpr int kFormulaNodeMax = 100;
constexpr int kFormulaStackMax = 200;
constexpr int kFormulaParseDepth = 200; // states above the start state
constexpr int kFormulaStepMax = 65535;
constexpr int kFormulaVarCount = 9;

extern CodeEntry codearea[kFormulaCodeMax];
extern int FormulaCodeCount;
extern double FormulaStack[kFormulaStackMax];

// The machine asks this whether the user wants to stop (start-up connects it to the Esc
// key); none by default. It is asked before the first entry run after it is set, after
// FormulaReset and after a stop, and from there on before every kFormulaPollEntries-th
// entry, counted over the runs: a run may end and the next ones begin before it is asked again.
using FormulaAbortPoll = bool (*)();
void FormulaSetAbortPoll(FormulaAbortPoll poll);
constexpr int kFormulaPollEntries = 1024;

// Set when a run was stopped by the poll or by the step limit, so the values it left are
// not to be trusted; stays set until FormulaReset (or until the caller clears it), so a fit
// can test it once after all of its runs.
extern bool FormulaRunAborted;

void FormulaEmit(int opcode, int subcode, double value);
void FormulaRun();
void FormulaRunMessage(const char *message);

// ---- syntax tree ----
constexpr int NODE_VAR = 100;
constexpr int NODE_NUM = 101;

struct FormulaNode
{
    int type; // a FormulaOp, NODE_VAR or NODE_NUM
    int var;
    double value;
    int left; // index into nodearea, -1 when empty
    int right;
};

extern FormulaNode nodearea[kFormulaNodeMax];
extern int FormulaNodeCount;

// Returns the index of the new node, or -1 after "nodearea overflow".
int FormulaNewLeaf(int type, int var, double value);
int FormulaNewNode(int type, int left, int right);
void FormulaFreeNodes();
void FormulaGenCode(int node);

// ---- lexer ----
enum FormulaToken {
    TOK_END = 0,
    TOK_NUM,  // FormulaLexValue
    TOK_X,    // FormulaLexVar (always 0)
    TOK_FUNC, // FormulaLexOp: a function of one argument
    TOK_POWF, // POW(a, b)
    TOK_PLUS,
    TOK_MINUS,
    TOK_STAR,
    TOK_SLASH,
    TOK_POWER,
    TOK_LPAREN,
    TOK_RPAREN,
    TOK_COMMA,
    TOK_SEMI,
    TOK_INVALID, // a byte that begins no token; the text counts as ended there
    TOK_COUNT
};

extern double FormulaLexValue;
extern int FormulaLexVar;
extern int FormulaLexOp;
extern int FormulaCursor; // position of the lexer in FormulaSource

int FormulaLex();
void FormulaParseError(const char *message); // "[%s]%s\r\n" with FormulaLineText
void FormulaError(const char *message);      // "[%s]\r\n"
void FormulaInvalidWord();
