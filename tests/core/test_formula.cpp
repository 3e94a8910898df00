// The formula language: lexer, parser, error texts and limits.
#include "core/formula/Formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the formula compiler through its global interface: text goes into the shared buffer
// FormulaSource, FormulaLex yields tokens, FormulaCompile turns statements ended by ';' into
// postfix entries in codearea, and FormulaBasis evaluates them for one x. The helpers render
// tokens and code as short strings, so each case can be compared against a literal. All state is
// module-global, so every test loads or joins new text and resets before it lexes or compiles.
// kOpName maps a call subcode to its name.
const char *const kOpName[] = {"",     "ADD",  "SUB",  "MUL",  "DIV",  "MIN", "SIN", "COS",   "TAN", "ASIN",
                               "ACOS", "ATAN", "SINH", "COSH", "TANH", "EXP", "LOG", "LOG10", "POW", "SQRT"};

// Puts raw bytes into the source buffer (at most 2048, then a NUL) and resets the module.
void Load(const std::string &text)
{
    // Clamping at 2048 makes index 2048 the furthest byte written. The limit tests later overwrite
    // that same byte to show that the lexer stops at 2048 bytes whether or not a NUL is there.
    size_t n = text.size() < 2048 ? text.size() : 2048;
    std::memcpy(FormulaSource, text.data(), n);
    FormulaSource[n] = '\0';
    FormulaReset();
}

// Returns FormulaCompile's code as the tests observe it: 0 after a run that reached the end, even
// with recovered errors. It is 1 when the text ends inside a statement or an invalid token
// interrupts one, and 2 after a parser stack overflow.
int Compile(const std::string &text)
{
    Load(text);
    return FormulaCompile();
}

std::string Number(double v)
{
    char b[40];
    // %.17g prints enough digits to round-trip a double, so expected strings such as
    // 0.014999999999999999 for 1.5d-2 pin the exact value.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The code as a postfix text: "x 2 POW >f0".
std::string Code()
{
    std::string s;
    // Walks the entries in order, so the string reads as the postfix program: operands first, then
    // the operation, then the store.
    for (int i = 0; i < FormulaCodeCount; ++i) {
        const CodeEntry &e = codearea[i];
        if (!s.empty())
            s += ' ';
        switch (e.opcode) {
        case OP_PSHI:
            // Only subcode 0 prints as x; any other input subcode shows as '?', so an unexpected
            // one makes the comparison fail.
            s += e.subcode == 0 ? "x" : "?";
            break;
        case OP_PSHN:
            s += Number(e.value);
            break;
        case OP_CAL:
            s += kOpName[e.subcode];
            break;
        case OP_POP:
            // Store subcodes start at 1, so the first statement prints as >f0. FormulaNextVar also
            // starts at 1 and ends one past the last stored statement; six statements give 7.
            s += ">f" + std::to_string(e.subcode - 1);
            break;
        default:
            s += "??";
            break;
        }
    }
    return s;
}

// The tokens of a text, as the lexer reads them.
std::string Tokens(const std::string &text)
{
    Load(text);
    std::string s;
    // Caps the walk at 100 tokens, so a lexer that never returned END or INVALID yields a string
    // ending in ' ...' instead of looping forever.
    for (int guard = 0; guard < 100; ++guard) {
        int t = FormulaLex();
        if (!s.empty())
            s += ' ';
        switch (t) {
        case TOK_END:
            s += "END";
            return s;
        case TOK_INVALID:
            s += "INVALID";
            // Reading stops at the first INVALID, so nothing after the bad byte appears: asinh
            // shows as ASIN INVALID.
            return s;
        case TOK_NUM:
            s += Number(FormulaLexValue);
            break;
        case TOK_X:
            s += "x";
            break;
        case TOK_FUNC:
            s += kOpName[FormulaLexOp];
            break;
        case TOK_POWF:
            s += "POWF";
            break;
        case TOK_PLUS:
            s += "+";
            break;
        case TOK_MINUS:
            s += "-";
            break;
        case TOK_STAR:
            s += "*";
            break;
        case TOK_SLASH:
            s += "/";
            break;
        case TOK_POWER:
            s += "**";
            break;
        case TOK_LPAREN:
            s += "(";
            break;
        case TOK_RPAREN:
            s += ")";
            break;
        case TOK_COMMA:
            s += ",";
            break;
        case TOK_SEMI:
            s += ";";
            break;
        default:
            s += "?";
            break;
        }
    }
    return s + " ...";
}

double Eval(const std::string &text, double x)
{
    // EXPECT rather than ASSERT lets a failed compile report the text and error lines while the
    // value is still computed and compared.
    EXPECT_EQ(Compile(text), 0) << text;
    EXPECT_EQ(FormulaErrorCount, 0) << text << "\n" << FormulaErrorText;
    double out[6];
    // out[0] receives the value of the first statement; every text given to Eval holds just one.
    FormulaBasis(x, out, 6);
    return out[0];
}

std::string Repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

// Every binary operator, '**' included, groups left to right, and unary minus binds tighter than
// '**', so -x**2 is (-x)**2. Empty statements between semicolons store nothing and take no output
// slot, which is why x+1 becomes >f2.
TEST(FormulaParser, PrecedenceAndGrouping)
{
    struct Case
    {
        const char *text;
        const char *code;
    } cases[] = {
        {"x-x-x;", "x x SUB x SUB >f0"},
        {"x/x/x;", "x x DIV x DIV >f0"},
        {"x**x**x;", "x x POW x POW >f0"},
        {"x-x+x;", "x x SUB x ADD >f0"},
        {"x*x/x*x;", "x x MUL x DIV x MUL >f0"},
        {"x+x*x;", "x x x MUL ADD >f0"},
        {"x*x+x;", "x x MUL x ADD >f0"},
        {"x-x/x;", "x x x DIV SUB >f0"},
        {"x*x**x;", "x x x POW MUL >f0"},
        {"x**x*x;", "x x POW x MUL >f0"},
        {"x+x**x*x;", "x x x POW x MUL ADD >f0"},
        {"-x**2;", "x MIN 2 POW >f0"},
        {"exp(-x**2);", "x MIN 2 POW EXP >f0"},
        {"-x*x;", "x MIN x MUL >f0"},
        {"-x-x;", "x MIN x SUB >f0"},
        {"2*x**3;", "2 x 3 POW MUL >f0"},
        {"x**-x;", "x x MIN POW >f0"},
        {"x*-x;", "x x MIN MUL >f0"},
        {"x - -x;", "x x MIN SUB >f0"},
        {"--x;", "x MIN MIN >f0"},
        {"-(x+x);", "x x ADD MIN >f0"},
        {"(x+x)*x;", "x x ADD x MUL >f0"},
        {"x-(x-x);", "x x x SUB SUB >f0"},
        {"x**(x**x);", "x x x POW POW >f0"},
        {"((((x))));", "x >f0"},
        {"pow(x,2)**3;", "x 2 POW 3 POW >f0"},
        {"pow(x+1, -x*2);", "x 1 ADD x MIN 2 MUL POW >f0"},
        {"sin(x)*cos(x)+1;", "x SIN x COS MUL 1 ADD >f0"},
        {"-sin(x)**2;", "x SIN MIN 2 POW >f0"},
        {"x; 2; ;;x+1;", "x >f0 2 >f1 x 1 ADD >f2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Compile(c.text), 0) << c.text;
        EXPECT_EQ(FormulaErrorCount, 0) << c.text << "\n" << FormulaErrorText;
        EXPECT_EQ(Code(), c.code) << c.text;
    }
}

// Worked values: with x = 3, -x**2 is (-3)**2 = 9. 2-3*4/2**2 is 2 - 12/4 = -1. With x = 4,
// POW(2,10) - pow(x,0.5) is 1024 - 2 = 1022.
TEST(FormulaParser, GroupingGivesTheValues)
{
    struct Case
    {
        const char *text;
        double x;
        double want;
    } cases[] = {
        {"-x**2;", 3, 9},
        {"x-x-x;", 5, -5},
        {"x**x**x;", 2, 16}, // (2**2)**2, not 2**(2**2)
        {"2*x**3;", 2, 16},
        {"x**-x;", 2, 0.25},
        {"--x;", 4, 4},
        {"2-3*4/2**2;", 0, -1},
        {"8/2/2;", 0, 2},
        {"exp(-x**2);", 2, std::exp(4.0)},
        {"POW(2, 10) - pow(x, 0.5);", 4, 1022},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place between the evaluator and the values
    // computed here with the library.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Eval(c.text, c.x), c.want) << c.text;
}

TEST(FormulaParser, EveryFunctionInAnyLetterCase)
{
    struct Case
    {
        const char *name;
        int op;
        double (*fn)(double);
    } cases[] = {
        {"exp", EXP, [](double v) { return std::exp(v); }},
        {"log", LOG, [](double v) { return std::log(v); }},
        {"log10", LOG10, [](double v) { return std::log10(v); }},
        {"sin", SIN, [](double v) { return std::sin(v); }},
        {"cos", COS, [](double v) { return std::cos(v); }},
        {"tan", TAN, [](double v) { return std::tan(v); }},
        {"asin", ASIN, [](double v) { return std::asin(v); }},
        {"acos", ACOS, [](double v) { return std::acos(v); }},
        {"atan", ATAN, [](double v) { return std::atan(v); }},
        {"sinh", SINH, [](double v) { return std::sinh(v); }},
        {"cosh", COSH, [](double v) { return std::cosh(v); }},
        {"tanh", TANH, [](double v) { return std::tanh(v); }},
        {"sqrt", SQRT, [](double v) { return std::sqrt(v); }},
    };
    for (const auto &c : cases) {
        std::string lower = c.name, upper = c.name, mixed = c.name;
        // The mixed form uppercases every even index, so log10 becomes LoG10; toupper leaves
        // digits unchanged.
        for (size_t i = 0; i < upper.size(); ++i) {
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
            if (i % 2 == 0)
                mixed[i] = upper[i];
        }
        for (const std::string &name : {lower, upper, mixed}) {
            for (const char *var : {"x", "X"}) {
                std::string text = name + "(" + var + ");";
                // Exact equality: the compiled call must give the same bits as the library
                // function at 0.375, and both x and X name the input.
                EXPECT_EQ(Eval(text, 0.375), c.fn(0.375)) << text;
                EXPECT_EQ(Code(), std::string("x ") + kOpName[c.op] + " >f0") << text;
            }
        }
    }
    // pow in any letter case and the '**' operator compile to the same single POW entry.
    for (const char *text : {"pow(x,3);", "POW(X,3);", "PoW(x,3);", "x**3;"}) {
        EXPECT_EQ(Eval(text, 1.5), std::pow(1.5, 3.0)) << text;
        EXPECT_EQ(Code(), "x 3 POW >f0") << text;
    }
    for (const char *text : {"pi;", "PI;", "Pi;", "pI;"})
        EXPECT_EQ(Eval(text, 0), 3.141592653589793) << text;
}

// The lexer takes the longest keyword at the cursor and never looks at what follows, so log10x is
// LOG10 x and coshcos is COSH COS. asinh stops at ASIN, and the leftover h is invalid. pow lexes
// as POWF, apart from the one-argument functions. A letter that starts no keyword, like E or y, is
// invalid on its own.
TEST(FormulaLexer, KeywordsHaveNoWordBoundary)
{
    struct Case
    {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"sinx", "SIN x END"},
        {"pix", "3.1415926535897931 x END"},
        {"pipi", "3.1415926535897931 3.1415926535897931 END"},
        {"0x10", "0 x 10 END"},
        {"2x", "2 x END"},
        {"LOG1(x)", "LOG 1 ( x ) END"},
        {"log10x", "LOG10 x END"},
        {"Log10(", "LOG10 ( END"},
        {"sinhx", "SINH x END"},
        {"asinh", "ASIN INVALID"},
        {"coshcos", "COSH COS END"},
        {"ATAN2", "ATAN 2 END"},
        {"expx", "EXP x END"},
        {"powx", "POWF x END"},
        {"x*****x", "x ** ** * x END"},
        {"sq", "INVALID"},
        {"sqrt", "SQRT END"},
        {"E", "INVALID"},
        {"y", "INVALID"},
        {"lo g", "INVALID"},
        {"x,;()+-/", "x , ; ( ) + - / END"},
        {"-1", "- 1 END"},
        {"+.5", "+ 0.5 END"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// An exponent is e, E, d or D with an optional sign and needs at least one digit. Without one, the
// number ends before the letter and the letter comes back INVALID: 1e+ gives 1 INVALID. A point
// alone is invalid. Overflow reads as inf and underflow as 0. A second point or exponent starts a
// new token: 1..5 is 1 then 0.5.
TEST(FormulaLexer, NumberForms)
{
    struct Case
    {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"1", "1 END"},
        {"1.", "1 END"},
        {".5", "0.5 END"},
        {"12.25", "12.25 END"},
        {"007", "7 END"},
        {"1d3", "1000 END"},
        {"1D3", "1000 END"},
        {"1e3", "1000 END"},
        {"1E3", "1000 END"},
        {"1e+3", "1000 END"},
        {"1.5d-2", "0.014999999999999999 END"},
        {"1.e2", "100 END"},
        {".5E1", "5 END"},
        {"1e400", "inf END"},
        {"1e-400", "0 END"},
        {"4.9e-324", "4.9406564584124654e-324 END"},
        {"123456789012345678901234567890", "1.2345678901234568e+29 END"},
        {"1..5", "1 0.5 END"},
        {"1e", "1 INVALID"},
        {"1e+", "1 INVALID"},
        {"1d-x", "1 INVALID"},
        {"1ex", "1 INVALID"},
        {"1e+-3", "1 INVALID"},
        {".", "INVALID"},
        {".e5", "INVALID"},
        {"1.5.5", "1.5 0.5 END"},
        {"2e3e4", "2000 INVALID"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;

    struct Value
    {
        const char *text;
        double want;
    } values[] = {
        {"1.;", 1}, {".5;", 0.5}, {"1d3;", 1000}, {"1E3;", 1000}, {"2.5D+2;", 250},
    };
    for (const auto &v : values)
        EXPECT_EQ(Eval(v.text, 0), v.want) << v.text;
}

// 2047 zeros then a 1 are one number filling the whole buffer, leaving the cursor at 2048; 2048
// nines overflow to inf.
TEST(FormulaLexer, NumberOfAllTheSourceBytes)
{
    std::string digits(2047, '0');
    digits += '1';
    EXPECT_EQ(Tokens(digits), "1 END");
    EXPECT_EQ(FormulaCursor, 2048);
    EXPECT_EQ(Tokens(std::string(2048, '9')), "inf END");
    // A number that runs into the end of the buffer stops there, terminator or not.
    Load(std::string(2048, '5'));
    // If the lexer read past 2048 bytes it would take this 7 into the number. Instead the number
    // stops at byte 2048 and the next call returns END.
    FormulaSource[2048] = '7';
    EXPECT_EQ(FormulaLex(), TOK_NUM);
    EXPECT_TRUE(std::isinf(FormulaLexValue));
    EXPECT_EQ(FormulaCursor, 2048);
    EXPECT_EQ(FormulaLex(), TOK_END);
    // Restores the NUL so byte 2048 is not left non-zero for later tests.
    FormulaSource[2048] = '\0';
}

// FormulaLineText runs from the start of the token just read up to the next CR or LF. So after x
// it is 'x +', after '+' it is just '+', and the first token on a new line starts a new text.
TEST(FormulaLexer, LineTextIsTheRestOfTheLine)
{
    Load("x +\r\n sin(x)*2;\r\nnext");
    FormulaLex();
    EXPECT_STREQ(FormulaLineText, "x +");
    FormulaLex();
    EXPECT_STREQ(FormulaLineText, "+");
    FormulaLex();
    EXPECT_STREQ(FormulaLineText, "sin(x)*2;");
    FormulaLex();
    EXPECT_STREQ(FormulaLineText, "(x)*2;");
    while (FormulaLex() != TOK_SEMI) {
    }
    // next starts no keyword, and the line text begins at that invalid token.
    EXPECT_EQ(FormulaLex(), TOK_INVALID);
    EXPECT_STREQ(FormulaLineText, "next");
    // The end leaves the line of the last token.
    Load("x;  \r\n  ");
    FormulaLex();
    FormulaLex();
    EXPECT_EQ(FormulaLex(), TOK_END);
    // Trailing spaces before the CR stay in the text.
    EXPECT_STREQ(FormulaLineText, ";  ");
    // At most 79 characters.
    Load(std::string(200, 'x'));
    FormulaLex();
    EXPECT_EQ(std::string(FormulaLineText), std::string(79, 'x'));
    // 0xFF ends the line text as it ends the source, so only x remains.
    Load("x\xFFyz");
    FormulaLex();
    EXPECT_STREQ(FormulaLineText, "x");
}

// Every byte from 0x01 to 0x20 and from 0x7F to 0xFE is skipped like a space. NUL and 0xFF are
// left out because they end the text.
TEST(FormulaLexer, SkippedBytesSeparateTokens)
{
    std::vector<int> skipped;
    for (int b = 0x01; b <= 0x20; ++b)
        skipped.push_back(b);
    for (int b = 0x7F; b <= 0xFE; ++b)
        skipped.push_back(b);
    for (int b : skipped) {
        std::string sep(1, static_cast<char>(b));
        std::string text = sep + "x" + sep + "*" + sep + sep + "x" + sep + ";" + sep;
        EXPECT_EQ(Compile(text), 0) << "byte " << b;
        EXPECT_EQ(FormulaErrorCount, 0) << "byte " << b;
        EXPECT_EQ(Code(), "x x MUL >f0") << "byte " << b;
        // Inside a keyword it splits it: "si" then "n" is no word.
        EXPECT_EQ(Tokens("si" + sep + "n(x)"), "INVALID") << "byte " << b;
        // A separator keeps neighbours apart: 1 and 2 stay two numbers, and * * does not merge
        // into **.
        EXPECT_EQ(Tokens("1" + sep + "2"), "1 2 END") << "byte " << b;
        EXPECT_EQ(Tokens("*" + sep + "*"), "* * END") << "byte " << b;
    }
}

// NUL and 0xFF end the text outside a comment, so an x*x after either is never compiled. A
// statement cut by them counts one error and returns 1. Inside a // comment 0xFF ends only the
// comment, while 0xFE is ordinary comment text and the comment runs to the line end.
TEST(FormulaLexer, EndingBytes)
{
    struct Case
    {
        std::string text;
        int result;
        const char *code;
        int errors;
    } cases[] = {
        {std::string("x;\xFFx*x;"), 0, "x >f0", 0},
        {std::string("x;\0x*x;", 7), 0, "x >f0", 0},
        {std::string("x*\xFFx;"), 1, "", 1},                        // ends inside a statement
        {std::string("x; //\xFF x*x;"), 0, "x >f0 x x MUL >f1", 0}, // 0xFF ends only the comment
        {std::string("x; //\xFE x*x;\r\n2;"), 0, "x >f0 2 >f1", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Compile(c.text), c.result);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(FormulaErrorCount, c.errors) << FormulaErrorText;
    }
}

TEST(FormulaLexer, Comments)
{
    struct Case
    {
        std::string text;
        const char *code;
        int errors;
    } cases[] = {
        {"x; // x*x;\r\n2;", "x >f0 2 >f1", 0},
        {"x; // x*x;\n2;", "x >f0 2 >f1", 0},
        {"x; // x*x;\r2;", "x >f0 2 >f1", 0},
        {"x;////\r\n//\r\n2;", "x >f0 2 >f1", 0},
        {"x; /// (((\r\n", "x >f0", 0},
        {"x*//note\r\n2;", "x 2 MUL >f0", 0},
        {"x; //", "x >f0", 0},
        {"x/ /2;", "", 1}, // two slashes apart are no comment
        {"x/2;", "x 2 DIV >f0", 0},
    };
    for (const auto &c : cases) {
        // The result goes unchecked here; the stored code and the error count show what was read.
        Compile(c.text);
        EXPECT_EQ(Code(), c.code) << c.text;
        EXPECT_EQ(FormulaErrorCount, c.errors) << c.text << "\n" << FormulaErrorText;
    }
}

TEST(FormulaLexer, NulEndsTheTextInsideACommentToo)
{
    // Bytes behind the terminator are left over from an older text and never read.
    std::string text("x; // note", 10);
    // Load copies all 17 bytes, NUL included, so 999; really sits in the buffer behind the
    // terminator. Only the stop at the NUL keeps it out of the code.
    Load(text + std::string("\0\r\n999;", 7));
    EXPECT_EQ(FormulaCompile(), 0);
    EXPECT_EQ(Code(), "x >f0");
    EXPECT_EQ(FormulaErrorCount, 0);
}

TEST(FormulaLexer, TheTextEndsAfter2048Bytes)
{
    // No terminator at all inside the buffer: the lexer stops at 2048 bytes.
    std::string text(2046, ' ');
    text += "x;";
    Load(text);
    // With an x at byte 2048, a lexer that read on would find a statement left open after the ';'
    // and return 1 instead of 0.
    FormulaSource[2048] = 'x';
    EXPECT_EQ(FormulaCompile(), 0);
    EXPECT_EQ(Code(), "x >f0");
    // A comment that runs to the end of the buffer.
    text = "2; //" + std::string(2043, 'c');
    Load(text);
    // '2; //' is 5 bytes, so the 2043 c's fill the buffer exactly. The comment ends at the limit,
    // not at this newline.
    FormulaSource[2048] = '\n';
    EXPECT_EQ(FormulaCompile(), 0);
    EXPECT_EQ(Code(), "2 >f0");
    // A statement cut by the limit.
    text = std::string(2046, ' ') + "x+";
    Load(text);
    // A ';' here would close the statement. Instead the text ends after '+', giving result 1 and
    // an error quoting '+'.
    FormulaSource[2048] = ';';
    EXPECT_EQ(FormulaCompile(), 1);
    EXPECT_STREQ(FormulaErrorText, "[syntax error]+\r\n");
    FormulaSource[2048] = '\0';
}

// A syntax error adds '[syntax error]', the line text from the offending token and a CRLF, and
// recovery skips to the next ';'. An invalid byte adds '[WORD OR CHARACTER INVALID]' with no
// quote. At the start of a statement that is the only line and the result stays 0. Inside a
// statement a syntax error follows, the result is 1, and later statements such as 2; are not
// compiled. Statements in error store nothing, so x);2; stores 2 as >f0.
TEST(FormulaParser, ErrorTextsAndResults)
{
    struct Case
    {
        std::string text;
        int result;
        const char *errors;
        int count;
        const char *code;
    } cases[] = {
        {"x x; x x;", 0, "[syntax error]x; x x;\r\n[syntax error]x;\r\n", 2, ""},
        {"x;)", 1, "[syntax error])\r\n", 1, "x >f0"},
        {"x", 1, "[syntax error]x\r\n", 1, ""},
        {"+x;", 0, "[syntax error]+x;\r\n", 1, ""},
        {"1e;", 1, "[WORD OR CHARACTER INVALID]\r\n[syntax error]e;\r\n", 2, ""},
        {"x;\r\n#x;", 0, "[WORD OR CHARACTER INVALID]\r\n", 1, "x >f0"},
        {"x*#x;\r\n2;", 1, "[WORD OR CHARACTER INVALID]\r\n[syntax error]#x;\r\n", 2, ""},
        {"sinx;", 0, "[syntax error]x;\r\n", 1, ""},
        {"pix;", 0, "[syntax error]x;\r\n", 1, ""},
        {"2x;", 0, "[syntax error]x;\r\n", 1, ""},
        {"0x10;", 0, "[syntax error]x10;\r\n", 1, ""},
        {"LOG1(x);", 0, "[syntax error]1(x);\r\n", 1, ""},
        {"pow(x);", 0, "[syntax error]);\r\n", 1, ""},
        {"x,x;", 0, "[syntax error],x;\r\n", 1, ""},
        {"();", 0, "[syntax error]);\r\n", 1, ""},
        {"x+;", 0, "[syntax error];\r\n", 1, ""},
        {"(x;", 0, "[syntax error];\r\n", 1, ""},
        {"x);2;", 0, "[syntax error]);2;\r\n", 1, "2 >f0"},
        {"x+\r\nx x;3;", 0, "[syntax error]x;3;\r\n", 1, "3 >f0"},
        {"x y x; 2;", 1, "[WORD OR CHARACTER INVALID]\r\n[syntax error]y x; 2;\r\n", 2, ""},
        {";;;", 0, "", 0, ""},
        {"", 0, "", 0, ""},
        {" \r\n // only a comment", 0, "", 0, ""},
        // Recovery drops everything up to the next ';', errors included.
        {"x x ) ( ,; x;", 0, "[syntax error]x ) ( ,; x;\r\n", 1, "x >f0"},
        {"x x", 1, "[syntax error]x\r\n", 1, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Compile(c.text), c.result) << c.text;
        EXPECT_EQ(std::string(FormulaErrorText), c.errors) << c.text;
        EXPECT_EQ(FormulaErrorCount, c.count) << c.text;
        EXPECT_EQ(Code(), c.code) << c.text;
    }
}

// JoinFormulaText ends each of the six boxes with ';' and CRLF. So an empty box is an empty
// statement, and two statements in one box take two outputs.
TEST(FormulaParser, StatementsAndVariables)
{
    struct Case
    {
        const char *boxes[6];
        const char *code;
        int nextVar;
    } cases[] = {
        {{"1", "x", "", "x*x", "", "2"}, "1 >f0 x >f1 x x MUL >f2 2 >f3", 5},
        {{"x; x*x", "3", "", "", "", ""}, "x >f0 x x MUL >f1 3 >f2", 4},
        {{"", "", "", "", "", ""}, "", 1},
        // A comment swallows the ';' of its box: "x x*x;" is one statement in error.
        {{"x // note", "x*x", "x", "", "", ""}, "x >f0", 2},
    };
    for (const auto &c : cases) {
        JoinFormulaText(c.boxes);
        // JoinFormulaText is followed by FormulaReset, the step Load performs for raw text.
        FormulaReset();
        FormulaCompile();
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(FormulaNextVar, c.nextVar);
    }
    // Only the last compile's error text remains. The second x of 'x x*x;' is the offending token,
    // so the quote starts at x*x;.
    EXPECT_STREQ(FormulaErrorText, "[syntax error]x*x;\r\n");
}

TEST(FormulaParser, NinthStatementStoresNothing)
{
    // Outputs stop after eight statements: the ninth and later store nothing and FormulaNextVar
    // stays at 9, yet they are still parsed.
    EXPECT_EQ(Compile("1;2;3;4;5;6;7;8;9;10*x;11;"), 0);
    EXPECT_EQ(FormulaErrorCount, 0);
    EXPECT_EQ(FormulaNextVar, 9);
    EXPECT_EQ(Code(), "1 >f0 2 >f1 3 >f2 4 >f3 5 >f4 6 >f5 7 >f6 8 >f7");
    double out[6];
    // Only six outputs are asked for, but all eight stored values land in FormulaVars, indexed
    // from 1. Statement v is the constant v, so FormulaVars[v] equals v.
    FormulaBasis(1.0, out, 6);
    for (int v = 1; v <= 8; ++v)
        EXPECT_EQ(FormulaVars[v], v);
    // Later statements are still checked.
    EXPECT_EQ(Compile("1;2;3;4;5;6;7;8;9;x x;"), 0);
    EXPECT_STREQ(FormulaErrorText, "[syntax error]x;\r\n");
}

// With brackets alone, 196 nested pairs compile and 197 overflow the parser stack. An overflow
// returns 2, counts one error and stops the run, so the 2; after it never compiles.
TEST(FormulaParser, ParenthesisNestingLimit)
{
    for (int depth : {1, 100, 195, 196}) {
        std::string text = Repeat("(", depth) + "x" + Repeat(")", depth) + ";";
        EXPECT_EQ(Compile(text), 0) << depth;
        EXPECT_EQ(FormulaErrorCount, 0) << depth;
        EXPECT_EQ(Code(), "x >f0");
    }
    for (int depth : {197, 198, 500}) {
        std::string text = Repeat("(", depth) + "x" + Repeat(")", depth) + ";\r\n2;";
        EXPECT_EQ(Compile(text), 2) << depth;
        EXPECT_EQ(FormulaErrorCount, 1) << depth;
        // rfind at position 0 checks that the text starts with the overflow message.
        EXPECT_EQ(std::string(FormulaErrorText).rfind("[parser stack overflow]", 0), 0u) << FormulaErrorText;
        EXPECT_EQ(Code(), "") << depth;
    }
    // At 197 the overflow comes at the reduction of the innermost pair, after its ')'.
    Compile(Repeat("(", 197) + "x" + Repeat(")", 197) + ";");
    // The quote is the line text from the ')' just read, cut to 79 characters.
    EXPECT_EQ(std::string(FormulaErrorText), "[parser stack overflow]" + Repeat(")", 79) + "\r\n");
    // The overflow lands on a shift or on a reduction, and quotes the last token read.
    struct Case
    {
        std::string text;
        int result;
        std::string errors;
    } edges[] = {
        {Repeat("(", 197) + "x;", 0, "[syntax error];\r\n"},
        {Repeat("(", 198) + "x;", 2, "[parser stack overflow]x;\r\n"},
        {Repeat("(", 200) + "x;", 2, "[parser stack overflow](x;\r\n"},
        {Repeat("-", 197) + "x;", 0, Repeat("[nodearea overflow]\r\n", 98)},
        {Repeat("-", 198) + "x;", 2, "[parser stack overflow]x;\r\n"},
        {Repeat("-", 199) + "x;", 2, "[parser stack overflow]x;\r\n"},
    };
    // 197 open brackets alone fit the stack, and the missing ')' is an ordinary syntax error at
    // ';'. 197 minus signs also fit, but they build 198 nodes, 98 past the node limit.
    for (const auto &c : edges) {
        EXPECT_EQ(Compile(c.text), c.result) << c.text.size();
        // 98 lines of 21 characters would be 2058, so the expected text is cut to the 2048
        // characters the error text keeps.
        EXPECT_EQ(std::string(FormulaErrorText), c.errors.substr(0, 2048)) << c.text.size();
    }
    // Each function call level takes two states: its name and its '('.
    std::string sin98 = Repeat("sin(", 98) + "x" + Repeat(")", 98) + ";";
    EXPECT_EQ(Compile(sin98), 0);
    EXPECT_EQ(FormulaErrorCount, 0);
    // 98 sin( levels compile to 100 entries: x, 98 SIN entries and the store. One more level
    // overflows.
    EXPECT_EQ(FormulaCodeCount, 100);
    EXPECT_EQ(Compile(Repeat("sin(", 99) + "x" + Repeat(")", 99) + ";"), 2);
    // The stack is back at two states after every statement.
    std::string many;
    for (int i = 0; i < 8; ++i)
        many += Repeat("(", 196) + "x" + Repeat(")", 196) + ";";
    // Each deep statement is 394 bytes, so 2048 bytes hold five whole ones and part of a sixth.
    // Five stores give FormulaNextVar 6; the second and later statements fit only because the
    // stack drops back after each ';'.
    Load(many.substr(0, 2048));
    EXPECT_EQ(many.size() > 2048 ? 1 : 0, FormulaCompile()); // the last statement is cut
    EXPECT_EQ(FormulaNextVar, 6);
}

// A sum of n terms has n x's and n-1 '+', so 2n-1 nodes. Past 100 nodes in one statement, every
// further node adds one overflow line without stopping the run: 51 terms (101 nodes) give 1 line
// and 52 terms (103) give 3.
TEST(FormulaParser, NodeAreaLimit)
{
    auto sum = [](int terms) {
        std::string s = "x";
        for (int i = 1; i < terms; ++i)
            s += "+x";
        return s + ";";
    };
    struct Case
    {
        std::string text;
        int overflows;
    } cases[] = {
        {sum(50), 0}, // 99 nodes
        {sum(51), 1}, // 101 nodes
        {sum(52), 3},
        {Repeat("-", 99) + "x;", 0}, // 100 nodes
        {Repeat("-", 100) + "x;", 1},
        {Repeat("-", 101) + "x;", 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Compile(c.text), 0);
        EXPECT_EQ(FormulaErrorCount, c.overflows) << c.text;
        EXPECT_EQ(std::string(FormulaErrorText), Repeat("[nodearea overflow]\r\n", c.overflows));
    }
    // The limit is per statement.
    EXPECT_EQ(Compile(sum(50) + sum(50) + sum(50)), 0);
    EXPECT_EQ(FormulaErrorCount, 0);
    // Each sum is 99 nodes plus its store, so 300 entries with no overflow.
    EXPECT_EQ(FormulaCodeCount, 3 * 100);
    // Nodes of a statement in error are counted until its ';'.
    EXPECT_EQ(Compile(sum(50).substr(0, 99 - 4) + " x;" + sum(50)), 0);
    EXPECT_EQ(std::string(FormulaErrorText).rfind("[syntax error]", 0), 0u);
    EXPECT_EQ(FormulaErrorCount, 1) << FormulaErrorText;
    EXPECT_EQ(FormulaCodeCount, 100);
}

TEST(FormulaParser, ErrorTextStopsAt2048Characters)
{
    // Each 'x x; ' is 5 bytes, so 2048 bytes hold 409 whole statements and a cut 'x x', giving
    // result 1. The long quotes fill the error text to exactly 2048 characters with a NUL after.
    std::string text = Repeat("x x; ", 500);
    EXPECT_EQ(Compile(text.substr(0, 2048)), 1);
    EXPECT_EQ(FormulaErrorCount, 410); // 409 statements in error, and the cut one
    EXPECT_EQ(std::strlen(FormulaErrorText), 2048u);
    EXPECT_EQ(FormulaErrorText[2048], '\0');
}

TEST(FormulaParser, DefaultBoxesCompileToSixStatements)
{
    const char *boxes[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    JoinFormulaText(boxes);
    EXPECT_STREQ(FormulaSource, "1;\r\nx;\r\nx*x;\r\nx*x*x;\r\nx*x*x*x;\r\nx*x*x*x*x;\r\n");
    FormulaReset();
    EXPECT_EQ(FormulaCompile(), 0);
    EXPECT_EQ(FormulaErrorCount, 0);
    EXPECT_STREQ(FormulaErrorText, "");
    EXPECT_EQ(FormulaNextVar, 7);
    // The six boxes build 1, 1, 3, 5, 7 and 9 nodes, 26 in all, plus six stores, hence 32 entries.
    EXPECT_EQ(FormulaCodeCount, 32);
}

TEST(FormulaJoin, CutsAt2048Bytes)
{
    std::string big(2040, ' ');
    const char *boxes[6] = {big.c_str(), "x", "x*x", "", nullptr, "5"};
    JoinFormulaText(boxes);
    EXPECT_EQ(std::strlen(FormulaSource), 2048u);
    // 2040 spaces and ';\r\n' fill 2043 bytes, and 'x;\r\n' brings the text to 2047. Only the 'x'
    // of the third box fits, so the compile ends inside that statement.
    EXPECT_EQ(std::string(FormulaSource + 2040), ";\r\nx;\r\nx");
    FormulaReset();
    EXPECT_EQ(FormulaCompile(), 1);
    EXPECT_STREQ(FormulaErrorText, "[syntax error]x\r\n");

    std::string huge(5000, 'x');
    const char *one[6] = {huge.c_str(), "1", "2", "3", "4", "5"};
    JoinFormulaText(one);
    EXPECT_EQ(std::strlen(FormulaSource), 2048u);

    // 2030 spaces plus six 3-byte endings make exactly 2048, with the last ending at 2045.
    std::string exact(2048 - 6 * 3, ' ');
    const char *fits[6] = {exact.c_str(), "", "", "", "", ""};
    JoinFormulaText(fits);
    EXPECT_EQ(std::strlen(FormulaSource), 2048u);
    EXPECT_EQ(std::string(FormulaSource + 2045), ";\r\n");
}

namespace {

// The layered grammar written as a recursive-descent parser: it must accept exactly the
// statements the tables accept and build the same trees.
struct Descent
{
    explicit Descent(const std::vector<std::string> &tokens) : t(tokens) {}
    // Holds a reference, so the token vector must outlive the parser.
    const std::vector<std::string> &t;
    size_t i = 0;
    // Postfix text in the same form Code() produces.
    std::string out;
    bool ok = true;

    const std::string &Peek() const
    {
        // '<end>' is never a token, so every Take fails once the list is used up.
        static const std::string end = "<end>";
        return i < t.size() ? t[i] : end;
    }
    bool Take(const char *s)
    {
        if (Peek() == s) {
            ++i;
            return true;
        }
        return false;
    }
    void Emit(const std::string &s) { out += (out.empty() ? "" : " ") + s; }
    // Each level parses the next tighter one, then loops over its own operators and emits after
    // the right operand, which groups left to right: x-x-x gives x x SUB x SUB.
    void Expr()
    {
        Term();
        for (;;) {
            if (Take("+")) {
                Term();
                Emit("ADD");
            } else if (Take("-")) {
                Term();
                Emit("SUB");
            } else
                return;
        }
    }
    void Term()
    {
        Power();
        for (;;) {
            if (Take("*")) {
                Power();
                Emit("MUL");
            } else if (Take("/")) {
                Power();
                Emit("DIV");
            } else
                return;
        }
    }
    // Loops like Expr, so '**' also groups left, and its operands are Unary, so -x**2 is (-x)**2.
    void Power()
    {
        Unary();
        while (Take("**")) {
            Unary();
            Emit("POW");
        }
    }
    void Unary()
    {
        if (Take("-")) {
            // Recursing on itself lets --x emit MIN twice after x.
            Unary();
            Emit("MIN");
        } else {
            Primary();
        }
    }
    void Primary()
    {
        if (Take("x"))
            Emit("x");
        else if (Take("2"))
            Emit("2");
        else if (Take("(")) {
            Expr();
            Expect(")");
        } else if (Take("sin")) {
            Expect("(");
            Expr();
            Expect(")");
            Emit("SIN");
        } else if (Take("pow")) {
            Expect("(");
            Expr();
            Expect(",");
            Expr();
            Expect(")");
            Emit("POW");
        } else
            Fail();
    }
    void Expect(const char *s)
    {
        if (!Take(s))
            Fail();
    }
    void Fail()
    {
        ok = false;
        // Jumping to the end makes every later Take fail, so the recursion unwinds at once with ok
        // false.
        i = t.size(); // stop everything
    }
};

void Generate(std::mt19937 &rng, int depth, std::vector<std::string> &t)
{
    // At depth 0 or below only x or 2 is emitted. Otherwise 11 cases are open, four of them binary
    // operators, and the last adds no tokens. From depth 5 the largest tree is 32 leaves and 31
    // operators, 63 nodes, under the 100-node limit.
    int pick = depth <= 0 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % 11);
    static const char *const ops[] = {"+", "-", "*", "/", "**"};
    switch (pick) {
    case 0:
        t.push_back("x");
        break;
    case 1:
        t.push_back("2");
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        Generate(rng, depth - 1, t);
        t.push_back(ops[rng() % 5]);
        Generate(rng, depth - 1, t);
        break;
    case 6:
        t.push_back("-");
        Generate(rng, depth - 1, t);
        break;
    case 7:
        t.push_back("(");
        Generate(rng, depth - 1, t);
        t.push_back(")");
        break;
    case 8:
        t.push_back("sin");
        t.push_back("(");
        Generate(rng, depth - 1, t);
        t.push_back(")");
        break;
    case 9:
        t.push_back("pow");
        t.push_back("(");
        Generate(rng, depth - 1, t);
        t.push_back(",");
        Generate(rng, depth - 1, t);
        t.push_back(")");
        break;
    default:
        Generate(rng, depth - 1, t);
        break;
    }
}

} // namespace

TEST(FormulaParser, TablesAgreeWithTheLayeredGrammar)
{
    std::mt19937 rng(20261212);
    static const char *const alphabet[] = {"x", "2", "+", "-", "*", "/", "**", "(", ")", ",", "sin", "pow"};
    int accepted = 0, rejected = 0;
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::string> tokens;
        if (n % 2 == 0) {
            // Even rounds build well-formed expressions; odd rounds string together 1 to 8 random
            // tokens.
            Generate(rng, 1 + static_cast<int>(rng() % 5), tokens);
        } else {
            int len = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < len; ++k)
                tokens.push_back(alphabet[rng() % std::size(alphabet)]);
        }
        std::string text;
        for (const auto &tok : tokens)
            text += tok + " ";
        text += ";";
        Descent d(tokens);
        d.Expr();
        // The reference accepts only if it consumed every token; leftovers such as x x count as
        // rejection.
        bool ok = d.ok && d.i == tokens.size();
        if (ok)
            d.Emit(">f0");
        int result = Compile(text);
        // Acceptance must match the code exactly. Rejection must show one error, result 0 because
        // the ';' ends the statement, and no code. Any other mix is a disagreement.
        if (ok && FormulaErrorCount == 0) {
            ++accepted;
            EXPECT_EQ(Code(), d.out) << text;
        } else if (!ok && FormulaErrorCount == 1 && result == 0 && Code().empty()) {
            ++rejected;
        } else {
            ADD_FAILURE() << text << "\n descent " << (ok ? d.out : "rejects") << "\n tables "
                          << FormulaErrorText;
        }
    }
    // The floors make sure both the accepting and the rejecting paths ran many times.
    EXPECT_GT(accepted, 9000);
    EXPECT_GT(rejected, 4000);
}
