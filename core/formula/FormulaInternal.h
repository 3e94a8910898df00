// Shared by the formula module's sources only.
#pragma once

#include <cstring>

extern int FormulaErrorLength;
extern int FormulaListingLength;
extern int FormulaRunLength;

// Appends n bytes to a 2048-character text while it holds fewer than 2048 characters;
// a piece that does not fit is cut at the limit.
inline void FormulaAppend(char *text, int &length, const char *piece, int n)
{
    if (length < 0 || length >= 2048 || n <= 0)
        return;
    if (n > 2048 - length)
        n = 2048 - length;
    std::memcpy(text + length, piece, static_cast<size_t>(n));
    length += n;
    text[length] = '\0';
}

inline void FormulaAppend(char *text, int &length, const char *piece)
{
    FormulaAppend(text, length, piece, static_cast<int>(std::strlen(piece)));
}
