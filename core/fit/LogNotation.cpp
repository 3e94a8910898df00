#include "core/fit/LogNotation.h"

#include "core/base/CFormat.h"

#include <cmath>

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

namespace {

std::string Notation(std::string text, bool bXLog, bool bYLog, const std::string &variable)
{
    if (bXLog) {
        // "exp" holds an x of its own; it is parked under a name without one.
        text = ReplaceAll(text, "exp", "@@@");
        text = ReplaceAll(text, "x", variable);
        text = ReplaceAll(text, "@@@", "exp");
    }
    if (bYLog)
        text = ReplaceAll(text, "y", "log10(y)");
    return text;
}

} // namespace

std::string ApplyLogNotation(const std::string &text, bool bXLog, bool bYLog)
{
    return Notation(text, bXLog, bYLog, "log10(x)");
}

std::string ApplyShiftedLogNotation(const std::string &text, bool bXLog, bool bYLog, double dXShift)
{
    if (!bXLog || dXShift == 0.0 || !std::isfinite(dXShift))
        return ApplyLogNotation(text, bXLog, bYLog);
    // Fifteen digits: a shift of log10(10 / 0.001) reads "4", not the last bit of its rounding.
    const std::string shift = CFormat("%.15G", std::fabs(dXShift));
    return Notation(text, bXLog, bYLog, "(log10(x)" + std::string(dXShift < 0 ? "-" : "+") + shift + ")");
}
