#include "view/KurvexView.h"

#include "app/KurvexDoc.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"
#include "platform/Stretch.h"
#include "platform/core/PackedDib.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Zoom index to magnification for the enlarging zooms (200 % and above), 1 below.
int MagOf(int zoom)
{
    return (zoom >= CKurvexView::ZOOM_200 && zoom <= CKurvexView::ZOOM_3200) ? 1 << (zoom - 2) : 1;
}

QString HexCode(HRESULT hr)
{
    return QString::number(static_cast<uint32_t>(hr), 16);
}

// 4 x 4 checker of blue and white: the grid pattern.
QRgb GridPatternPixel(int x, int y)
{
    return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu;
}

QImage GridPatternImage()
{
    QImage img(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, GridPatternPixel(x, y));
    return img;
}

// A line the way MoveTo/LineTo draws it: the end point is left out.
void LineTo(QPainter *p, int x0, int y0, int x1, int y1)
{
    if (x0 == x1 && y0 == y1)
        return;
    if (y0 == y1) {
        p->drawLine(x0, y0, x1 > x0 ? x1 - 1 : x1 + 1, y1);
    } else if (x0 == x1) {
        p->drawLine(x0, y0, x1, y1 > y0 ? y1 - 1 : y1 + 1);
    } else {
        p->drawLine(x0, y0, x1, y1);
    }
}

void Polyline(QPainter *p, const Point *pts, int n)
{
    for (int i = 0; i + 1 < n; ++i)
        LineTo(p, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
}

void FrameRect(QPainter *p, const Rect &rc, const QColor &color)
{
    if (rc.IsRectEmpty())
        return;
    const int w = rc.Width(), h = rc.Height();
    p->fillRect(QRect(rc.left, rc.top, w, 1), color);
    p->fillRect(QRect(rc.left, rc.bottom - 1, w, 1), color);
    p->fillRect(QRect(rc.left, rc.top, 1, h), color);
    p->fillRect(QRect(rc.right - 1, rc.top, 1, h), color);
}

CKurvexView::DialogRunner &Runner()
{
    static CKurvexView::DialogRunner runner;
    return runner;
}

int RunDialog(QDialog &dlg)
{
    if (Runner())
        return Runner()(dlg);
    return dlg.exec();
}

// Shows the wait cursor for as long as it lives, unless paused.
struct WaitCursor
{
    bool shown = false;
    WaitCursor() { Resume(); }
    ~WaitCursor() { Pause(); }
    void Pause()
    {
        if (shown)
            QApplication::restoreOverrideCursor();
        shown = false;
    }
    void Resume()
    {
        if (!shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        shown = true;
    }
};

} // namespace

CKurvexView::CKurvexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    for (Point &pt : m_ptRaw)
        pt = Point(-1, -1);

    QBrush pattern(GridPatternImage());
    m_penGrid = QPen(pattern, 1);
    m_penGrid.setCosmetic(true);

    m_hCursorArrow = QCursor(Qt::ArrowCursor);
    m_hCursorArrange = QCursor(Qt::CrossCursor);
    m_hCursorDelete = QCursor(Qt::ForbiddenCursor);

    MapMessages();
}

CKurvexView::~CKurvexView() = default;

void CKurvexView::MapMessages()
{
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] { PrintTo(&SharedPrinter()); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapUpdate(ID_FILE_NEW, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapUpdate(ID_FILE_SAVE, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    MapUpdate(ID_FILE_SAVE_AS, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    MapCommandRange(ID_ZOOM_25, ID_ZOOM_FILL, [this](int id) { OnZoom(id); });
    MapUpdateRange(ID_ZOOM_25, ID_ZOOM_FILL, [this](kit::CmdUI &ui) { OnUpdateZoom(ui); });
    MapCommand(ID_ZOOM_UP, [this] { OnZoomUp(); });
    MapUpdate(ID_ZOOM_UP, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_ZOOM_DOWN, [this] { OnZoomDown(); });
    MapUpdate(ID_ZOOM_DOWN, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_GRID, [this] { OnGrid(); });
    MapUpdate(ID_GRID, [this](kit::CmdUI &ui) { OnUpdateGrid(ui); });
}

// ---------------------------------------------------------------- class and state

void CKurvexView::OnInitialUpdate()
{
    viewport()->update();
    m_imgBuffer.Destroy();
    EnsureBuffer(0, 0);
    if (!IsImageLoaded()) {
        m_nMagX = m_nMagY = 1;
        SetScrollSizes(Size(0, 0));
    }
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

bool CKurvexView::OnEraseBkgnd(QPainter *pDC)
{
    const bool erase = !IsImageLoaded() || (m_nDisplayMode == DISPLAY_GRAPH && !m_imgProcess.IsNull());
    if (!erase)
        return true;
    pDC->fillRect(viewport()->rect(), palette().color(QPalette::Base));
    return true;
}

void CKurvexView::OnHScroll(int position)
{
    horizontalScrollBar()->setValue(position);
}

void CKurvexView::OnVScroll(int position)
{
    verticalScrollBar()->setValue(position);
}

Point CKurvexView::GetScrollPosition() const
{
    return Point(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CKurvexView::ScrollToPosition(Point pt)
{
    horizontalScrollBar()->setValue(pt.x);
    verticalScrollBar()->setValue(pt.y);
}

void CKurvexView::SetScrollSizes(Size total, Size page, Size line)
{
    m_totalLog = total;
    // The class library's defaults: a tenth of the total per page, a tenth of a page per line.
    m_pageDev =
        page.cx > 0 || page.cy > 0 ? page : Size(std::max(total.cx / 10, 1), std::max(total.cy / 10, 1));
    m_lineDev = line.cx > 0 || line.cy > 0
                    ? line
                    : Size(std::max(m_pageDev.cx / 10, 1), std::max(m_pageDev.cy / 10, 1));
    UpdateBars();
    // The scroll area shows or hides its bars through a queued call; take it now, so that the
    // client size and the scroll limits are final before anyone scrolls.
    if (isVisible())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CKurvexView::UpdateBars()
{
    const QSize vp = viewport()->size();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    h->setRange(0, std::max(0, m_totalLog.cx - vp.width()));
    v->setRange(0, std::max(0, m_totalLog.cy - vp.height()));
    h->setPageStep(std::max(1, std::min(vp.width(), m_pageDev.cx > 0 ? m_pageDev.cx : vp.width())));
    v->setPageStep(std::max(1, std::min(vp.height(), m_pageDev.cy > 0 ? m_pageDev.cy : vp.height())));
    h->setSingleStep(std::max(1, m_lineDev.cx));
    v->setSingleStep(std::max(1, m_lineDev.cy));
}

int CKurvexView::GetScrollLimitH() const
{
    return horizontalScrollBar()->maximum();
}

int CKurvexView::GetScrollLimitV() const
{
    return verticalScrollBar()->maximum();
}

Rect CKurvexView::GetClientRect() const
{
    return Rect(0, 0, viewport()->width(), viewport()->height());
}

void CKurvexView::OnPrepareDC(QPainter *pDC) const
{
    const Point sp = GetScrollPosition();
    pDC->translate(-sp.x, -sp.y);
}

void CKurvexView::paintEvent(QPaintEvent *)
{
    QPainter dc(viewport());
    OnEraseBkgnd(&dc);
    OnPrepareDC(&dc);
    OnDraw(&dc, false);
}

void CKurvexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

void CKurvexView::scrollContentsBy(int, int)
{
    // Every scroll step repaints the whole view.
    viewport()->update();
}

// ---------------------------------------------------------------- printing

QPrinter &CKurvexView::SharedPrinter()
{
    // Lives to the end of the process: a printer must not outlive the application object's
    // destruction order, so it is never destroyed.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

CKurvexView::DialogRunner CKurvexView::SetDialogRunner(DialogRunner runner)
{
    DialogRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

void CKurvexView::DoPrintSetup(QWidget *parent)
{
    // The page set-up dialog serves system printers only; without one (printing to a file)
    // the print dialog is the set-up.
    QPrinter &printer = SharedPrinter();
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog dlg(&printer, parent);
        RunDialog(dlg);
    } else {
        QPrintDialog dlg(&printer, parent);
        RunDialog(dlg);
    }
}

void CKurvexView::OnFilePrint()
{
    QPrintDialog dlg(&SharedPrinter(), this);
    if (RunDialog(dlg) == QDialog::Accepted)
        PrintTo(&SharedPrinter());
}

void CKurvexView::OnFilePrintPreview()
{
    QPrintPreviewDialog dlg(&SharedPrinter(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { PrintTo(printer); });
    RunDialog(dlg);
}

bool CKurvexView::PrintTo(QPrinter *printer)
{
    QPainter dc;
    if (!dc.begin(printer))
        return false;
    OnPrint(&dc, Rect(0, 0, printer->width(), printer->height()));
    return dc.end();
}

void CKurvexView::OnPrint(QPainter *pDC, const Rect &rectDraw)
{
    m_rcPrint = rectDraw;
    OnDraw(pDC, true);
}

// ---------------------------------------------------------------- conversions

void CKurvexView::ImageToScreen(int &v) const
{
    switch (m_nZoomIndex) {
    case ZOOM_25:
        v /= 4;
        break;
    case ZOOM_50:
        v /= 2;
        break;
    case ZOOM_100:
    case ZOOM_FILL:
        break;
    default:
        v *= MagOf(m_nZoomIndex);
        break;
    }
}

void CKurvexView::ImageToScreenPt(Point &pt) const
{
    ImageToScreen(pt.x);
    ImageToScreen(pt.y);
}

void CKurvexView::ImageToScreenRect(Rect &rc) const
{
    ImageToScreen(rc.left);
    ImageToScreen(rc.top);
    ImageToScreen(rc.right);
    ImageToScreen(rc.bottom);
}

void CKurvexView::ScreenToImage(int &v) const
{
    switch (m_nZoomIndex) {
    case ZOOM_25:
        v *= 4;
        break;
    case ZOOM_50:
        v *= 2;
        break;
    case ZOOM_100:
    case ZOOM_FILL:
        break;
    default:
        v /= MagOf(m_nZoomIndex);
        break;
    }
}

void CKurvexView::ScreenToImagePt(Point &pt) const
{
    ScreenToImage(pt.x);
    ScreenToImage(pt.y);
}

Rect CKurvexView::GetPixelScreenRect(int x, int y) const
{
    const Point sp = GetScrollPosition();
    ImageToScreen(x);
    ImageToScreen(y);
    Rect rc(x - sp.x, y - sp.y, x - sp.x + m_nMagX, y - sp.y + m_nMagY);
    if (rc.left >= rc.right || rc.top >= rc.bottom)
        return Rect();
    return rc;
}

Rect CKurvexView::GetPixelScreenRectClipped(int x, int y) const
{
    Rect rc = GetPixelScreenRect(x, y);
    const Rect client = GetClientRect();
    rc.left = std::max(rc.left, client.left);
    rc.top = std::max(rc.top, client.top);
    rc.right = std::min(rc.right, client.right);
    rc.bottom = std::min(rc.bottom, client.bottom);
    if (rc.IsRectEmpty())
        return Rect();
    return rc;
}

namespace {
int FillCoord(int client, int extent, int size)
{
    if (extent <= 0)
        return 0;
    const double v = static_cast<double>(client) / extent * size;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

Point CKurvexView::ClientToImageUnclamped(Point client) const
{
    if (m_nZoomIndex == ZOOM_FILL) {
        const Rect rc = GetClientRect();
        return Point(FillCoord(client.x, rc.Width(), m_imgSource.GetWidth()),
                     FillCoord(client.y, rc.Height(), m_imgSource.GetHeight()));
    }
    const Point sp = GetScrollPosition();
    Point p(client.x + sp.x, client.y + sp.y);
    ScreenToImagePt(p);
    return p;
}

bool CKurvexView::ClientToImagePixel(Point client, Point &pixel) const
{
    pixel = Point(0, 0);
    if (!IsImageLoaded() || !GetClientRect().PtInRect(client))
        return false;
    const Point p = ClientToImageUnclamped(client);
    if (p.x < 0 || p.x >= m_imgSource.GetWidth() || p.y < 0 || p.y >= m_imgSource.GetHeight())
        return false;
    pixel = p;
    return true;
}

bool CKurvexView::ClientToImagePixelClamped(Point client, Point &pixel) const
{
    pixel = Point(0, 0);
    if (!IsImageLoaded())
        return false;
    Point p = ClientToImageUnclamped(client);
    p.x = std::clamp(p.x, 0, m_imgSource.GetWidth() - 1);
    p.y = std::clamp(p.y, 0, m_imgSource.GetHeight() - 1);
    pixel = p;
    return true;
}

Point CKurvexView::GetCenterImagePoint() const
{
    const int W = m_imgSource.GetWidth(), H = m_imgSource.GetHeight();
    if (m_nZoomIndex == ZOOM_FILL)
        return Point(W / 2, H / 2);
    const Rect client = GetClientRect();
    const Point sp = GetScrollPosition();
    Point c(sp.x + client.Width() / 2, sp.y + client.Height() / 2);
    ScreenToImagePt(c);
    Point ext(W, H);
    ImageToScreenPt(ext);
    if (ext.x <= client.Width())
        c.x = W / 2;
    if (ext.y <= client.Height())
        c.y = H / 2;
    return c;
}

void CKurvexView::ScrollToCenterPoint(int x, int y)
{
    if (m_nZoomIndex == ZOOM_FILL)
        return;
    const Rect client = GetClientRect();
    Point pt(x, y);
    ImageToScreenPt(pt);
    pt.x = std::clamp(pt.x - client.Width() / 2, 0, std::max(0, GetScrollLimitH()));
    pt.y = std::clamp(pt.y - client.Height() / 2, 0, std::max(0, GetScrollLimitV()));
    ScrollToDevicePosition(pt);
}

// ---------------------------------------------------------------- zoom commands

void CKurvexView::OnZoom(int id)
{
    if (!IsImageLoaded())
        return;
    const int k = id - ID_ZOOM_25;
    if (k < ZOOM_25 || k > ZOOM_FILL)
        return;
    if (k != ZOOM_FILL && m_nZoomIndex == k)
        return;

    const int W = m_imgSource.GetWidth(), H = m_imgSource.GetHeight();
    const Rect client = GetClientRect();
    Size total;
    const int m = MagOf(k);
    switch (k) {
    case ZOOM_25:
        total = Size(W / 4 - 1, H / 4 - 1);
        break;
    case ZOOM_50:
        total = Size(W / 2 - 1, H / 2 - 1);
        break;
    case ZOOM_100:
        total = Size(W - 1, H - 1);
        break;
    case ZOOM_FILL:
        total = Size(client.Width(), client.Height());
        break;
    default:
        total = Size(m * W, m * H);
        break;
    }

    const Point c = GetCenterImagePoint();
    m_nZoomIndex = k;
    SetScrollSizes(total, Size(client.Width(), client.Height()), Size(m, m));
    m_nMagX = m_nMagY = m;
    ScrollToCenterPoint(c.x, c.y);
    ShowWholeView();
}

void CKurvexView::OnUpdateZoom(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nZoomIndex == ui.Id() - ID_ZOOM_25 ? 1 : 0);
}

void CKurvexView::OnZoomUp()
{
    switch (m_nZoomIndex) {
    case ZOOM_3200:
        return;
    case ZOOM_FILL:
        OnZoom(ID_ZOOM_100);
        return;
    default:
        OnZoom(ID_ZOOM_25 + m_nZoomIndex + 1);
        return;
    }
}

void CKurvexView::OnZoomDown()
{
    switch (m_nZoomIndex) {
    case ZOOM_25:
        return;
    case ZOOM_FILL:
        OnZoom(ID_ZOOM_100);
        return;
    default:
        OnZoom(ID_ZOOM_25 + m_nZoomIndex - 1);
        return;
    }
}

void CKurvexView::OnUpdateImageCommand(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
}

void CKurvexView::OnSize()
{
    UpdateBars();
    if (m_nZoomIndex == ZOOM_FILL)
        OnZoom(ID_ZOOM_FILL);
}

void CKurvexView::OnGrid()
{
    m_bGrid = !m_bGrid;
    ShowWholeView();
}

void CKurvexView::OnUpdateGrid(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_bGrid ? 1 : 0);
}

void CKurvexView::ShowWholeView()
{
    viewport()->update();
}

// ---------------------------------------------------------------- painting

void CKurvexView::EnsureBuffer(int width, int height)
{
    if (!m_imgBuffer.IsNull() && m_imgBuffer.GetBPP() == 32 && m_imgBuffer.IsTopDown() &&
        m_imgBuffer.GetWidth() >= width && m_imgBuffer.GetHeight() >= height)
        return;
    // Never smaller than the screen, so that it is made once per intake, not per paint.
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    const int w = std::max({width, screenSize.width(), m_imgBuffer.GetWidth(), 1});
    const int h = std::max({height, screenSize.height(), m_imgBuffer.GetHeight(), 1});
    m_imgBuffer.Destroy();
    m_imgBuffer.Create(w, h, 32, true);
}

void CKurvexView::OnDraw(QPainter *pDC, bool bPrinting)
{
    if (!m_pDocument)
        return;
    const CDibImage &img = m_nDisplayMode == DISPLAY_SOURCE ? m_imgSource : m_imgProcess;
    if (img.IsNull()) {
        if (!bPrinting) {
            const Point sp = GetScrollPosition();
            const Rect client = GetClientRect();
            pDC->fillRect(QRect(sp.x, sp.y, client.Width(), client.Height()), QColor::fromRgb(kBackground));
        }
        return;
    }
    if (m_nDisplayMode == DISPLAY_GRAPH) {
        DrawGraph(pDC, bPrinting);
        return;
    }
    if (bPrinting) {
        const int W = img.GetWidth(), H = img.GetHeight();
        const Rect rc = PrintImageRect(m_rcPrint, W, H);
        if (rc.IsRectEmpty())
            return;
        const int dw = rc.Width(), dh = rc.Height();
        if (dw < W || dh < H) {
            // Reduce here, so that thin dark lines survive as on the screen.
            QImage part(dw, dh, QImage::Format_RGB32);
            part.fill(Qt::white);
            StretchDib(img, Rect(0, 0, W, H), part, Rect(0, 0, dw, dh), StretchMode::AndScans);
            pDC->drawImage(QPoint(rc.left, rc.top), part);
        } else {
            pDC->drawImage(ToQRect(rc), ToQImage(img));
        }
        return;
    }
    DrawImageModes(pDC, img);
}

Rect CKurvexView::PrintImageRect(const Rect &page, int W, int H)
{
    const int R = page.right, B = page.bottom;
    const int g = std::min(R / 16, B / 16);
    const int w = R - 2 * g, h = B - 2 * g;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return Rect();
    const double r = static_cast<double>(H) / W;
    int dw, dh;
    if (static_cast<double>(h) / w < r) {
        dh = h;
        dw = static_cast<int>(h / r);
    } else {
        dw = w;
        dh = static_cast<int>(r * w);
    }
    return Rect(g, g, g + dw, g + dh);
}

void CKurvexView::DrawImageModes(QPainter *pDC, const CDibImage &img)
{
    const int W = img.GetWidth(), H = img.GetHeight();
    const Rect client = GetClientRect();
    const int cw = client.Width(), ch = client.Height();
    if (cw <= 0 || ch <= 0)
        return;
    const int m = std::max(1, m_nMagX);
    const int mY = std::max(1, m_nMagY);
    const int bw = m * (cw / m + 2) + 1;
    const int bh = mY * (ch / mY + 2) + 1;
    const Point sp = GetScrollPosition();
    Point is = sp;
    ScreenToImagePt(is);
    Point ib(bw, bh);
    ScreenToImagePt(ib);
    Point sWH(W, H);
    ImageToScreenPt(sWH);
    const int sW = sWH.x, sH = sWH.y;

    EnsureBuffer(bw, bh);
    QImage buf = WrapBits(m_imgBuffer);
    if (buf.isNull())
        return;

    if (m_nZoomIndex == ZOOM_FILL) {
        // The whole picture onto (cw + 3) x (ch + 3); only the client part is composed.
        StretchDib(img, Rect(0, 0, W, H), buf, Rect(0, 0, bw, bh), Rect(0, 0, cw, ch), StretchMode::AndScans);
        pDC->drawImage(QPoint(sp.x, sp.y), buf, QRect(0, 0, cw, ch));
        return;
    }

    const QColor background = QColor::fromRgb(kBackground);
    if (sW < cw)
        pDC->fillRect(QRect(sW, sp.y, cw - sW, ch), background);
    if (sH < ch)
        pDC->fillRect(QRect(sp.x, sH, cw, ch - sH), background);
    const int clipW = sW < cw ? std::max(0, sW) : cw;
    const int clipH = sH < ch ? std::max(0, sH) : ch;
    pDC->setClipRect(QRect(sp.x, sp.y, clipW, clipH));

    // The buffer's origin is the left-top edge of the first, partly visible image pixel.
    const int bx = sp.x - sp.x % m, by = sp.y - sp.y % mY;
    const Rect visible(sp.x - bx, sp.y - by, sp.x - bx + clipW, sp.y - by + clipH);

    // Source and destination kept to whole pixels inside the picture, so that each image
    // pixel covers exactly its magnified block.
    auto span = [](int start, int bufExtent, int imgExtent, int zoom, int mag, int &srcN, int &dstN) {
        if (zoom == ZOOM_25 || zoom == ZOOM_50) {
            const int f = zoom == ZOOM_25 ? 4 : 2;
            dstN = std::min(bufExtent, (imgExtent - start) / f);
            srcN = dstN * f;
        } else {
            srcN = std::min(bufExtent / mag, imgExtent - start);
            dstN = srcN * mag;
        }
    };
    int srcW = 0, dstW = 0, srcH = 0, dstH = 0;
    span(is.x, bw, W, m_nZoomIndex, m, srcW, dstW);
    span(is.y, bh, H, m_nZoomIndex, mY, srcH, dstH);
    if (srcW > 0 && srcH > 0 && dstW > 0 && dstH > 0)
        StretchDib(img, Rect(is.x, is.y, is.x + srcW, is.y + srcH), buf, Rect(0, 0, dstW, dstH), visible,
                   StretchMode::AndScans);

    if (m_bGrid)
        DrawGridIntoBuffer(buf, visible, bw, bh);

    pDC->drawImage(QPoint(sp.x, sp.y), buf, QRect(visible.left, visible.top, clipW, clipH));

    DrawOverlays(pDC, sW, sH);
    pDC->setClipping(false);
}

void CKurvexView::DrawGridIntoBuffer(QImage &buf, const Rect &visible, int bw, int bh) const
{
    // Lines at every magnified pixel edge, drawn only where the window shows them.
    const int top = std::max(0, visible.top), bottom = std::min({bh, visible.bottom, buf.height()});
    const int left = std::max(0, visible.left), right = std::min({bw, visible.right, buf.width()});
    if (m_nMagX >= 8) {
        const int first = (left + m_nMagX - 1) / m_nMagX * m_nMagX;
        for (int x = first; x <= bw && x < right; x += m_nMagX)
            for (int y = top; y < bottom; ++y)
                reinterpret_cast<QRgb *>(buf.scanLine(y))[x] = GridPatternPixel(x, y);
    }
    if (m_nMagY >= 8) {
        const int first = (top + m_nMagY - 1) / m_nMagY * m_nMagY;
        for (int y = first; y < bh && y < bottom; y += m_nMagY) {
            QRgb *row = reinterpret_cast<QRgb *>(buf.scanLine(y));
            for (int x = left; x < right; ++x)
                row[x] = GridPatternPixel(x, y);
        }
    }
}

void CKurvexView::DrawLabel(QPainter *pDC, const QString &text, int x, int y, bool rightAligned)
{
    const QFontMetrics fm(font());
    if (rightAligned)
        x -= fm.horizontalAdvance(text);
    pDC->drawText(x, y + fm.ascent(), text);
}

void CKurvexView::DrawOverlays(QPainter *pDC, int sW, int sH)
{
    const QColor red = QColor::fromRgb(kOverlay);
    const QPen oldPen = pDC->pen();
    const QFont oldFont = pDC->font();
    pDC->setFont(font());
    QPen pen(red, 1);
    pen.setCosmetic(true);
    pDC->setPen(pen);
    pDC->setBrush(Qt::NoBrush);
    pDC->setBackgroundMode(Qt::TransparentMode);

    auto fill = [&](const Rect &rc) {
        if (!rc.IsRectEmpty())
            pDC->fillRect(ToQRect(rc), red);
    };
    auto centre = [](const Rect &rc) { return rc.CenterPoint(); };

    if (m_nDisplayMode == DISPLAY_SOURCE) {
        UpdateHandleRects();
        if (m_nTransformType == TRANSFORM_4POINT_MAPPING) {
            const Rect *h = m_rcCornerHandle;
            const Point pts[5] = {centre(h[0]), centre(h[1]), centre(h[2]), centre(h[3]), centre(h[0])};
            Polyline(pDC, pts, 5);
            for (int i = 0; i < 4; ++i)
                fill(h[i]);
            DrawLabel(pDC, QStringLiteral("Left-Top"), h[0].left, h[0].bottom, true);
            DrawLabel(pDC, QStringLiteral("Right-Top"), h[1].right, h[1].bottom, false);
            DrawLabel(pDC, QStringLiteral("Right-Bottom"), h[2].right, h[2].bottom, false);
            DrawLabel(pDC, QStringLiteral("Left-Bottom"), h[3].left, h[3].bottom, true);
        } else {
            const Rect *h = m_rcAffineHandle;
            const Point pts[3] = {centre(h[0]), centre(h[1]), centre(h[2])};
            Polyline(pDC, pts, 3);
            for (int i = 0; i < 3; ++i)
                fill(h[i]);
            const Point c = centre(h[3]);
            LineTo(pDC, c.x - 16, c.y, c.x + 16, c.y);
            LineTo(pDC, c.x, c.y - 16, c.x, c.y + 16);
            fill(h[3]);
            DrawLabel(pDC, QStringLiteral("Y-Axis"), h[0].left, h[0].bottom, true);
            DrawLabel(pDC, QStringLiteral("Origin"), h[1].left, h[1].bottom, true);
            DrawLabel(pDC, QStringLiteral("X-Axis"), h[2].right, h[2].bottom, false);
            DrawLabel(pDC, QStringLiteral("Rotation-Center"), h[3].right, h[3].bottom, false);
        }
    } else if (m_nDisplayMode == DISPLAY_PROCESSING) {
        UpdateHandleRects();
        const Rect *h = m_rcMarkerHandle;
        const int xmin = centre(h[0]).x, xmax = centre(h[1]).x;
        const int ymin = centre(h[2]).y, ymax = centre(h[3]).y;
        LineTo(pDC, xmin, 0, xmin, sH);
        LineTo(pDC, xmax, 0, xmax, sH);
        LineTo(pDC, 0, ymin, sW, ymin);
        LineTo(pDC, 0, ymax, sW, ymax);
        for (int i = 0; i < 4; ++i)
            fill(h[i]);
        DrawLabel(pDC, QStringLiteral("Xmin"), h[0].right, h[0].bottom, false);
        DrawLabel(pDC, QStringLiteral("Xmax"), h[1].right, h[1].bottom, false);
        DrawLabel(pDC, QStringLiteral("Ymin"), h[2].left, h[2].bottom, true);
        DrawLabel(pDC, QStringLiteral("Ymax"), h[3].left, h[3].bottom, true);

        bool selectedDrawn = false;
        for (const Point &pt : m_ptRaw) {
            if (pt.x < 0)
                continue;
            const Rect rc = HandleRectAt(pt);
            FrameRect(pDC, rc, red);
            const Point c = rc.CenterPoint();
            LineTo(pDC, c.x - 12, c.y, c.x + 12, c.y);
            LineTo(pDC, c.x, c.y - 12, c.x, c.y + 12);
            if (pt == m_ptSelected)
                selectedDrawn = true;
        }
        if (selectedDrawn && m_ptSelected.x > 0 && m_ptSelected.y > 0) {
            Rect rc = HandleRectAt(m_ptSelected);
            rc.InflateRect(rc.Width() / 4, rc.Height() / 4);
            FrameRect(pDC, rc, red);
            const Point c = rc.CenterPoint();
            auto arrow = [&](Point apex, Point b1, Point b2) {
                const Point pts[4] = {apex, b1, b2, apex};
                Polyline(pDC, pts, 4);
            };
            arrow(Point(c.x, ymax - 4), Point(c.x - 8, ymax - 16), Point(c.x + 8, ymax - 16));
            arrow(Point(c.x, ymin + 4), Point(c.x - 8, ymin + 16), Point(c.x + 8, ymin + 16));
            arrow(Point(xmin - 4, c.y), Point(xmin - 16, c.y - 8), Point(xmin - 16, c.y + 8));
            arrow(Point(xmax + 4, c.y), Point(xmax + 16, c.y - 8), Point(xmax + 16, c.y + 8));
        }

        pDC->setClipRect(QRect(0, 0, std::max(0, sW), std::max(0, sH)), Qt::IntersectClip);
        const int n = std::min(m_nGraphCount, MAX_GRAPH_POINTS);
        if (n > 0) {
            QPolygon poly;
            poly.reserve(n);
            for (int i = 0; i < n; ++i) {
                int x = m_nGraphPixelX[i], y = m_nGraphPixelY[i];
                ImageToScreen(x);
                ImageToScreen(y);
                poly << QPoint(x, y);
            }
            pDC->drawPolyline(poly);
        }
    }

    pDC->setPen(oldPen);
    pDC->setFont(oldFont);
    pDC->setBackgroundMode(Qt::OpaqueMode);
}

Rect CKurvexView::HandleRectAt(const Point &pt) const
{
    // Client pixels to the painter's logical ones, then at least 8 x 8.
    const Point sp = GetScrollPosition();
    Rect rc = GetPixelScreenRect(pt.x, pt.y);
    rc.OffsetRect(sp.x, sp.y);
    InflateHandleRect(rc);
    return rc;
}

void CKurvexView::UpdateHandleRects()
{
    for (int i = 0; i < 4; ++i) {
        m_rcCornerHandle[i] = HandleRectAt(m_ptCorner[i]);
        m_rcAffineHandle[i] = HandleRectAt(m_ptAffine[i]);
        m_rcMarkerHandle[i] = HandleRectAt(m_ptScaleMarker[i]);
    }
    if (IsImageLoaded()) {
        m_nBoxXMin = m_ptScaleMarker[0].x;
        m_nBoxXMax = m_ptScaleMarker[1].x;
        m_nBoxYMin = m_ptScaleMarker[2].y;
        m_nBoxYMax = m_ptScaleMarker[3].y;
    }
}

void CKurvexView::InflateHandleRect(Rect &rc)
{
    if (rc.right - rc.left <= 8) {
        rc.left = rc.left - (rc.left - rc.right + 9) / 2;
        rc.right = rc.left + 8;
    }
    if (rc.bottom - rc.top <= 8) {
        rc.top = rc.top - (rc.top - rc.bottom + 9) / 2;
        rc.bottom = rc.top + 8;
    }
}

// ---------------------------------------------------------------- image intake and files

void CKurvexView::SetFrameText(const QString &text)
{
    window()->setWindowTitle(text);
}

void CKurvexView::SetDocumentTitle(const QString &title)
{
    if (m_pDocument)
        m_pDocument->SetTitle(title);
}

void CKurvexView::SetDefaultHandlePositions()
{
    const int W = m_imgSource.GetWidth(), H = m_imgSource.GetHeight();
    m_ptCorner[0] = Point(W / 8, H / 8);
    m_ptCorner[1] = Point((7 * W) / 8, H / 8);
    m_ptCorner[2] = Point((7 * W) / 8, (7 * H) / 8);
    m_ptCorner[3] = Point(W / 8, (7 * H) / 8);
    m_ptAffine[0] = Point(W / 8, H / 8);
    m_ptAffine[1] = Point(W / 8, (7 * H) / 8);
    m_ptAffine[2] = Point((7 * W) / 8, (7 * H) / 8);
    m_ptAffine[3] = Point(W / 2, H / 2);
    m_ptScaleMarker[0] = Point((2 * W) / 8, (7 * H) / 8);
    m_ptScaleMarker[1] = Point((6 * W) / 8, (7 * H) / 8);
    m_ptScaleMarker[2] = Point(W / 8, (6 * H) / 8);
    m_ptScaleMarker[3] = Point(W / 8, (2 * H) / 8);
}

void CKurvexView::ResetViewAfterIntake()
{
    const Rect client = GetClientRect();
    const bool loaded = IsImageLoaded();
    const Size total = loaded ? Size(m_imgSource.GetWidth() - 1, m_imgSource.GetHeight() - 1) : Size(0, 0);
    SetScrollSizes(total, Size(client.Width(), client.Height()), Size(1, 1));
    m_nMagX = m_nMagY = 1;
    m_nZoomIndex = ZOOM_100;
    m_nDisplayMode = DISPLAY_SOURCE;
    if (loaded) {
        SetDefaultHandlePositions();
        m_nGraphCount = 0;
    }
}

namespace {
// The file name with its extension, whichever separator the path uses.
QString FileNameAndExtension(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
} // namespace

bool CKurvexView::LoadImageFile(const QString &path)
{
    const QString name = FileNameAndExtension(path);
    // A picture too large for this machine is refused before the pictures on show are let go.
    if (const HRESULT refused = CheckImageFile(path); refused == E_OUTOFMEMORY) {
        kit::AfxMessageBox(QStringLiteral("Load image failed:\n") + HexCode(refused), kit::MB_OK);
        return false;
    }
    bool ok;
    {
        WaitCursor wait;
        m_imgSource.Destroy();
        m_imgProcess.Destroy();
        // Decoded once; the processing image is an exact copy of the same decode.
        HRESULT hr = ReadImageFile(path, &m_imgSource);
        if (SUCCEEDED(hr)) {
            m_imgProcess = m_imgSource.Clone();
            if (m_imgProcess.IsNull())
                hr = E_OUTOFMEMORY;
        }
        ok = SUCCEEDED(hr);
        if (!ok) {
            m_imgSource.Destroy();
            m_imgProcess.Destroy();
            // The box is answered with the ordinary pointer, as over any other window.
            wait.Pause();
            kit::AfxMessageBox(QStringLiteral("Load image failed:\n") + HexCode(hr), kit::MB_OK);
            wait.Resume();
            SetFrameText(QStringLiteral("untitled - Kurvex"));
            SetDocumentTitle(QString());
        } else {
            SetFrameText(name + QStringLiteral(" - Kurvex"));
            SetDocumentTitle(name);
        }
        ResetViewAfterIntake();
        if (ok) {
            // Always 32 bits per pixel, whatever the picture's depth: a later colour picture
            // must not be shown through an old palette.
            m_imgBuffer.Destroy();
            EnsureBuffer(0, 0);
        }
        ShowWholeView();
    }
    // Brings the frame forward, also after a drop from another program.
    if (QWidget *top = window())
        top->activateWindow();
    return ok;
}

void CKurvexView::SetImageFromDib(const uint8_t *block, size_t length)
{
    // Everything is checked before the pictures on show are let go.
    if (!block || length < 40)
        throw CNotSupportedException();
    CDibImage source;
    if (!PackedDibToImage(block, length, &source) || source.IsNull())
        throw CNotSupportedException();
    CDibImage process = source.Clone();
    if (process.IsNull())
        throw CNotSupportedException();
    m_imgSource = std::move(source);
    m_imgProcess = std::move(process);
    ResetViewAfterIntake();
    SetDocumentTitle(QStringLiteral("Untitled"));
    ShowWholeView();
}

void CKurvexView::OnFileNew()
{
}

void CKurvexView::OnFileOpen()
{
    QString filter;
    const HRESULT hr = GetImporterFilterString(&filter);
    if (FAILED(hr)) {
        kit::AfxMessageBox(QStringLiteral("GetExporterFilter failed:\n") + HexCode(hr), kit::MB_OK);
        return;
    }
    QString path;
    if (kit::RunFileDialog(kit::FileDialogKind::Open, QStringLiteral("Open Image File"), filter, &path) &&
        !path.isEmpty())
        LoadImageFile(path);
}

void CKurvexView::OnFileSave()
{
    OnFileSaveAs();
}

void CKurvexView::OnFileSaveAs()
{
    if (m_nDisplayMode == DISPLAY_GRAPH) {
        SaveGraphImage();
        return;
    }
    QString path;
    if (!kit::RunFileDialog(
            kit::FileDialogKind::Save, QStringLiteral("Save Image File"),
            QStringLiteral("Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||"), &path,
            QStringLiteral("untitled")))
        return;
    const CDibImage &img = m_nDisplayMode == DISPLAY_PROCESSING ? m_imgProcess : m_imgSource;
    const HRESULT hr = WriteImageFile(img, path);
    if (FAILED(hr))
        kit::AfxMessageBox(QStringLiteral("Save image failed:\n") + HexCode(hr), kit::MB_OK);
}

void CKurvexView::OnUpdateFileCommands(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
}

void CKurvexView::OnDropFiles(const QStringList &paths)
{
    // Only the first of several dropped files is taken.
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    LoadImageFile(paths.first());
}

namespace {
QStringList LocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}
} // namespace

void CKurvexView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}
