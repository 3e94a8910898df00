// Toolbar pictures, drawn pixel by pixel on the toolbar grey so that they stay sharp at 16 x 15.
#include "res/Resources.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace res {

namespace {

// Background every picture starts from; after drawing, each pixel of exactly this colour becomes
// transparent, so drawing with it, as Page does for its folded corner, cuts a hole in the picture.
const QColor kTransparentGrey(192, 192, 192);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kDark(64, 64, 64);
const QColor kMid(128, 128, 128);
const QColor kRed(220, 0, 0);
const QColor kBlue(0, 64, 200);
const QColor kNavy(0, 0, 128);
const QColor kYellow(255, 220, 64);
const QColor kOchre(176, 128, 0);
const QColor kGreen(0, 150, 0);
const QColor kSky(150, 200, 255);

// 3 x 5 pixel glyphs, rows top to bottom, bit 2 = left column.
int Glyph(QChar c, int row)
{
    // Each glyph is five row masks of three bits, the value 4 being the left column and 1 the
    // right. The table is built once; characters not in it, a space among them, map to 0 and so
    // draw nothing.
    static const QHash<QChar, std::array<int, 5>> font = {
        {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
        {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'8', {7, 5, 7, 5, 7}},
        {'C', {7, 4, 4, 4, 7}}, {'S', {7, 4, 7, 1, 7}}, {'V', {5, 5, 5, 5, 2}}, {'%', {5, 1, 2, 4, 5}},
        {'i', {2, 0, 2, 2, 2}}, {'?', {7, 1, 3, 0, 2}},
    };
    // row must lie in 0 to 4, the five rows of a glyph.
    auto it = font.find(c);
    return it == font.end() ? 0 : it.value()[row];
}

// Writes glyph pixels straight into the image rather than through a painter, so any painter on img
// must be ended first. Each character advances 4 pixels, 3 columns plus a one-pixel gap, and
// pixels outside the image are dropped, so text may run off an edge. Example: "CSV" at x=2 covers
// columns 2 to 12.
void Text(QImage &img, int x, int y, const QString &text, const QColor &c)
{
    for (QChar ch : text) {
        for (int r = 0; r < 5; ++r) {
            int bits = Glyph(ch, r);
            // k=0 tests mask 4, the left column; k=2 tests mask 1, the right column.
            for (int k = 0; k < 3; ++k)
                if (bits & (4 >> k)) {
                    int px = x + k, py = y + r;
                    if (px >= 0 && py >= 0 && px < img.width() && py < img.height())
                        img.setPixelColor(px, py, c);
                }
        }
        x += 4;
    }
}

// drawRect with a one-pixel pen covers one pixel more than its width and height, so passing w-1
// and h-1 makes the outlined page exactly w by h. Example: Page(p, 2, 0, 11, 15) spans columns 2
// to 12 and rows 0 to 14.
void Page(QPainter &p, int x, int y, int w, int h)
{
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(x, y, w - 1, h - 1);
    // folded corner
    p.setPen(kBlack);
    // The 3 x 3 top-right patch is painted toolbar grey, which the final pass in Draw turns
    // transparent, and the three lines draw the fold's edges and its diagonal.
    p.fillRect(x + w - 3, y, 3, 3, kTransparentGrey);
    p.drawLine(x + w - 4, y, x + w - 4, y + 3);
    p.drawLine(x + w - 4, y + 3, x + w - 1, y + 3);
    p.drawLine(x + w - 4, y, x + w - 1, y + 3);
}

// n grey rules of width w, step pixels apart; the default of 2 leaves one blank row between rules.
void Lines(QPainter &p, int x, int y, int w, int n, int step = 2)
{
    p.setPen(kMid);
    for (int i = 0; i < n; ++i)
        p.drawLine(x, y + i * step, x + w - 1, y + i * step);
}

// Drawn at a fixed place: the folder back, its tab along rows 2 and 3, then a lighter flap polygon
// over the lower part that reaches column 15.
void Folder(QPainter &p)
{
    p.setPen(kOchre);
    p.setBrush(kYellow);
    p.drawRect(0, 4, 12, 9);
    p.fillRect(1, 3, 5, 1, kYellow);
    p.drawLine(1, 2, 5, 2);
    // open flap
    QPolygon flap;
    flap << QPoint(3, 7) << QPoint(15, 7) << QPoint(12, 13) << QPoint(0, 13);
    p.setBrush(QColor(255, 240, 150));
    p.drawPolygon(flap);
}

// A 13 x 13 navy square at (x, y), the one-pixel pen adding one to the 12, with a white label near
// the top and a grey shutter holding a navy slot at the bottom.
void Floppy(QPainter &p, int x, int y)
{
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawRect(x, y, 12, 12);
    p.fillRect(x + 3, y + 1, 7, 5, kWhite); // label
    p.fillRect(x + 4, y + 8, 5, 4, kMid);   // shutter
    p.fillRect(x + 7, y + 9, 1, 2, kNavy);
}

// Lens of diameter d at (x, y) and a 2-pixel ochre handle running diagonally 3 pixels out from
// (x+d, y+d).
void Magnifier(QPainter &p, int x, int y, int d)
{
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kSky);
    p.drawEllipse(x, y, d, d);
    p.setPen(QPen(kOchre, 2));
    p.drawLine(x + d, y + d, x + d + 3, y + d + 3);
}

// colour false gives the grey version used for the processed image: light grey sky, white sun,
// dark and black hills instead of sky blue, yellow and greens. The sun and hills are drawn with no
// pen, so only their fills show.
void Landscape(QPainter &p, int x, int y, bool colour)
{
    p.setPen(kBlack);
    p.setBrush(colour ? kSky : QColor(230, 230, 230));
    p.drawRect(x, y, 13, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(colour ? kYellow : kWhite);
    p.drawEllipse(x + 8, y + 2, 3, 3);
    p.setBrush(colour ? kGreen : kDark);
    QPolygon hill;
    hill << QPoint(x + 1, y + 11) << QPoint(x + 5, y + 4) << QPoint(x + 9, y + 11);
    p.drawPolygon(hill);
    p.setBrush(colour ? QColor(0, 110, 0) : kBlack);
    QPolygon hill2;
    hill2 << QPoint(x + 6, y + 11) << QPoint(x + 9, y + 7) << QPoint(x + 13, y + 11);
    p.drawPolygon(hill2);
}

// Draws a rising parabola across w columns: t runs 0 to 1 and the height above the bottom row is
// (h-1)*t*t rounded; w must be at least 2, since t divides by w-1. Example: Curve(p, 2, 1, 13, 12)
// starts at (2, 12) and ends at (14, 1); at i=6, t=0.5, 11*0.25+0.5 truncates to 3, so y=9.
// Consecutive points are joined by lines so the curve has no gaps.
void Curve(QPainter &p, int x0, int y0, int w, int h, const QColor &c)
{
    p.setPen(c);
    QPoint last;
    for (int i = 0; i < w; ++i) {
        double t = double(i) / (w - 1);
        QPoint pt(x0 + i, y0 + h - 1 - int((h - 1) * t * t + 0.5));
        if (i)
            p.drawLine(last, pt);
        last = pt;
    }
}

// Left and bottom edges of a w by h box, meeting at (x, y+h-1).
void Axes(QPainter &p, int x, int y, int w, int h)
{
    p.setPen(kBlack);
    p.drawLine(x, y, x, y + h - 1);
    p.drawLine(x, y + h - 1, x + w - 1, y + h - 1);
}

// Each point is the top-left corner of a 2 x 2 block.
void Dots(QPainter &p, const std::initializer_list<QPoint> &pts, const QColor &c)
{
    for (const QPoint &pt : pts)
        p.fillRect(pt.x(), pt.y(), 2, 2, c);
}

// An X of two 5-pixel diagonals centred on (cx, cy).
void Cross(QPainter &p, int cx, int cy, const QColor &c)
{
    p.setPen(c);
    p.drawLine(cx - 2, cy - 2, cx + 2, cy + 2);
    p.drawLine(cx - 2, cy + 2, cx + 2, cy - 2);
}

// Ends the painter before the digits because Text sets pixels directly on img; Draw later checks
// isActive so the painter is not ended twice. The digits are centred: 4 pixels per digit minus the
// last gap, so "100" is 11 wide and starts at x=2, and "1600" is 15 wide and starts at x=0. They
// sit on rows 10 to 14, below the lens.
void DrawZoom(QImage &img, QPainter &p, const QString &digits)
{
    Magnifier(p, 4, 0, 6);
    p.end();
    int width = digits.size() * 4 - 1;
    Text(img, (16 - width) / 2, 10, digits, kNavy);
}

QImage Draw(int id)
{
    // Format_ARGB32 so that the final pass can give pixels zero alpha.
    QImage img(kButtonWidth, kButtonHeight, QImage::Format_ARGB32);
    img.fill(kTransparentGrey);
    QPainter p(&img);
    // Antialiasing off keeps edges on whole pixels and leaves the background exactly
    // kTransparentGrey wherever nothing was drawn; blended edge pixels would not match that colour
    // and would stay opaque.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (id) {
    case ID_FILE_NEW:
        Page(p, 2, 0, 11, 15);
        p.fillRect(9, 8, 5, 1, kGreen); // plus: something new
        p.fillRect(11, 6, 1, 5, kGreen);
        break;
    case ID_FILE_OPEN:
        Folder(p);
        break;
    case ID_FILE_SAVE:
        Floppy(p, 1, 1);
        break;
    case ID_FILE_SAVE_AS:
        // Save As reuses the floppy moved to the top-left corner, with a red stroke in the free
        // bottom-right.
        Floppy(p, 0, 0);
        p.setPen(kRed);
        p.drawLine(11, 14, 15, 10);
        break;
    case ID_EDIT_CUT:
        p.setPen(kBlack);
        p.drawLine(5, 0, 9, 8);
        p.drawLine(10, 0, 6, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(kNavy);
        p.drawEllipse(2, 8, 4, 5);
        p.drawEllipse(9, 8, 4, 5);
        break;
    case ID_EDIT_COPY:
        Page(p, 0, 0, 9, 11);
        Lines(p, 2, 5, 5, 3);
        Page(p, 6, 4, 9, 11);
        Lines(p, 8, 9, 5, 3);
        break;
    case ID_EDIT_PASTE:
        p.setPen(kBlack);
        p.setBrush(kOchre);
        p.drawRect(0, 2, 10, 12);
        p.fillRect(3, 1, 5, 3, kMid);
        Page(p, 6, 5, 9, 10);
        Lines(p, 8, 9, 5, 3);
        break;
    case ID_EDIT_UNDO:
        p.setPen(QPen(kNavy, 2));
        // Arc angles are in sixteenths of a degree: the arc starts at 90 degrees and sweeps 200
        // degrees clockwise, the negative sign giving the direction.
        p.drawArc(3, 3, 10, 9, 90 * 16, -200 * 16);
        p.drawLine(2, 6, 6, 3);
        break;
    case ID_FILE_PRINT:
    // Print and Print Preview share the printer picture; preview adds a small lens on top of it.
    case ID_FILE_PRINT_PREVIEW:
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawRect(4, 0, 8, 6); // sheet
        p.setBrush(kMid);
        p.drawRect(0, 5, 15, 6); // body
        p.setBrush(kWhite);
        p.drawRect(3, 9, 9, 5);          // paper out
        p.fillRect(12, 7, 2, 1, kGreen); // lamp
        if (id == ID_FILE_PRINT_PREVIEW)
            Magnifier(p, 6, 6, 5);
        break;
    case ID_APP_ABOUT: {
        // a speech balloon with a question mark
        p.setPen(kNavy);
        p.setBrush(QColor(255, 255, 210));
        p.drawRoundedRect(0, 0, 15, 11, 4, 4);
        QPolygon tail;
        tail << QPoint(3, 11) << QPoint(2, 14) << QPoint(7, 11);
        p.drawPolygon(tail);
        p.fillRect(4, 11, 3, 1, QColor(255, 255, 210));
        // The painter ends before the loop below writes the mark's pixels directly into img.
        p.end();
        static const char *const mark[] = {".###.", "#...#", "....#", "..##.", "..#..", ".....", "..#.."};
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 5; ++k)
                if (mark[r][k] == '#')
                    img.setPixelColor(5 + k, 2 + r, kBlue);
        break;
    }
    case ID_ZOOM_25:
        DrawZoom(img, p, "25");
        break;
    case ID_ZOOM_50:
        DrawZoom(img, p, "50");
        break;
    case ID_ZOOM_100:
        DrawZoom(img, p, "100");
        break;
    case ID_ZOOM_200:
        DrawZoom(img, p, "200");
        break;
    case ID_ZOOM_400:
        DrawZoom(img, p, "400");
        break;
    case ID_ZOOM_800:
        DrawZoom(img, p, "800");
        break;
    case ID_ZOOM_1600:
        DrawZoom(img, p, "1600");
        break;
    case ID_ZOOM_3200:
        DrawZoom(img, p, "3200");
        break;
    case ID_ZOOM_FILL:
        p.setPen(kBlack);
        p.setBrush(kSky);
        p.drawRect(4, 4, 7, 6);
        p.setPen(kNavy);
        // arrows to the four corners
        p.drawLine(0, 0, 3, 3);
        p.drawLine(0, 0, 2, 0);
        p.drawLine(0, 0, 0, 2);
        p.drawLine(15, 0, 12, 3);
        p.drawLine(15, 0, 13, 0);
        p.drawLine(15, 0, 15, 2);
        p.drawLine(0, 14, 3, 11);
        p.drawLine(0, 14, 2, 14);
        p.drawLine(0, 14, 0, 12);
        p.drawLine(15, 14, 12, 11);
        p.drawLine(15, 14, 13, 14);
        p.drawLine(15, 14, 15, 12);
        break;
    case ID_ZOOM_UP:
    case ID_ZOOM_DOWN:
        Magnifier(p, 1, 1, 9);
        p.setPen(kBlack);
        p.drawLine(3, 5, 8, 5);
        if (id == ID_ZOOM_UP)
            p.drawLine(5, 3, 5, 8), p.drawLine(6, 3, 6, 8), p.drawLine(3, 6, 8, 6);
        else
            p.drawLine(3, 6, 8, 6);
        break;
    case ID_GRID:
        p.setPen(kNavy);
        // Four lines each way, at 1, 5, 9 and 13, make a 3 x 3 grid of cells.
        for (int i = 0; i < 4; ++i) {
            p.drawLine(1 + i * 4, 1, 1 + i * 4, 13);
            p.drawLine(1, 1 + i * 4, 13, 1 + i * 4);
        }
        break;
    case ID_SHOW_SOURCE_IMAGE:
        Landscape(p, 1, 1, true);
        break;
    case ID_SHOW_PROCESSING_IMAGE:
        Landscape(p, 0, 0, false);
        // set square: the picture has been straightened
        p.setPen(kRed);
        p.drawLine(9, 8, 9, 14);
        p.drawLine(9, 14, 15, 14);
        p.drawLine(9, 8, 15, 14);
        break;
    case ID_SHOW_GRAPH:
        p.fillRect(1, 0, 14, 14, kWhite);
        Axes(p, 1, 0, 14, 14);
        Curve(p, 2, 1, 13, 12, kRed);
        break;
    case ID_TRANSFORM: {
        p.setPen(kMid);
        QPolygon skew;
        skew << QPoint(2, 1) << QPoint(9, 0) << QPoint(7, 13) << QPoint(0, 12);
        p.drawPolygon(skew);
        p.setPen(kBlack);
        p.setBrush(kSky);
        p.drawRect(8, 3, 7, 11);
        p.setPen(kRed);
        p.drawLine(3, 6, 10, 6);
        p.drawLine(8, 4, 10, 6);
        p.drawLine(8, 8, 10, 6);
        break;
    }
    case ID_CONVERT_BW:
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawRect(1, 1, 13, 12);
        p.fillRect(2, 2, 6, 11, QColor(255, 128, 0));
        p.fillRect(3, 3, 4, 4, kBlue);
        p.fillRect(8, 2, 6, 11, kWhite);
        p.fillRect(9, 3, 4, 4, kBlack);
        p.fillRect(9, 9, 4, 3, kBlack);
        p.fillRect(3, 9, 4, 3, kGreen);
        break;
    case ID_ARRANGE_POINT:
        p.setPen(kMid);
        p.drawLine(7, 0, 7, 14);
        p.drawLine(0, 7, 14, 7);
        p.fillRect(6, 6, 3, 3, kRed);
        p.fillRect(11, 1, 3, 1, kGreen);
        p.fillRect(12, 0, 1, 3, kGreen);
        break;
    case ID_DELETE_POINT:
        p.setPen(kMid);
        p.drawLine(7, 0, 7, 14);
        p.drawLine(0, 7, 14, 7);
        p.fillRect(6, 6, 3, 3, kRed);
        Cross(p, 12, 2, kBlack);
        break;
    case ID_SAVE_POINTS_DATA:
        Floppy(p, 0, 2);
        Dots(p, {QPoint(10, 0), QPoint(13, 2), QPoint(11, 5)}, kRed);
        break;
    case ID_OPEN_POINTS_DATA:
        Folder(p);
        Dots(p, {QPoint(6, 8), QPoint(9, 10), QPoint(12, 8)}, kRed);
        break;
    case ID_EXPORT_GRAPH_DATA:
        Page(p, 0, 0, 15, 15);
        // Ended before Text writes the letters directly into img.
        p.end();
        Text(img, 2, 5, "CSV", kGreen);
        break;
    case ID_SAVE_GRAPH_IMAGE:
        Floppy(p, 0, 2);
        p.fillRect(9, 0, 7, 7, kWhite);
        p.setPen(kBlack);
        p.drawRect(9, 0, 6, 6);
        Curve(p, 10, 1, 5, 5, kRed);
        break;
    case ID_PIXEL_INFO:
        p.setPen(kMid);
        // Rules at 0, 3, 6, 9 and 12 in both directions; the red block at (4, 4) marks one cell.
        for (int i = 0; i < 5; ++i) {
            p.drawLine(0, i * 3, 12, i * 3);
            p.drawLine(i * 3, 0, i * 3, 12);
        }
        p.fillRect(4, 4, 2, 2, kRed);
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawEllipse(8, 7, 7, 7);
        p.end();
        Text(img, 11, 8, "i", kBlue);
        break;
    default:
        // Unknown ids return a null image before the transparency pass; the painter is ended by
        // its destructor.
        return QImage();
    }
    // Some cases already ended the painter to set pixels directly, so it is ended here only if
    // still active; the pixel reads that follow need all painting finished.
    if (p.isActive())
        p.end();
    // the toolbar grey is the transparent colour
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == kTransparentGrey)
                img.setPixelColor(x, y, Qt::transparent);
    return img;
}

} // namespace

// Draws each id at most once: the static cache keeps every result, null images for unknown ids
// included, so later calls return the stored image without redrawing.
QImage ToolbarImage(int id)
{
    static QHash<int, QImage> cache;
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.insert(id, Draw(id));
    return it.value();
}

// A null image gives a null QIcon, so a caller can test isNull to learn that a command has no
// picture.
QIcon ToolbarIcon(int id)
{
    QImage img = ToolbarImage(id);
    if (img.isNull())
        return QIcon();
    QIcon icon(QPixmap::fromImage(img));
    return icon;
}

// Builds three pixmaps, 16, 32 and 48 pixels square, and adds all of them to one icon; each is
// drawn in the same 32-unit design space.
QIcon ProgramIcon()
{
    QIcon icon;
    for (int s : {16, 32, 48}) {
        QPixmap pm(s, s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Scaling the painter by s/32 keeps one drawing for all sizes, so at 16 every coordinate
        // is halved; antialiasing is on here, unlike the toolbar pictures, because scaled lines
        // fall between pixels.
        p.scale(s / 32.0, s / 32.0);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 2, 28, 28));
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        p.drawLine(QPointF(6, 4), QPointF(6, 26));
        p.drawLine(QPointF(6, 26), QPointF(28, 26));
        p.setPen(QPen(QColor(220, 0, 0), 2.5));
        // A cubic from the lower left to the upper right over the blue axes, with three green dots
        // near it.
        QPainterPath path(QPointF(7, 24));
        path.cubicTo(QPointF(14, 23), QPointF(18, 18), QPointF(27, 6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 120, 0));
        for (QPointF pt : {QPointF(11, 22), QPointF(17, 18), QPointF(23, 11)})
            p.drawEllipse(pt, 2, 2);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace res
