/*
 * Sets up and runs the scrolling picture view: the constructor prepares the viewport, the grid
 * pen, the pixel tip, the mouse tools and the command map. A paint runs paintEvent, then
 * OnEraseBkgnd, then OnPrepareDC, then OnDraw, which picks graph, printed or on-screen picture
 * painting, and the tools then paint their feedback on top. Each Qt mouse event becomes an
 * MK_-style handler, which builds a context with BeginMouse (fresh handle rectangles) and hands it
 * to the tool set. m_rcPaint holds the dirty rectangle only while paintEvent runs OnDraw, and a
 * memory shortage while painting falls back to ShowPaintShortage.
 */
#include "view/KurvexView.h"

#include "res/Resources.h"
#include "view/GraphFrameTool.h"
#include "view/HandleDragTool.h"
#include "view/MouseFlags.h"
#include "view/PaintShortage.h"
#include "view/PanTool.h"
#include "view/PixelTip.h"
#include "view/PointsTool.h"
#include "view/ViewFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// 4 x 4 checker of blue and white: the grid pattern.
QImage GridPatternImage()
{
    // Each pixel is blue where x + y is even and white where it is odd, so (0,0) is blue and (1,0)
    // is white.
    QImage img(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu);
    return img;
}

Point EventPoint(const QMouseEvent *event)
{
    // The event position is fractional; toPoint rounds it to the nearest whole client pixel.
    return FromQPoint(event->position().toPoint());
}

} // namespace

CKurvexView::CKurvexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Qt does not clear the viewport before a paint, so OnEraseBkgnd and the painters must cover
    // every pixel themselves.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Moves without a button held reach the tools too (cursors, later the status panes).
    viewport()->setMouseTracking(true);

    QBrush pattern(GridPatternImage());
    m_penGrid = QPen(pattern, 1);
    m_penGrid.setCosmetic(true);

    // The tip is a child widget of the view, so Qt deletes it together with the view.
    m_wndPixelTip = new CPixelTipWnd(this);
    // The wheel over the scroll bars steps as over the picture.
    horizontalScrollBar()->installEventFilter(this);
    // Both scroll bars pass their events through eventFilter.
    verticalScrollBar()->installEventFilter(this);

    // The mouse tools in the order a click tests them (view/ViewTool.h), each with the state
    // of its gestures.
    m_pToolHost = MakeToolHost();
    // The tools hold references to *m_pToolHost and to state members of the view, so the host must
    // exist before the first AddTool. The order of the AddTool calls is the order in which a press
    // tests the tools.
    AddTool(std::make_unique<CHandleDragTool>(*m_pToolHost, m_handleDrag));
    AddTool(std::make_unique<CPointsTool>(*m_pToolHost, m_deleteRect));
    AddTool(std::make_unique<CGraphFrameTool>(*m_pToolHost, m_graphFrame));
    AddTool(std::make_unique<CRightPanTool>(*m_pToolHost, m_pan));

    MapMessages();
}

CKurvexView::~CKurvexView() = default;

void CKurvexView::MapMessages()
{
    // The direct print goes to the shared printer with no dialog.
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] { PrintTo(&SharedPrinter()); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    // New, Save and Save As are all enabled or disabled by the same handler.
    MapUpdate(ID_FILE_NEW, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapUpdate(ID_FILE_SAVE, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    MapUpdate(ID_FILE_SAVE_AS, [this](kit::CmdUI &ui) { OnUpdateFileCommands(ui); });
    // Every id from ID_ZOOM_25 through ID_ZOOM_FILL reaches OnZoom with that id, so these ids must
    // stay contiguous.
    MapCommandRange(ID_ZOOM_25, ID_ZOOM_FILL, [this](int id) { OnZoom(id); });
    MapUpdateRange(ID_ZOOM_25, ID_ZOOM_FILL, [this](kit::CmdUI &ui) { OnUpdateZoom(ui); });
    MapCommand(ID_ZOOM_UP, [this] { OnZoomUp(); });
    MapUpdate(ID_ZOOM_UP, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_ZOOM_DOWN, [this] { OnZoomDown(); });
    MapUpdate(ID_ZOOM_DOWN, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_GRID, [this] { OnGrid(); });
    MapUpdate(ID_GRID, [this](kit::CmdUI &ui) { OnUpdateGrid(ui); });
    MapCommand(IDC_EXEC, [this] { OnExecFit(); });
    MapCommand(ID_DEBUG_DUMP, [this] { OnFormulaCheck(); });
    MapCommand(ID_EXPORT_GRAPH_DATA, [this] { OnExportGraphData(); });
    MapUpdate(ID_EXPORT_GRAPH_DATA, [this](kit::CmdUI &ui) { OnUpdateGraphOutput(ui); });
    MapCommand(ID_SAVE_GRAPH_IMAGE, [this] { OnSaveGraphImage(); });
    MapUpdate(ID_SAVE_GRAPH_IMAGE, [this](kit::CmdUI &ui) { OnUpdateGraphOutput(ui); });
    MapCommand(ID_CONVERT_BW, [this] { OnConvertToBw(); });
    MapUpdate(ID_CONVERT_BW, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_SHOW_SOURCE_IMAGE, [this] { OnShowSourceImage(); });
    MapUpdate(ID_SHOW_SOURCE_IMAGE, [this](kit::CmdUI &ui) { OnUpdateShowSourceImage(ui); });
    MapCommand(ID_SHOW_PROCESSING_IMAGE, [this] { OnShowProcessingImage(); });
    MapUpdate(ID_SHOW_PROCESSING_IMAGE, [this](kit::CmdUI &ui) { OnUpdateShowProcessingImage(ui); });
    MapCommand(ID_TRANSFORM_TYPE_AFFINE, [this] { OnTransformTypeAffine(); });
    MapUpdate(ID_TRANSFORM_TYPE_AFFINE, [this](kit::CmdUI &ui) { OnUpdateTransformTypeAffine(ui); });
    MapCommand(ID_TRANSFORM_TYPE_4POINT, [this] { OnTransformType4Point(); });
    MapUpdate(ID_TRANSFORM_TYPE_4POINT, [this](kit::CmdUI &ui) { OnUpdateTransformType4Point(ui); });
    MapCommand(ID_TRANSFORM, [this] { OnTransform(); });
    MapUpdate(ID_TRANSFORM, [this](kit::CmdUI &ui) { OnUpdateImageCommand(ui); });
    MapCommand(ID_PIXEL_INFO, [this] { OnPixelInfo(); });
    MapUpdate(ID_PIXEL_INFO, [this](kit::CmdUI &ui) { OnUpdatePixelInfo(ui); });
    MapCommand(ID_ARRANGE_POINT, [this] { OnArrangePoint(); });
    MapUpdate(ID_ARRANGE_POINT, [this](kit::CmdUI &ui) { OnUpdateArrangePoint(ui); });
    MapCommand(ID_DELETE_POINT, [this] { OnDeletePoint(); });
    MapUpdate(ID_DELETE_POINT, [this](kit::CmdUI &ui) { OnUpdateDeletePoint(ui); });
    MapCommand(ID_SAVE_POINTS_DATA, [this] { OnSavePointsData(); });
    MapUpdate(ID_SAVE_POINTS_DATA, [this](kit::CmdUI &ui) { OnUpdatePointsData(ui); });
    MapCommand(ID_OPEN_POINTS_DATA, [this] { OnOpenPointsData(); });
    MapUpdate(ID_OPEN_POINTS_DATA, [this](kit::CmdUI &ui) { OnUpdatePointsData(ui); });
    MapCommand(IDC_UPDATE, [this] { OnPointsUpdate(); });
    MapCommand(ID_SHOW_GRAPH, [this] { OnShowGraph(); });
    MapUpdate(ID_SHOW_GRAPH, [this](kit::CmdUI &ui) { OnUpdateShowGraph(ui); });
}

// ---------------------------------------------------------------- class and state

void CKurvexView::OnInitialUpdate()
{
    viewport()->update();
    // The picture buffer is sized to the whole screen, not to the client area.
    m_picture.ResetBuffer(ScreenSize());
    // Without a picture, the magnification goes back to 1 and the scroll sizes become empty, so no
    // bars show.
    if (!IsImageLoaded()) {
        m_nMagX = m_nMagY = 1;
        SetScrollSizes(Size(0, 0));
    }
    setAcceptDrops(true);
    // Drops are accepted on the scroll area and on its viewport, which is the widget that actually
    // receives the drag events.
    viewport()->setAcceptDrops(true);
}

// ---------------------------------------------------------------- painting

QSize CKurvexView::ScreenSize() const
{
    return screen() ? screen()->size() : QSize(1024, 768);
}

bool CKurvexView::OnEraseBkgnd(QPainter *pDC)
{
    // The background is filled only with no picture, or in graph mode with a processing picture.
    // In every other case the picture painter covers the client itself.
    const bool erase = !IsImageLoaded() || (m_nDisplayMode == DISPLAY_GRAPH && !m_imgProcess.IsNull());
    if (!erase)
        return true;
    pDC->fillRect(viewport()->rect(), palette().color(QPalette::Base));
    return true;
}

void CKurvexView::OnPrepareDC(QPainter *pDC) const
{
    const Point sp = GetScrollPosition();
    // With the scroll position at (100, 50), content point (100, 50) lands on viewport pixel (0,
    // 0), so OnDraw works in content coordinates.
    pDC->translate(-sp.x, -sp.y);
}

void CKurvexView::paintEvent(QPaintEvent *event)
{
    // m_bPixelLoop is set while a pixel loop writes a picture.
    if (m_bPixelLoop)
        return; // the picture is half written; the paint after the loop shows it
    try {
        QPainter dc(viewport());
        OnEraseBkgnd(&dc);
        OnPrepareDC(&dc);
        // A drag asks for the few pixels it changed: only those of the picture are worked out.
        m_rcPaint = FromQRect(event->rect());
        OnDraw(&dc, false);
        m_rcPaint.reset();
        // Tool feedback comes after the picture so that it sits on top of it.
        m_tools.PaintFeedback(dc);
        return;
    } catch (const std::bad_alloc &) {
        m_rcPaint.reset();
    }
    // The fallback is filled with the colour the current mode would show: the palette base in
    // graph mode, kBackground otherwise.
    ShowPaintShortage(viewport(), event->rect(),
                      m_nDisplayMode == DISPLAY_GRAPH ? palette().color(QPalette::Base)
                                                      : QColor::fromRgb(kBackground),
                      m_pFrame);
}

void CKurvexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

void CKurvexView::OnDraw(QPainter *pDC, bool bPrinting)
{
    // Without a document nothing is painted, not even the background.
    if (!m_pDocument)
        return;
    // DISPLAY_SOURCE shows the source picture; every other mode, graph mode included, works from
    // the processing picture.
    const CDibImage &img = m_nDisplayMode == DISPLAY_SOURCE ? m_imgSource : m_imgProcess;
    if (img.IsNull()) {
        if (!bPrinting) {
            const Point sp = GetScrollPosition();
            const Rect client = GetClientRect();
            // The rectangle is offset by the scroll position because the painter already carries
            // the scroll origin. When printing, the page is left blank.
            pDC->fillRect(QRect(sp.x, sp.y, client.Width(), client.Height()), QColor::fromRgb(kBackground));
        }
        return;
    }
    // Graph mode is tested before printing, so a printed graph also goes through DrawGraph.
    if (m_nDisplayMode == DISPLAY_GRAPH) {
        DrawGraph(pDC, bPrinting);
        return;
    }
    if (bPrinting) {
        ViewPrinting::PrintPicture(pDC, img, m_rcPrint);
        return;
    }
    DrawImageModes(pDC, img);
}

void CKurvexView::DrawImageModes(QPainter *pDC, const CDibImage &img)
{
    const Size client = GetClientRect().GetSize();
    // An empty or collapsed client area paints nothing.
    if (client.cx <= 0 || client.cy <= 0)
        return;
    const Point sp = GetScrollPosition();
    // Outside paintEvent the whole client area counts as dirty.
    const Rect dirty = m_rcPaint.value_or(Rect(Point(0, 0), client));
    if (m_nZoomIndex == ZOOM_FILL) {
        // Fill mode draws no overlays.
        m_picture.PaintFill(*pDC, img, client, sp, dirty);
        return;
    }
    m_picture.PaintPicture(*pDC, img, Zoom(), client, sp, m_bGrid, ScreenSize(), dirty);
    // The overlays receive the picture's size at the current zoom.
    DrawOverlays(pDC, Size(Zoom().ImageToScreen(img.GetWidth()), Zoom().ImageToScreen(img.GetHeight())));
    // Any clip left on the painter is dropped, so the tool feedback painted afterwards can reach
    // the whole client area.
    pDC->setClipping(false);
}

void CKurvexView::DrawOverlays(QPainter *pDC, Size zoomed)
{
    COverlayPainter overlay(*pDC, GetClientRect().GetSize(), font());
    // Source mode draws the transform handles for the chosen transform type. Processing mode draws
    // the scale markers, the picked points, the selected point and the graph pixels. Graph mode
    // draws no overlay.
    if (m_nDisplayMode == DISPLAY_SOURCE) {
        UpdateHandleRects();
        overlay.DrawTransformHandles(m_handles, m_nTransformType);
    } else if (m_nDisplayMode == DISPLAY_PROCESSING) {
        UpdateHandleRects();
        COverlayPainter::Processing p;
        p.rects = &m_handles;
        p.zoom = Zoom();
        p.zoomed = zoomed;
        p.raw = m_ptRaw;
        p.rawCount = MAX_POINTS;
        p.selected = m_ptSelected;
        p.graphX = m_nGraphPixelX;
        p.graphY = m_nGraphPixelY;
        // A graph count outside 0..MAX_GRAPH_POINTS is held in range, so a count of -1 draws
        // nothing and the arrays are never read past their end.
        p.graphCount = std::clamp(m_nGraphCount, 0, MAX_GRAPH_POINTS);
        overlay.DrawProcessing(p);
    }
}

void CKurvexView::UpdateHandleRects()
{
    m_handles = ComputeHandleRects(m_calib, Zoom());
    // The calibration box is refreshed from the markers only when a picture is loaded.
    if (IsImageLoaded())
        m_calib.RefreshBox();
}

void CKurvexView::PictureChanged()
{
    m_picture.PictureChanged();
}

// ---------------------------------------------------------------- mouse

ViewMouseContext CKurvexView::BeginMouse(unsigned nFlags, Point point, unsigned button)
{
    ViewMouseContext ctx(*m_pToolHost);
    ctx.nFlags = nFlags;
    ctx.point = point;
    ctx.button = button;
    // L is the client point converted to screen pixels by the current zoom, scroll position and
    // sizes.
    ctx.L = Placement().ScreenPoint(point);
    UpdateHandleRects();
    return ctx;
}

void CKurvexView::OnLButtonDown(unsigned nFlags, Point point)
{
    // The context is built before the checks, so the handle rectangles are refreshed on every
    // press.
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_LBUTTON);
    // The left button does nothing without a picture or in Fill.
    if (IsImageLoaded() && m_nZoomIndex != ZOOM_FILL)
        m_tools.Press(ctx);
    // The view takes the keyboard focus even when the tools ignore the press.
    setFocus(Qt::MouseFocusReason);
}

void CKurvexView::OnLButtonUp(unsigned nFlags, Point point)
{
    // Without a picture, a left release reaches no tool.
    if (!IsImageLoaded())
        return;
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_LBUTTON);
    m_tools.Release(ctx);
}

void CKurvexView::OnRButtonDown(unsigned nFlags, Point point)
{
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_RBUTTON);
    // The right button reaches the tools with or without a picture and in Fill as well.
    m_tools.Press(ctx);
    setFocus(Qt::MouseFocusReason);
}

void CKurvexView::OnRButtonUp(unsigned nFlags, Point point)
{
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_RBUTTON);
    m_tools.Release(ctx);
}

void CKurvexView::OnMouseMove(unsigned nFlags, Point point)
{
    // The context is built, and the handle rectangles refreshed, even when no picture is loaded.
    ViewMouseContext ctx = BeginMouse(nFlags, point, 0);
    if (!IsImageLoaded())
        return;
    Point pixel;
    const bool overPicture = ClientToImagePixel(point, pixel);
    // In Fill, tools, cursors and pixel information all ignore the move.
    if (m_nZoomIndex != ZOOM_FILL) {
        m_tools.Move(ctx);
        // The cursor changes only when a tool offers one; otherwise the last cursor stays.
        if (const std::optional<QCursor> cursor = m_tools.CursorAt(ctx))
            viewport()->setCursor(*cursor);
        ShowPixelInformation(overPicture, pixel);
    }
    // The panes are cleared while the cursor is over a floating bar, in Fill as well. The point is
    // mapped to desktop coordinates for this test.
    if (m_pFrame && m_pFrame->IsPointOverFloatingBar(viewport()->mapToGlobal(ToQPoint(point))))
        ClearPixelPanes();
}

void CKurvexView::mousePressEvent(QMouseEvent *event)
{
    // Only the left and right buttons are handled; presses of other buttons are ignored.
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseFlags(event), EventPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(MouseFlags(event), EventPoint(event));
}

void CKurvexView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseFlags(event), EventPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(MouseFlags(event), EventPoint(event));
}

void CKurvexView::mouseMoveEvent(QMouseEvent *event)
{
    OnMouseMove(MouseFlags(event), EventPoint(event));
}
