#include "view/KurvexView.h"

#include "kit/DialogHook.h"
#include "kit/Document.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "platform/ImageFile.h"
#include "platform/core/PackedDib.h"
#include "res/Resources.h"
#include "view/GraphFrameTool.h"
#include "view/HandleDragTool.h"
#include "view/ImageFiles.h"
#include "view/MouseFlags.h"
#include "view/OverlayPainter.h"
#include "view/PanTool.h"
#include "view/PixelTip.h"
#include "view/PointsTool.h"
#include "view/ViewFrame.h"
#include "view/WaitCursor.h"
#include "view/core/SatInt.h"
#include "view/core/ViewGeometry.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

// 4 x 4 checker of blue and white: the grid pattern.
QImage GridPatternImage()
{
    QImage img(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu);
    return img;
}

Point EventPoint(const QMouseEvent *event)
{
    return FromQPoint(event->position().toPoint());
}

} // namespace

CKurvexView::CKurvexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Moves without a button held reach the tools too (cursors, later the status panes).
    viewport()->setMouseTracking(true);

    for (Point &pt : m_ptRaw)
        pt = Point(-1, -1);

    QBrush pattern(GridPatternImage());
    m_penGrid = QPen(pattern, 1);
    m_penGrid.setCosmetic(true);

    m_hCursorArrow = QCursor(Qt::ArrowCursor);
    m_hCursorArrange = QCursor(Qt::CrossCursor);
    m_hCursorDelete = QCursor(Qt::ForbiddenCursor);

    m_wndPixelTip = new CPixelTipWnd(this);
    // The wheel over the scroll bars steps as over the picture.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);

    // The mouse tools in the order a click tests them (view/ViewTool.h).
    AddTool(std::make_unique<CHandleDragTool>(*this));
    AddTool(std::make_unique<CPointsTool>(*this));
    AddTool(std::make_unique<CGraphFrameTool>(*this));
    AddTool(std::make_unique<CRightPanTool>());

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
    m_picture.ResetBuffer(ScreenSize());
    if (!IsImageLoaded()) {
        m_nMagX = m_nMagY = 1;
        SetScrollSizes(Size(0, 0));
    }
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QSize CKurvexView::ScreenSize() const
{
    return screen() ? screen()->size() : QSize(1024, 768);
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
    m_scroll.Set(total, page, line);
    UpdateBars();
    SettleBars();
}

void CKurvexView::SetScrollSizesClientPage(Size total, Size line)
{
    // The window may not have its final size yet (a picture opened before the frame is
    // shown): the page follows the client size from here on.
    m_scroll.SetClientPage(total, line);
    UpdateBars();
    SettleBars();
}

void CKurvexView::UpdateBars()
{
    const CScrollSizes::Bars bars = m_scroll.ForClient(GetClientRect().GetSize());
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    h->setRange(0, bars.maxX);
    v->setRange(0, bars.maxY);
    h->setPageStep(bars.pageX);
    v->setPageStep(bars.pageY);
    h->setSingleStep(bars.lineX);
    v->setSingleStep(bars.lineY);
}

void CKurvexView::SettleBars()
{
    // The scroll area shows or hides its bars through a queued call; take it now, so that the
    // client size and the scroll limits are final before anyone scrolls.
    if (isVisible())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
    if (m_bPixelLoop)
        return; // the picture is half written; the paint after the loop shows it
    QPainter dc(viewport());
    OnEraseBkgnd(&dc);
    OnPrepareDC(&dc);
    OnDraw(&dc, false);
    m_tools.PaintFeedback(dc);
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

void CKurvexView::OnFilePrint()
{
    QPrintDialog dlg(&SharedPrinter(), this);
    if (kit::ExecDialog(dlg) == QDialog::Accepted)
        PrintTo(&SharedPrinter());
}

void CKurvexView::OnFilePrintPreview()
{
    QPrintPreviewDialog dlg(&SharedPrinter(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { PrintTo(printer); });
    kit::ExecDialog(dlg);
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

Rect CKurvexView::GetPixelScreenRect(int x, int y) const
{
    const Point sp = GetScrollPosition();
    const Rect s = PixelScreenRect(Point(x, y), Zoom());
    const Rect rc(SatSub(s.left, sp.x), SatSub(s.top, sp.y), SatSub(s.right, sp.x), SatSub(s.bottom, sp.y));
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

Point CKurvexView::ClientToImageUnclamped(Point client) const
{
    return ::ClientToImageUnclamped(Zoom(), client, GetScrollPosition(), GetClientRect().GetSize(),
                                    PictureSize());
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
    return CenterImagePoint(Zoom(), PictureSize(), GetClientRect().GetSize(), GetScrollPosition());
}

void CKurvexView::ScrollToCenterPoint(int x, int y)
{
    if (m_nZoomIndex == ZOOM_FILL)
        return;
    ScrollToDevicePosition(CenterScrollPosition(Zoom(), Point(x, y), GetClientRect().GetSize(),
                                                Point(GetScrollLimitH(), GetScrollLimitV())));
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

    const ZoomMapping zoom(k);
    const Rect client = GetClientRect();
    const Size total = zoom.ScrollTotal(m_imgSource.GetWidth(), m_imgSource.GetHeight(), client.GetSize());
    const Point c = GetCenterImagePoint();
    m_nZoomIndex = k;
    SetScrollSizesClientPage(total, Size(zoom.Mag(), zoom.Mag()));
    m_nMagX = m_nMagY = zoom.Mag();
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
    if (const int k = Zoom().Up(); k >= 0)
        OnZoom(ID_ZOOM_25 + k);
}

void CKurvexView::OnZoomDown()
{
    if (const int k = Zoom().Down(); k >= 0)
        OnZoom(ID_ZOOM_25 + k);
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
        ViewPrinting::PrintPicture(pDC, img, m_rcPrint);
        return;
    }
    DrawImageModes(pDC, img);
}

void CKurvexView::DrawImageModes(QPainter *pDC, const CDibImage &img)
{
    const Size client = GetClientRect().GetSize();
    if (client.cx <= 0 || client.cy <= 0)
        return;
    const Point sp = GetScrollPosition();
    if (m_nZoomIndex == ZOOM_FILL) {
        m_picture.PaintFill(*pDC, img, client, sp, ScreenSize());
        return;
    }
    m_picture.PaintPicture(*pDC, img, Zoom(), client, sp, m_bGrid, ScreenSize());
    DrawOverlays(pDC, Size(Zoom().ImageToScreen(img.GetWidth()), Zoom().ImageToScreen(img.GetHeight())));
    pDC->setClipping(false);
}

void CKurvexView::DrawOverlays(QPainter *pDC, Size zoomed)
{
    COverlayPainter overlay(*pDC, GetClientRect().GetSize(), font());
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
        p.graphCount = std::clamp(m_nGraphCount, 0, MAX_GRAPH_POINTS);
        overlay.DrawProcessing(p);
    }
}

void CKurvexView::UpdateHandleRects()
{
    m_handles = ComputeHandleRects(m_calib, Zoom());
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
    ViewMouseContext ctx(*this);
    ctx.nFlags = nFlags;
    ctx.point = point;
    ctx.button = button;
    const Point sp = GetScrollPosition();
    ctx.L = Point(SatAdd(point.x, sp.x), SatAdd(point.y, sp.y));
    UpdateHandleRects();
    return ctx;
}

void CKurvexView::OnLButtonDown(unsigned nFlags, Point point)
{
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_LBUTTON);
    // The left button does nothing without a picture or in Fill.
    if (IsImageLoaded() && m_nZoomIndex != ZOOM_FILL)
        m_tools.Press(ctx);
    setFocus(Qt::MouseFocusReason);
}

void CKurvexView::OnLButtonUp(unsigned nFlags, Point point)
{
    if (!IsImageLoaded())
        return;
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_LBUTTON);
    m_tools.Release(ctx);
}

void CKurvexView::OnRButtonDown(unsigned nFlags, Point point)
{
    ViewMouseContext ctx = BeginMouse(nFlags, point, MK_RBUTTON);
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
    ViewMouseContext ctx = BeginMouse(nFlags, point, 0);
    if (!IsImageLoaded())
        return;
    Point pixel;
    const bool overPicture = ClientToImagePixel(point, pixel);
    if (m_nZoomIndex != ZOOM_FILL) {
        m_tools.Move(ctx);
        if (const std::optional<QCursor> cursor = m_tools.CursorAt(ctx))
            viewport()->setCursor(*cursor);
        ShowPixelInformation(overPicture, pixel);
    }
    if (m_pFrame && m_pFrame->IsPointOverFloatingBar(viewport()->mapToGlobal(ToQPoint(point))))
        ClearPixelPanes();
}

void CKurvexView::mousePressEvent(QMouseEvent *event)
{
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

// ---------------------------------------------------------------- image intake and files

void CKurvexView::SetDocumentTitle(const QString &title)
{
    // The frame's caption follows the document's title.
    if (m_pDocument)
        m_pDocument->SetTitle(title);
}

void CKurvexView::ResetViewAfterIntake()
{
    PictureChanged();
    const bool loaded = IsImageLoaded();
    const Size total = loaded ? Size(m_imgSource.GetWidth() - 1, m_imgSource.GetHeight() - 1) : Size(0, 0);
    SetScrollSizesClientPage(total, Size(1, 1));
    m_nMagX = m_nMagY = 1;
    m_nZoomIndex = ZOOM_100;
    m_nDisplayMode = DISPLAY_SOURCE;
    if (loaded) {
        SetDefaultHandlePositions();
        m_nGraphCount = 0;
    }
}

bool CKurvexView::LoadImageFile(const QString &path)
{
    const QString name = ImageFiles::FileNameAndExtension(path);
    // A picture too large for this machine is refused before the pictures on show are let go.
    if (const HRESULT refused = CheckImageFile(path); refused == E_OUTOFMEMORY) {
        kit::AfxMessageBox(QStringLiteral("Load image failed:\n") + ImageFiles::HexCode(refused), kit::MB_OK);
        return false;
    }
    bool ok;
    {
        CWaitCursor wait;
        const HRESULT hr = ImageFiles::LoadPicturePair(path, m_imgSource, m_imgProcess);
        ok = SUCCEEDED(hr);
        if (!ok) {
            // The box is answered with the ordinary pointer, as over any other window.
            wait.Pause();
            kit::AfxMessageBox(QStringLiteral("Load image failed:\n") + ImageFiles::HexCode(hr), kit::MB_OK);
            wait.Resume();
            SetDocumentTitle(QString());
        } else {
            SetDocumentTitle(name);
        }
        ResetViewAfterIntake();
        if (ok)
            m_picture.ResetBuffer(ScreenSize());
        ShowWholeView();
    }
    // Brings the frame forward, also after a drop from another program.
    if (QWidget *top = window())
        top->activateWindow();
    return ok;
}

void CKurvexView::SetImageFromDib(const uint8_t *block, size_t length)
{
    ImageFiles::PicturePairFromPackedDib(block, length, m_imgSource, m_imgProcess);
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
        kit::AfxMessageBox(QStringLiteral("GetExporterFilter failed:\n") + ImageFiles::HexCode(hr),
                           kit::MB_OK);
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
    if (!kit::RunFileDialog(kit::FileDialogKind::Save, QStringLiteral("Save Image File"),
                            ImageFiles::SaveFilter(), &path, QStringLiteral("untitled")))
        return;
    const CDibImage &img = m_nDisplayMode == DISPLAY_PROCESSING ? m_imgProcess : m_imgSource;
    const HRESULT hr = WriteImageFile(img, path);
    if (FAILED(hr))
        kit::AfxMessageBox(QStringLiteral("Save image failed:\n") + ImageFiles::HexCode(hr), kit::MB_OK);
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

void CKurvexView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ImageFiles::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ImageFiles::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dropEvent(QDropEvent *event)
{
    const QStringList files = ImageFiles::LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}
