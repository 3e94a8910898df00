// How a basis caption or a formula reads on logarithmic axes: the fit works on decimal
// logarithms there, so the texts name log10(x) and log10(y).
#pragma once

#include <string>

// Replaces every occurrence of from by to, left to right, without scanning inserted text
// again (case-sensitive).
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to);

// bXLog: every "x" becomes "log10(x)" ("exp" is kept); then bYLog: every "y" becomes
// "log10(y)".
std::string ApplyLogNotation(const std::string &text, bool bXLog, bool bYLog);

// As ApplyLogNotation, but on a logarithmic x axis whose fit variable was shifted by
// dXShift the variable reads "(log10(x)+L)" ("(log10(x)-L)" for a negative shift), so that
// the text describes the model the coefficients belong to; L is written "%.15G". A shift of 0
// gives plain log10(x).
std::string ApplyShiftedLogNotation(const std::string &text, bool bXLog, bool bYLog, double dXShift);
