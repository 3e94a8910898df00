// Printing of the pictures: the printer settings that the print commands and "Print Setup"
// share, the funnel every print dialog goes through, and the page layout of a picture.
#pragma once

#include "core/base/Geometry.h"
#include "core/pictures/DibImage.h"

#include <functional>

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace ViewPrinting {

// Lives to the end of the process.
QPrinter &SharedPrinter();

// "Print Setup": the page set-up dialog on the shared printer.
void DoPrintSetup(QWidget *parent);

// Where a W x H picture goes on a page: a margin of a sixteenth of the smaller side, the
// ratio kept; empty when nothing fits.
Rect PrintImageRect(const Rect &page, int width, int height);

// The whole picture alone on the page. A reduction ANDs the folded pixels as on the screen,
// so thin dark lines survive.
void PrintPicture(QPainter *pDC, const CDibImage &img, const Rect &page);

} // namespace ViewPrinting
