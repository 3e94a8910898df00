/*
 * Keeps the one printer that all print commands share, runs the set-up dialog on it, and lays a
 * picture out on a page. PrintImageRect works out the picture's place from the page's right and
 * bottom alone; PrintPicture then either folds a larger picture into a white RGB32 image by an AND
 * stretch or scales it straight onto the page.
 */
#include "view/ViewPrinting.h"

#include "kit/DialogHook.h"
#include "platform/ImageConvert.h"
#include "platform/QtGeometry.h"
#include "platform/Stretch.h"

#include <QDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace ViewPrinting {

QPrinter &SharedPrinter()
{
    // Never destroyed: a printer must not outlive the application object's destruction order.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void DoPrintSetup(QWidget *parent)
{
    // The page set-up dialog serves system printers only; without one (printing to a file)
    // the print dialog is the set-up.
    QPrinter &printer = SharedPrinter();
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog dlg(&printer, parent);
        kit::ExecDialog(dlg);
    } else {
        QPrintDialog dlg(&printer, parent);
        kit::ExecDialog(dlg);
    }
}

Rect PrintImageRect(const Rect &page, int width, int height)
{
    const int R = page.right, B = page.bottom;
    // The margin g is a sixteenth of the smaller side: a 4800 x 6600 page gives g = 300 and a 4200
    // x 6000 box.
    const int g = std::min(R / 16, B / 16);
    const int w = R - 2 * g, h = B - 2 * g;
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return Rect();
    const double r = static_cast<double>(height) / width;
    int dw, dh;
    // A picture taller than the box fills the box's height. A 1000 x 2000 picture has r = 2, and
    // 6000/4200 < 2, so dh = 6000 and dw = 3000.
    if (static_cast<double>(h) / w < r) {
        dh = h;
        dw = static_cast<int>(h / r);
    } else {
        dw = w;
        dh = static_cast<int>(r * w);
    }
    return Rect(g, g, g + dw, g + dh);
}

void PrintPicture(QPainter *pDC, const CDibImage &img, const Rect &page)
{
    const int W = img.GetWidth(), H = img.GetHeight();
    const Rect rc = PrintImageRect(page, W, H);
    if (rc.IsRectEmpty())
        return;
    const int dw = rc.Width(), dh = rc.Height();
    // When either side shrinks, the picture goes through the AND fold; otherwise drawImage scales
    // it up to rc.
    if (dw < W || dh < H) {
        QImage part(dw, dh, QImage::Format_RGB32);
        part.fill(Qt::white);
        StretchDib(img, Rect(0, 0, W, H), part, Rect(0, 0, dw, dh), StretchMode::AndScans);
        pDC->drawImage(QPoint(rc.left, rc.top), part);
    } else {
        pDC->drawImage(ToQRect(rc), ToQImage(img));
    }
}

} // namespace ViewPrinting
