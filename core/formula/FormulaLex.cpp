/*
 * Splits FormulaSource into tokens for the parser and collects compile error messages. Each
 * FormulaLex call skips blanks, control bytes and // comments from FormulaCursor and records the
 * rest of the current line for error messages. It then matches keywords in any case,
 * single-character tokens, x and numbers. The token's value is left in FormulaLexValue,
 * FormulaLexVar or FormulaLexOp, with the cursor just past the token. The error functions count
 * each message in FormulaErrorCount and append it, in brackets, to FormulaErrorText, which
 * FormulaReset clears along with the cursor.
 */
#include "core/base/CFormat.h"
#include "core/formula/Formula.h"
#include "core/formula/FormulaInternal.h"

char FormulaSource[2048 + 1];
// The rest of the line from the latest token, at most 79 bytes, quoted after each parse error.
char FormulaLineText[80];
char FormulaErrorText[2048 + 1];
int FormulaErrorCount;
int FormulaErrorLength;

// Token values for the parser: the number (or pi), the variable index for x, and the operation for
// a FUNC or POW keyword.
double FormulaLexValue;
int FormulaLexVar;
int FormulaLexOp;
// Offset of the next unread source byte; FormulaReset sets it to 0 before a compile.
int FormulaCursor;

namespace {

constexpr double kPi = 3.141592653589793;

inline unsigned char At(int pos)
{
    return static_cast<unsigned char>(FormulaSource[pos]);
}
inline bool EndsText(unsigned char c)
{
    // 0xFF is treated like NUL, and either one ends the text.
    return c == 0 || c == 0xFF;
}
inline bool EndsLine(unsigned char c)
{
    return c == '\r' || c == '\n' || EndsText(c);
}
inline bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

struct Keyword
{
    const char *name;
    int length;
    int token;
    int op;
};

// Longest names first: the first match wins and no word boundary is looked for.
constexpr Keyword kKeywords[] = {
    {"LOG10", 5, TOK_FUNC, LOG10}, {"SINH", 4, TOK_FUNC, SINH}, {"COSH", 4, TOK_FUNC, COSH},
    {"TANH", 4, TOK_FUNC, TANH},   {"SQRT", 4, TOK_FUNC, SQRT}, {"ASIN", 4, TOK_FUNC, ASIN},
    {"ACOS", 4, TOK_FUNC, ACOS},   {"ATAN", 4, TOK_FUNC, ATAN}, {"SIN", 3, TOK_FUNC, SIN},
    {"COS", 3, TOK_FUNC, COS},     {"TAN", 3, TOK_FUNC, TAN},   {"EXP", 3, TOK_FUNC, EXP},
    {"LOG", 3, TOK_FUNC, LOG},     {"POW", 3, TOK_POWF, POW},   {"PI", 2, TOK_NUM, 0},
    {"**", 2, TOK_POWER, 0},
};

// Moves the cursor to the first byte of the next token; false at the end of the text.
bool SkipToToken()
{
    int pos = FormulaCursor;
    while (pos < kFormulaSourceMax) {
        unsigned char c = At(pos);
        if (EndsText(c))
            break;
        if (c == '/' && pos + 1 < kFormulaSourceMax && At(pos + 1) == '/') {
            pos += 2;
            while (pos < kFormulaSourceMax && !EndsLine(At(pos)))
                ++pos;
            // A NUL ends the text even here: what follows it is not part of the text.
            if (pos < kFormulaSourceMax && At(pos) != 0)
                ++pos;
            continue;
        }
        // Printable ASCII starts a token; spaces, tabs, line breaks and all other bytes outside
        // 0x21 .. 0x7E are skipped as blanks.
        if (c >= 0x21 && c <= 0x7E) {
            FormulaCursor = pos;
            return true;
        }
        ++pos;
    }
    return false; // the end leaves the cursor where it was
}

void TakeLineText(int pos)
{
    int n = 0;
    // Stopping at the line break keeps the message to the token's own line.
    while (n < 79 && pos + n < kFormulaSourceMax && !EndsLine(At(pos + n))) {
        FormulaLineText[n] = FormulaSource[pos + n];
        ++n;
    }
    FormulaLineText[n] = '\0';
}

// A number from the cursor: digits [. digits] or . digits, then [EeDd [+-] digits].
void ReadNumber()
{
    int pos = FormulaCursor;
    int end = pos;
    while (end < kFormulaSourceMax && IsDigit(At(end)))
        ++end;
    bool whole = end > pos;
    if (end < kFormulaSourceMax && At(end) == '.') {
        int frac = end + 1;
        while (frac < kFormulaSourceMax && IsDigit(At(frac)))
            ++frac;
        // The point joins the number when digits stand on either side of it, so both "5." and ".5"
        // are read.
        if (whole || frac > end + 1)
            end = frac;
    }
    int mantissaEnd = end;
    if (end < kFormulaSourceMax) {
        unsigned char e = At(end);
        if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
            int exp = end + 1;
            if (exp < kFormulaSourceMax && (At(exp) == '+' || At(exp) == '-'))
                ++exp;
            // An exponent letter with no digits is not part of the number: "2E" reads as 2 and
            // leaves E for the next token.
            if (exp < kFormulaSourceMax && IsDigit(At(exp))) {
                while (exp < kFormulaSourceMax && IsDigit(At(exp)))
                    ++exp;
                end = exp;
            }
        }
    }
    static char number[kFormulaSourceMax + 1];
    int n = end - pos;
    std::memcpy(number, FormulaSource + pos, static_cast<size_t>(n));
    // The exponent letter is rewritten, so 1.5D-3 reaches CStrtod as 1.5e-3, which is 0.0015.
    if (end > mantissaEnd)
        number[mantissaEnd - pos] = 'e';
    number[n] = '\0';
    FormulaLexValue = CStrtod(number);
    FormulaCursor = end;
}

} // namespace

int FormulaLex()
{
    // An out-of-range cursor is treated as the end, so SkipToToken finds nothing and TOK_END
    // follows.
    if (FormulaCursor < 0 || FormulaCursor > kFormulaSourceMax)
        FormulaCursor = kFormulaSourceMax;
    if (!SkipToToken())
        return TOK_END;
    int pos = FormulaCursor;
    // The line is recorded before the token is consumed, so an error on this token quotes the line
    // from the token onward.
    TakeLineText(pos);

    char window[6];
    int w = 0;
    // Up to five bytes are taken and upper-cased, so keywords match in any case: "Sin(" matches
    // SIN.
    while (w < 5 && pos + w < kFormulaSourceMax && !EndsText(At(pos + w))) {
        char c = FormulaSource[pos + w];
        window[w++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    window[w] = '\0';

    for (const Keyword &k : kKeywords) {
        // This is a prefix match, so "sinx" lexes as SIN followed by x.
        if (w >= k.length && std::memcmp(window, k.name, static_cast<size_t>(k.length)) == 0) {
            FormulaCursor = pos + k.length;
            // PI comes back as a number token carrying the value of pi.
            if (k.token == TOK_NUM)
                FormulaLexValue = kPi;
            FormulaLexOp = k.op;
            return k.token;
        }
    }

    unsigned char c = At(pos);
    int token = TOK_INVALID;
    switch (c) {
    case '+':
        token = TOK_PLUS;
        break;
    case '-':
        token = TOK_MINUS;
        break;
    case '*':
        token = TOK_STAR;
        break;
    case '/':
        token = TOK_SLASH;
        break;
    case '(':
        token = TOK_LPAREN;
        break;
    case ')':
        token = TOK_RPAREN;
        break;
    case ',':
        token = TOK_COMMA;
        break;
    case ';':
        token = TOK_SEMI;
        break;
    // x is the only variable name; its index 0 is the slot that FormulaBasis fills.
    case 'x':
    case 'X':
        token = TOK_X;
        FormulaLexVar = 0;
        break;
    default:
        break;
    }
    if (token != TOK_INVALID) {
        FormulaCursor = pos + 1;
        return token;
    }
    // A sign never starts a number, because '-' is a token of its own.
    if (IsDigit(c) || (c == '.' && pos + 1 < kFormulaSourceMax && IsDigit(At(pos + 1)))) {
        ReadNumber();
        return TOK_NUM;
    }
    // The cursor stays on the bad byte; the parser turns TOK_INVALID into the end of input, so
    // lexing stops here.
    FormulaInvalidWord();
    return TOK_INVALID;
}

void FormulaParseError(const char *message)
{
    ++FormulaErrorCount;
    FormulaAppend(FormulaErrorText, FormulaErrorLength, "[");
    FormulaAppend(FormulaErrorText, FormulaErrorLength, message);
    FormulaAppend(FormulaErrorText, FormulaErrorLength, "]");
    FormulaAppend(FormulaErrorText, FormulaErrorLength, FormulaLineText,
                  static_cast<int>(strnlen(FormulaLineText, sizeof FormulaLineText - 1)));
    FormulaAppend(FormulaErrorText, FormulaErrorLength, "\r\n");
}

void FormulaError(const char *message)
{
    ++FormulaErrorCount;
    FormulaAppend(FormulaErrorText, FormulaErrorLength, "[");
    FormulaAppend(FormulaErrorText, FormulaErrorLength, message);
    FormulaAppend(FormulaErrorText, FormulaErrorLength, "]\r\n");
}

void FormulaInvalidWord()
{
    FormulaError("WORD OR CHARACTER INVALID");
}
