// Numbers in the C form of the Windows C run time, whatever the process locale:
// "%e", "%E", "%g" and "%G" always carry at least three exponent digits
// ("1.500000E+000", "1E-005"), and the readers accept only sign, digits, point and exponent.
#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a std::string.
std::string CFormat(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string CFormatV(const char *fmt, va_list args);

// Bounded form for the fixed-size texts: writes at most size-1 bytes and a terminator,
// returns the number of bytes written (not counting the terminator).
int CFormatTo(char *out, size_t size, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// "%E" of sign * e^lnMagnitude (sign +1 or -1), also where that number lies beyond the range of
// double ("1.402886E-400"): the decimal exponent then comes from the logarithm. Within the
// range of normal doubles the text is CFormat's "%E" of the double.
std::string CFormatExpE(int sign, double lnMagnitude);

// strtod restricted to [blanks] [sign] digits [. digits] [(e|E) [sign] digits];
// no "inf", "nan" or hexadecimal. *end (if given) points after the number read, or at text
// when nothing was read (then the result is 0).
double CStrtod(const char *text, const char **end = nullptr);
// atof: CStrtod without the end pointer.
double CAtof(const char *text);
// atoi: [blanks] [sign] digits; stops at the first other byte; saturates at the int range.
int CAtoi(const char *text);
