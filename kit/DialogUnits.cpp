#include "kit/DialogUnits.h"

#include <QFontMetrics>

namespace kit {

namespace {

struct BaseUnits
{
    int x, y;
};

BaseUnits BaseUnitsOf(const QFont &font)
{
    const QFontMetrics fm(font);
    return {qMax(1, fm.averageCharWidth()), qMax(1, fm.height())};
}

} // namespace

QRect DialogUnitsToPixels(const QFont &font, int x, int y, int cx, int cy)
{
    const BaseUnits b = BaseUnitsOf(font);
    auto across = [&b](int v) { return (v * b.x + 2) / 4; };
    auto down = [&b](int v) { return (v * b.y + 4) / 8; };
    return QRect(across(x), down(y), across(cx), down(cy));
}

QSize DialogUnitsToPixels(const QFont &font, int cx, int cy)
{
    return DialogUnitsToPixels(font, 0, 0, cx, cy).size();
}

} // namespace kit
