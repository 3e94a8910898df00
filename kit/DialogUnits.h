// Dialog units of a dialog template in pixels: a quarter of the font's average character
// width across, an eighth of its height down, rounded to the nearest pixel.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace kit {

QRect DialogUnitsToPixels(const QFont &font, int x, int y, int cx, int cy);
QSize DialogUnitsToPixels(const QFont &font, int cx, int cy);

} // namespace kit
