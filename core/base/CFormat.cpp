/*
 * Formats printf-style text and reads decimal numbers the same way whatever the process locale.
 * CFormatV, which CFormat and CFormatTo call, switches the thread to the C locale for the whole
 * call and walks the format. It turns '*' widths into digits and hands each conversion to snprintf
 * alone with its one argument, then widens e/E/g/G exponents to three digits. CFormatExpE builds
 * that exponent form from a logarithm when the value does not fit a normal double. CStrtod, CAtof
 * and CAtoi scan a fixed number syntax by hand and convert with from_chars or digit arithmetic.
 */
#include "core/base/CFormat.h"

#include "core/base/SatInt.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

// printf writes the decimal point of the process locale; this thread uses the C locale
// while it formats, so a user's decimal comma never reaches a text.
class CNumericScope
{
  public:
    // The C locale is made once per process and kept; uselocale switches only the calling thread
    // and returns its previous locale, which the destructor restores. If newlocale failed, nothing
    // is switched and nothing is restored.
    CNumericScope()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        m_old = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~CNumericScope()
    {
        if (m_old)
            uselocale(m_old);
    }
    // Not copyable, so the previous locale is restored exactly once.
    CNumericScope(const CNumericScope &) = delete;
    CNumericScope &operator=(const CNumericScope &) = delete;

  private:
    locale_t m_old;
};

// Widen a formatted e/E/g/G number's exponent to three digits ("E+05" -> "E+005").
void WidenExponent(std::string &piece)
{
    // Only the first 'e' or 'E' followed by a sign is treated, and then the function returns;
    // exponents of three or more digits are left as they are.
    for (size_t i = 0; i < piece.size(); ++i) {
        char c = piece[i];
        if ((c == 'e' || c == 'E') && i + 1 < piece.size() && (piece[i + 1] == '+' || piece[i + 1] == '-')) {
            size_t d = i + 2, n = 0;
            while (d + n < piece.size() && std::isdigit(static_cast<unsigned char>(piece[d + n])))
                ++n;
            if (n > 0 && n < 3) {
                piece.insert(d, 3 - n, '0');
                // A padded field keeps its width: drop the blanks the wider exponent took.
                size_t extra = 3 - n, lead = 0, trail = 0;
                while (lead < piece.size() && piece[lead] == ' ' && lead < extra)
                    ++lead;
                piece.erase(0, lead);
                extra -= lead;
                while (trail < extra && trail < piece.size() && piece[piece.size() - 1 - trail] == ' ')
                    ++trail;
                piece.erase(piece.size() - trail);
            }
            return;
        }
    }
}

} // namespace

std::string CFormatV(const char *fmt, va_list args)
{
    const CNumericScope cLocale;
    std::string out;
    va_list ap;
    // Arguments are consumed from a copy, so the caller's va_list is left as it was given.
    va_copy(ap, args);
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // One conversion: %[flags][width][.precision][length]conv
        const char *start = p++;
        int starArgs[2];
        int stars = 0;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        // A '*' takes the next int argument in format order, as printf would; at most two stars,
        // width and precision, are read per conversion.
        auto readNum = [&]() {
            if (*p == '*') {
                starArgs[stars++] = va_arg(ap, int);
                ++p;
            } else {
                while (std::isdigit(static_cast<unsigned char>(*p)))
                    ++p;
            }
        };
        readNum();
        if (*p == '.') {
            ++p;
            readNum();
        }
        const char *lenStart = p;
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;
        std::string lengthMods(lenStart, p);
        char conv = *p;
        // A format that ends inside a conversion drops that unfinished conversion and stops there.
        if (!conv)
            break;
        ++p;
        std::string conversion(start, p);
        // Resolve '*' into digits so that each piece formats with one argument.
        if (stars) {
            std::string resolved;
            int s = 0;
            for (char c : conversion) {
                if (c == '*')
                    resolved += std::to_string(starArgs[s++]);
                else
                    resolved += c;
            }
            conversion = resolved;
        }
        std::string piece;
        char buf[64];
        switch (conv) {
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            if (lengthMods == "L") {
                long double v = va_arg(ap, long double);
                // The first call, with a null buffer, measures the text so the vector can hold it
                // whole, for instance "%f" of 1e300.
                std::vector<char> b(std::snprintf(nullptr, 0, conversion.c_str(), v) + 1);
                std::snprintf(b.data(), b.size(), conversion.c_str(), v);
                piece = b.data();
            } else {
                double v = va_arg(ap, double);
                std::vector<char> b(std::snprintf(nullptr, 0, conversion.c_str(), v) + 1);
                std::snprintf(b.data(), b.size(), conversion.c_str(), v);
                piece = b.data();
            }
            if (conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G')
                WidenExponent(piece);
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'c': {
            // The length modifier picks the type read from the list; h, hh and no modifier read
            // int, because varargs promote short and char to int, and 'c' goes through here too.
            if (lengthMods == "ll" || lengthMods == "q" || lengthMods == "j") {
                long long v = va_arg(ap, long long);
                std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            } else if (lengthMods == "l") {
                long v = va_arg(ap, long);
                std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            } else if (lengthMods == "z" || lengthMods == "t") {
                size_t v = va_arg(ap, size_t);
                std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            } else {
                int v = va_arg(ap, int);
                std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            }
            piece = buf;
            break;
        }
        // A null pointer prints as "(null)" instead of reaching snprintf.
        case 's': {
            const char *v = va_arg(ap, const char *);
            if (!v)
                v = "(null)";
            std::vector<char> b(std::snprintf(nullptr, 0, conversion.c_str(), v) + 1);
            std::snprintf(b.data(), b.size(), conversion.c_str(), v);
            piece = b.data();
            break;
        }
        case 'p': {
            void *v = va_arg(ap, void *);
            std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            piece = buf;
            break;
        }
        default:
            // An unknown conversion, 'n' included, takes no argument, so the ones after it still
            // line up with their arguments.
            piece = conversion; // unknown conversion: shown as written
            break;
        }
        out += piece;
    }
    va_end(ap);
    return out;
}

std::string CFormat(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = CFormatV(fmt, ap);
    va_end(ap);
    return s;
}

int CFormatTo(char *out, size_t size, const char *fmt, ...)
{
    // Nothing is written when there is no room at all; with size 8 and a 10-byte result, 7 bytes
    // are copied and 7 is returned.
    if (!out || size == 0)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    std::string s = CFormatV(fmt, ap);
    va_end(ap);
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

std::string CFormatExpE(int sign, double lnMagnitude)
{
    const double direct = std::exp(lnMagnitude);
    // In the normal range, or for an infinite or NaN logarithm, exp gives the value itself; only
    // on underflow below normal or on overflow does the text come from the logarithm.
    if (std::isnormal(direct) || !std::isfinite(lnMagnitude))
        return CFormat("%E", sign * direct);
    // value = 10^(k + f) with 0 <= f < 1; long double keeps the mantissa's digits where it has
    // the room.
    const long double log10Value = lnMagnitude * 0.434294481903251827651128918916605082L;
    long double k = std::floor(log10Value);
    std::string mantissa = CFormat("%.6Lf", std::pow(10.0L, log10Value - k));
    // A fraction just below 1 can round the mantissa to "10.000000"; it then becomes 1 with k one
    // higher.
    if (mantissa[0] == '1' && mantissa[1] == '0') { // 9.9999996 rounded up
        mantissa = "1.000000";
        k += 1;
    }
    const long long e = static_cast<long long>(k);
    // %03lld pads the exponent to three digits, as in the other texts; the minus sign comes only
    // from a negative sign argument.
    return CFormat("%s%sE%c%03lld", sign < 0 ? "-" : "", mantissa.c_str(), e < 0 ? '-' : '+', e < 0 ? -e : e);
}

double CStrtod(const char *text, const char **end)
{
    // Set first, so every return that reads nothing leaves *end at text.
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    const char *num = p;
    if (*p == '+' || *p == '-')
        ++p;
    const char *digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    size_t intDigits = static_cast<size_t>(p - digits);
    size_t fracDigits = 0;
    if (*p == '.') {
        const char *f = ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        fracDigits = static_cast<size_t>(p - f);
    }
    // A sign or point without digits, such as "-" or ".", reads nothing and returns 0.
    if (intDigits + fracDigits == 0)
        return 0.0;
    // The exponent counts only if a digit follows its optional sign: "2e+x" reads "2" and leaves
    // *end at the 'e'.
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (std::isdigit(static_cast<unsigned char>(*e))) {
            while (std::isdigit(static_cast<unsigned char>(*e)))
                ++e;
            p = e;
        }
    }
    // from_chars takes no leading '+' and is independent of the locale.
    const char *first = (*num == '+') ? num + 1 : num;
    double value = 0.0;
    auto res = std::from_chars(first, p, value, std::chars_format::general);
    // from_chars leaves value untouched when out of range, so it is set here: "1e400" gives
    // HUGE_VAL and "-1e-400" gives -0.0, while text with no exponent counts as big.
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives HUGE_VAL as strtod does; underflow gives 0.
        bool neg = *num == '-';
        bool big = false;
        // Decide by the exponent sign and magnitude of the text.
        const char *e = first;
        while (e < p && *e != 'e' && *e != 'E')
            ++e;
        big = !(e < p && e[1] == '-');
        value = big ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
    }
    if (end)
        *end = p;
    return value;
}

double CAtof(const char *text)
{
    return CStrtod(text, nullptr);
}

int CAtoi(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    long long v = 0;
    // The cap at INT_MAX + 1 keeps long digit runs from overflowing long long and lets the
    // negative text of INT_MIN reach it exactly; a positive value at the cap reaches SatInt one
    // past INT_MAX.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg)
        v = -v;
    return SatInt(v);
}
