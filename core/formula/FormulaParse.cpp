// LALR(1) parser of the formula language. The tables are those of the ambiguous grammar
//
//   list: | list stmt
//   stmt: expr ';' | ';' | error ';'
//   expr: expr '+' expr | expr '-' expr | expr '*' expr | expr '/' expr | expr '**' expr
//       | '-' expr | FUNC '(' expr ')' | POW '(' expr ',' expr ')' | '(' expr ')' | x | number
//
// with the conflicts resolved by precedence (+ - < * / < ** < unary -, all infix operators
// left-associative), the way yacc builds them: a state whose only action is one reduction
// reduces without reading a look-ahead, the other states reduce only on their LALR(1)
// look-aheads and report anything else at once.

#include "core/formula/Formula.h"
#include "core/formula/FormulaInternal.h"

namespace {

enum State {
    S_START,
    S_LIST,
    S_STMT,
    S_SEMI,
    S_ERR,
    S_ERRSEMI,
    S_E1,
    S_E1SEMI,
    S_X,
    S_NUM,
    S_NEG,
    S_NEGE,
    S_PLUS,
    S_PLUSE,
    S_MINUS,
    S_MINUSE,
    S_MUL,
    S_MULE,
    S_DIV,
    S_DIVE,
    S_POW,
    S_POWE,
    S_FUNC,
    S_FUNCLP,
    S_FUNCE,
    S_FUNCRP,
    S_POWF,
    S_POWFLP,
    S_POWFE1,
    S_COMMA,
    S_POWFE2,
    S_POWFRP,
    S_LP,
    S_LPE,
    S_LPRP,
    STATE_COUNT
};

enum Rule {
    R_NONE = -1,
    R_LIST_EMPTY,
    R_LIST,
    R_STMT_EXPR,
    R_STMT_EMPTY,
    R_STMT_ERROR,
    R_ADD,
    R_SUB,
    R_MUL,
    R_DIV,
    R_POW,
    R_NEG,
    R_FUNC,
    R_POWF,
    R_PAREN,
    R_X,
    R_NUM,
    RULE_COUNT
};

enum Nonterminal { NT_LIST, NT_STMT, NT_EXPR, NT_COUNT };

constexpr int TOK_ERROR = TOK_COUNT; // the error token of the recovery rule
constexpr int kTerminals = TOK_COUNT + 1;

struct RuleInfo
{
    int length;
    int lhs;
};

constexpr RuleInfo kRules[RULE_COUNT] = {
    {0, NT_LIST}, {2, NT_LIST}, {2, NT_STMT}, {1, NT_STMT}, {2, NT_STMT}, {3, NT_EXPR},
    {3, NT_EXPR}, {3, NT_EXPR}, {3, NT_EXPR}, {3, NT_EXPR}, {2, NT_EXPR}, {4, NT_EXPR},
    {6, NT_EXPR}, {3, NT_EXPR}, {1, NT_EXPR}, {1, NT_EXPR},
};

enum ActionKind : signed char { A_ERROR, A_SHIFT, A_REDUCE, A_ACCEPT };

struct Action
{
    ActionKind kind = A_ERROR;
    signed char target = 0; // state to shift to, or rule to reduce by
};

struct Tables
{
    Action action[STATE_COUNT][kTerminals];
    signed char defred[STATE_COUNT];
    signed char go[STATE_COUNT][NT_COUNT];
};

constexpr Tables BuildTables()
{
    Tables t{};
    for (int s = 0; s < STATE_COUNT; ++s) {
        t.defred[s] = R_NONE;
        for (int n = 0; n < NT_COUNT; ++n)
            t.go[s][n] = -1;
    }
    auto shift = [&](int s, int tok, int to) { t.action[s][tok] = {A_SHIFT, static_cast<signed char>(to)}; };
    auto reduce = [&](int s, int tok, int rule) {
        t.action[s][tok] = {A_REDUCE, static_cast<signed char>(rule)};
    };

    // States that expect an expression, and where its goto leads.
    constexpr int kExprStarts[][2] = {
        {S_LIST, S_E1},       {S_NEG, S_NEGE},     {S_PLUS, S_PLUSE}, {S_MINUS, S_MINUSE},
        {S_MUL, S_MULE},      {S_DIV, S_DIVE},     {S_POW, S_POWE},   {S_FUNCLP, S_FUNCE},
        {S_POWFLP, S_POWFE1}, {S_COMMA, S_POWFE2}, {S_LP, S_LPE},
    };
    for (const auto &e : kExprStarts) {
        shift(e[0], TOK_MINUS, S_NEG);
        shift(e[0], TOK_FUNC, S_FUNC);
        shift(e[0], TOK_POWF, S_POWF);
        shift(e[0], TOK_LPAREN, S_LP);
        shift(e[0], TOK_X, S_X);
        shift(e[0], TOK_NUM, S_NUM);
        t.go[e[0]][NT_EXPR] = static_cast<signed char>(e[1]);
    }

    t.defred[S_START] = R_LIST_EMPTY;
    t.go[S_START][NT_LIST] = S_LIST;
    t.action[S_LIST][TOK_END] = {A_ACCEPT, 0};
    shift(S_LIST, TOK_SEMI, S_SEMI);
    shift(S_LIST, TOK_ERROR, S_ERR);
    t.go[S_LIST][NT_STMT] = S_STMT;
    t.defred[S_STMT] = R_LIST;
    t.defred[S_SEMI] = R_STMT_EMPTY;
    shift(S_ERR, TOK_SEMI, S_ERRSEMI);
    t.defred[S_ERRSEMI] = R_STMT_ERROR;
    t.defred[S_E1SEMI] = R_STMT_EXPR;
    t.defred[S_X] = R_X;
    t.defred[S_NUM] = R_NUM;
    t.defred[S_FUNCRP] = R_FUNC;
    t.defred[S_POWFRP] = R_POWF;
    t.defred[S_LPRP] = R_PAREN;
    // Unary minus and ** bind tighter than every operator that can follow them.
    t.defred[S_NEGE] = R_NEG;
    t.defred[S_POWE] = R_POW;
    shift(S_FUNC, TOK_LPAREN, S_FUNCLP);
    shift(S_POWF, TOK_LPAREN, S_POWFLP);

    // States after a complete expression: every operator can follow.
    constexpr int kExprEnds[] = {S_E1, S_PLUSE, S_MINUSE, S_MULE, S_DIVE, S_FUNCE, S_POWFE1, S_POWFE2, S_LPE};
    for (int s : kExprEnds) {
        shift(s, TOK_PLUS, S_PLUS);
        shift(s, TOK_MINUS, S_MINUS);
        shift(s, TOK_STAR, S_MUL);
        shift(s, TOK_SLASH, S_DIV);
        shift(s, TOK_POWER, S_POW);
    }
    shift(S_E1, TOK_SEMI, S_E1SEMI);
    shift(S_FUNCE, TOK_RPAREN, S_FUNCRP);
    shift(S_POWFE1, TOK_COMMA, S_COMMA);
    shift(S_POWFE2, TOK_RPAREN, S_POWFRP);
    shift(S_LPE, TOK_RPAREN, S_LPRP);

    // Binary operators: reduce on every look-ahead that may follow an expression, except
    // the operators that bind tighter, which stay shifts.
    constexpr int kFollow[] = {TOK_PLUS,  TOK_MINUS, TOK_STAR,   TOK_SLASH,
                               TOK_POWER, TOK_SEMI,  TOK_RPAREN, TOK_COMMA};
    constexpr int kBinary[][3] = {
        {S_PLUSE, R_ADD, 1},
        {S_MINUSE, R_SUB, 1},
        {S_MULE, R_MUL, 2},
        {S_DIVE, R_DIV, 2},
    };
    auto level = [](int tok) {
        return tok == TOK_PLUS || tok == TOK_MINUS ? 1 : tok == TOK_STAR || tok == TOK_SLASH ? 2 : 3;
    };
    for (const auto &b : kBinary) {
        for (int tok : kFollow) {
            bool isOperator = tok == TOK_PLUS || tok == TOK_MINUS || tok == TOK_STAR || tok == TOK_SLASH ||
                              tok == TOK_POWER;
            if (!isOperator || level(tok) <= b[2])
                reduce(b[0], tok, b[1]);
        }
    }
    return t;
}

constexpr Tables kTables = BuildTables();

struct Value
{
    int i = 0;      // node, variable index or operation
    double d = 0.0; // number
};

void EndStatement(int tree)
{
    // Only f0 .. f7 exist: a ninth or later statement is checked but compiles to nothing.
    if (FormulaNextVar >= 1 && FormulaNextVar < kFormulaVarCount) {
        FormulaGenCode(tree);
        FormulaEmit(OP_POP, FormulaNextVar, 0.0);
        ++FormulaNextVar;
    }
    FormulaFreeNodes();
}

} // namespace

int FormulaCompile()
{
    int states[kFormulaParseDepth + 1];
    Value values[kFormulaParseDepth + 1];
    int top = 0;
    states[0] = S_START;
    values[0] = Value{};
    int lookahead = -1;
    Value lval;
    bool recovering = false;

    for (;;) {
        const int state = states[top];
        int rule = kTables.defred[state];
        if (rule == R_NONE) {
            if (lookahead < 0) {
                lookahead = FormulaLex();
                if (lookahead == TOK_INVALID)
                    lookahead = TOK_END; // nothing after an invalid character is compiled
                lval = Value{};
                if (lookahead == TOK_NUM)
                    lval.d = FormulaLexValue;
                else if (lookahead == TOK_X)
                    lval.i = FormulaLexVar;
                else if (lookahead == TOK_FUNC)
                    lval.i = FormulaLexOp;
            }
            const Action act = kTables.action[state][lookahead];
            if (act.kind == A_ACCEPT)
                return 0;
            if (act.kind == A_SHIFT) {
                if (top >= kFormulaParseDepth) {
                    FormulaParseError("parser stack overflow");
                    return 2;
                }
                states[++top] = act.target;
                values[top] = lval;
                lookahead = -1;
                continue;
            }
            if (act.kind == A_ERROR) {
                if (recovering) {
                    // Drop tokens up to the ';' that ends the statement in error.
                    if (lookahead == TOK_END)
                        return 1;
                    lookahead = -1;
                    continue;
                }
                FormulaParseError("syntax error");
                recovering = true;
                while (top > 0 && kTables.action[states[top]][TOK_ERROR].kind != A_SHIFT)
                    --top;
                const Action onError = kTables.action[states[top]][TOK_ERROR];
                if (onError.kind != A_SHIFT)
                    return 1; // cannot happen: the statement level always takes the error token
                states[++top] = onError.target;
                values[top] = Value{};
                continue;
            }
            rule = act.target;
        }

        if (top >= kFormulaParseDepth) {
            FormulaParseError("parser stack overflow");
            return 2;
        }
        const int len = kRules[rule].length;
        const Value *rhs = values + top - len + 1; // rhs[0] .. rhs[len - 1]
        Value result;
        switch (rule) {
        case R_STMT_EXPR:
            EndStatement(rhs[0].i);
            break;
        case R_STMT_ERROR:
            FormulaFreeNodes();
            recovering = false;
            break;
        case R_ADD:
            result.i = FormulaNewNode(ADD, rhs[0].i, rhs[2].i);
            break;
        case R_SUB:
            result.i = FormulaNewNode(SUB, rhs[0].i, rhs[2].i);
            break;
        case R_MUL:
            result.i = FormulaNewNode(MUL, rhs[0].i, rhs[2].i);
            break;
        case R_DIV:
            result.i = FormulaNewNode(DIV, rhs[0].i, rhs[2].i);
            break;
        case R_POW:
            result.i = FormulaNewNode(POW, rhs[0].i, rhs[2].i);
            break;
        case R_NEG:
            result.i = FormulaNewNode(MIN, rhs[1].i, -1);
            break;
        case R_FUNC:
            result.i = FormulaNewNode(rhs[0].i, rhs[2].i, -1);
            break;
        case R_POWF:
            result.i = FormulaNewNode(POW, rhs[2].i, rhs[4].i);
            break;
        case R_PAREN:
            result = rhs[1];
            break;
        case R_X:
            result.i = FormulaNewLeaf(NODE_VAR, rhs[0].i, 0.0);
            break;
        case R_NUM:
            result.i = FormulaNewLeaf(NODE_NUM, 0, rhs[0].d);
            break;
        default:
            break;
        }
        top -= len;
        const int next = kTables.go[states[top]][kRules[rule].lhs];
        if (next < 0)
            return 1; // no such goto in these tables; kept as a guard
        states[++top] = next;
        values[top] = result;
    }
}
