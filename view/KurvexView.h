// The document's only view: a scrolling image view that owns the pictures, the zoom, the
// calibration, the picked points, the fitting arrays, the graph data and the report. It is
// wiring: the calibration, the picked points, the last fit and its graph are Qt-free models,
// each replaced whole by the function that computes it; the zoom mapping, the picture and
// overlay painters, image intake and printing are types of their own, and the mouse modes
// are tool objects. Fields are public in the class library's style; the point slots, the
// fitting points, the report and the graph's points also keep their long-standing names, as
// references into the models.
#pragma once

#include "core/calibration/CalibrationState.h"
#include "core/calibration/HandleGeometry.h"
#include "core/calibration/PickedPoints.h"
#include "core/calibration/ScrollSizes.h"
#include "core/calibration/ViewTypes.h"
#include "core/calibration/ZoomMapping.h"
#include "core/fit/FittedCurve.h"
#include "core/fit/GraphData.h"
#include "core/pictures/DibImage.h"
#include "kit/Command.h"
#include "platform/QtGeometry.h"
#include "view/GraphFrameTool.h"
#include "view/HandleDragTool.h"
#include "view/OverlayPainter.h"
#include "view/PanTool.h"
#include "view/PicturePainter.h"
#include "view/PointsTool.h"
#include "view/ViewPrinting.h"
#include "view/ViewTool.h"
#include "view/ViewToolHost.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CPixelTipWnd;
class IViewFrame;
class QPainter;
struct FitRunResult;
class QPrinter;

namespace kit {
class Document;
}

class CKurvexView : public QAbstractScrollArea, public kit::CmdTarget
{
    Q_OBJECT
  public:
    using DisplayMode = ::DisplayMode;
    using ZoomIndex = ::ZoomIndex;
    using PointMode = ::PointMode;
    using TransformType = ::TransformType;
    using HandleId = ::HandleId;
    using enum ::DisplayMode;
    using enum ::ZoomIndex;
    using enum ::PointMode;
    using enum ::TransformType;
    using enum ::HandleId;
    static constexpr int MAX_POINTS = PickedPoints::kSlots; // picked-point slots
    static constexpr int MAX_GRAPH_POINTS = kFitMaxPoints;

    explicit CKurvexView(QWidget *parent = nullptr);
    ~CKurvexView() override;

    kit::Document *GetDocument() const { return m_pDocument; }
    void SetDocument(kit::Document *doc) { m_pDocument = doc; }
    // The main frame's pages and status services; nullptr outside a frame.
    IViewFrame *GetFrame() const { return m_pFrame; }
    void SetFrame(IViewFrame *frame) { m_pFrame = frame; }

    // ---- class and state ----
    // Called once by the frame after the document was opened or made new.
    virtual void OnInitialUpdate();
    // Paints the window's own background where the paint routine will not cover the view
    // (no picture, or graph mode); always true, as the message handler answers.
    bool OnEraseBkgnd(QPainter *pDC);
    void OnHScroll(int position);
    void OnVScroll(int position);
    bool IsImageLoaded() const { return !m_imgSource.IsNull(); }
    // Width and height of the source picture (0 x 0 without one).
    Size PictureSize() const { return Size(m_imgSource.GetWidth(), m_imgSource.GetHeight()); }

    // Scrolling in the class library's terms; device and logical units are the same.
    Point GetScrollPosition() const;
    void ScrollToPosition(Point pt);
    void ScrollToDevicePosition(Point pt) { ScrollToPosition(pt); }
    Size GetTotalSize() const { return m_scroll.Total(); }
    // A fixed page size; without one a tenth of the total, as the class library does.
    void SetScrollSizes(Size total, Size page = Size(), Size line = Size());
    // Largest scroll position of a direction (0 when it has no bar).
    int GetScrollLimitH() const;
    int GetScrollLimitV() const;
    Rect GetClientRect() const;
    // Puts the scroll origin on a painter of the viewport, as for a client device context.
    void OnPrepareDC(QPainter *pDC) const;

    // ---- printing ----
    void OnFilePrint();
    void OnFilePrintPreview();
    // Prints the current picture on an already set-up printer, one page.
    bool PrintTo(QPrinter *printer);
    void OnPrint(QPainter *pDC, const Rect &rectDraw);
    static Rect PrintImageRect(const Rect &page, int W, int H)
    {
        return ViewPrinting::PrintImageRect(page, W, H);
    }
    static QPrinter &SharedPrinter() { return ViewPrinting::SharedPrinter(); }
    static void DoPrintSetup(QWidget *parent) { ViewPrinting::DoPrintSetup(parent); }

    // ---- zoom, conversions, scrolling ----
    ZoomMapping Zoom() const { return ZoomMapping(m_nZoomIndex); }
    // Zoom, scroll position, client size and picture size as they stand now.
    ViewPlacement Placement() const;
    void ImageToScreen(int &v) const { v = Zoom().ImageToScreen(v); }
    void ImageToScreenPt(Point &pt) const { pt = Zoom().ImageToScreen(pt); }
    void ImageToScreenRect(Rect &rc) const { rc = Zoom().ImageToScreen(rc); }
    void ScreenToImage(int &v) const { v = Zoom().ScreenToImage(v); }
    void ScreenToImagePt(Point &pt) const { pt = Zoom().ScreenToImage(pt); }
    Rect GetPixelScreenRect(int x, int y) const;
    Rect GetPixelScreenRectClipped(int x, int y) const;
    bool ClientToImagePixel(Point client, Point &pixel) const;
    bool ClientToImagePixelClamped(Point client, Point &pixel) const;
    Point GetCenterImagePoint() const;
    void ScrollToCenterPoint(int x, int y);

    void OnZoom(int id);
    void OnUpdateZoom(kit::CmdUI &ui);
    void OnZoomUp();
    void OnZoomDown();
    void OnUpdateImageCommand(kit::CmdUI &ui);
    void OnSize();
    void OnGrid();
    void OnUpdateGrid(kit::CmdUI &ui);

    // ---- painting ----
    // The paint routine. On the screen the painter carries the scroll origin (OnPrepareDC);
    // when printing, m_rcPrint holds the page.
    void OnDraw(QPainter *pDC, bool bPrinting = false);
    void DrawGraph(QPainter *pDC, bool bPrinting);
    // The twelve handle rectangles from the calibration at the current zoom (screen pixels)
    // and, with a picture, the calibration box from the markers. The paint routine and every
    // mouse handler call it before they use either.
    void UpdateHandleRects();
    static void InflateHandleRect(Rect &rc) { ::InflateHandleRect(rc); }
    // The handle of an image pixel in screen pixels, at least 8 x 8.
    Rect HandleRectAt(const Point &pt) const { return HandleScreenRect(pt, Zoom()); }
    // To be called whenever the pixels of either picture change (every intake does it; the
    // transforms and the black-and-white conversion too): drops what was made from them.
    void PictureChanged();
    const CPicturePainter &PicturePainter() const { return m_picture; }
    // Asks for a repaint of the whole view (the paint follows when the loop is idle).
    void ShowWholeView();

    // ---- mouse ----
    // The handlers of the mouse messages, with the keys and buttons held (MK_ flags) and the
    // point in client pixels. They give the message to the tools (view/ViewTool.h).
    void OnLButtonDown(unsigned nFlags, Point point);
    void OnLButtonUp(unsigned nFlags, Point point);
    void OnRButtonDown(unsigned nFlags, Point point);
    void OnRButtonUp(unsigned nFlags, Point point);
    void OnMouseMove(unsigned nFlags, Point point);
    // The wheel, with the point in desktop coordinates: Ctrl zooms about the pixel under the
    // cursor, Shift scrolls sideways, neither scrolls up and down. Always true.
    bool OnMouseWheel(unsigned nFlags, short zDelta, Point pt);
    // Scrolls so that the top-left of image pixel (x, y) comes to client point (cx, cy), as
    // far as the scroll range allows.
    void ScrollToKeepPoint(int x, int y, int cx, int cy);
    // "Pixel Information": the tip beside the pixel under the cursor.
    void OnPixelInfo();
    void OnUpdatePixelInfo(kit::CmdUI &ui);
    // Adds a mouse tool after those there are; the view owns it.
    CViewTool *AddTool(std::unique_ptr<CViewTool> tool) { return m_tools.Add(std::move(tool)); }
    const CViewToolSet &Tools() const { return m_tools; }
    CViewToolSet &Tools() { return m_tools; }
    // What the tools see of the view.
    IViewToolHost &ToolHost() { return *m_pToolHost; }

    // ---- calibration and points ----
    // Recomputes the picked points' calibrated values from the box and the "Points" page,
    // lists them there, keeps the page's calibration copy and fills the fitting arrays.
    // Nothing without a processing picture or a frame; it repaints nothing.
    void RefreshPointsTable();
    // Selects the grid row of the picked point at (x, y), found by the grid's texts.
    void SelectPointRow(int x, int y);
    // A row of the points grid was selected: its pixel becomes the highlighted point.
    void OnPointRowSelected(int row);
    void OnPointsUpdate();
    void OnShowGraph();
    void OnUpdateShowGraph(kit::CmdUI &ui);
    void OnArrangePoint();
    void OnUpdateArrangePoint(kit::CmdUI &ui);
    void OnDeletePoint();
    void OnUpdateDeletePoint(kit::CmdUI &ui);

    // ---- image intake and files ----
    // Loads a picture into both images; false (after its message) when it cannot, and then a
    // picture on show stays with everything it is shown with.
    bool LoadImageFile(const QString &path);
    // A packed bitmap (header, colour table, bits) of the given length as the new pictures.
    // Throws CNotSupportedException for a block it cannot take; the pictures shown stay.
    void SetImageFromDib(const uint8_t *block, size_t length);
    // Pictures already in memory as the new source and processing pictures (of one size and
    // format, as every intake makes them), then the common reset. The title stays.
    void TakePictures(CDibImage source, CDibImage processing);
    void SetDefaultHandlePositions()
    {
        m_calib.SetDefaultPositions(m_imgSource.GetWidth(), m_imgSource.GetHeight());
    }
    // The common reset of every intake.
    void ResetViewAfterIntake();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnUpdateFileCommands(kit::CmdUI &ui);
    void OnDropFiles(const QStringList &paths);
    void SaveGraphImage();
    // The raw points data file.
    void OnSavePointsData();
    void OnOpenPointsData();
    void OnUpdatePointsData(kit::CmdUI &ui);

    // ---- fit run, graph and its exports (view/KurvexViewFit.cpp, view/KurvexViewGraph.cpp) ----
    // "Exec" of the "BasisFunction" page (command 1004).
    void OnExecFit();
    // A successful run's report onto the "SVDFIT Model" page and, with the run's values, into
    // m_fit; its graph into m_graph and onto the "Data" page, which comes to the front, and
    // graph mode.
    void BuildFitReport(const FitRunResult &result);
    void BuildGraphData(const FitRunResult &result);
    // "(Debug Dump)": compiles the formula boxes and shows the messages or the code listing.
    void OnFormulaCheck();
    void OnExportGraphData();
    void OnSaveGraphImage();
    void OnUpdateGraphOutput(kit::CmdUI &ui);

    // ---- black and white, rectification ----
    // One pixel of a bitmap's memory as a value under a mask (platform/core/DibPixel.h).
    static void GetDibPixel(int pitch, int x, int y, int bpp, const uint8_t *bits, uint8_t value[4],
                            uint8_t mask[4]);
    static int SetDibPixel(int pitch, int x, int y, const uint8_t value[4], const uint8_t mask[4], int bpp,
                           uint8_t *bits);
    void OnConvertToBw();
    void OnShowSourceImage();
    void OnUpdateShowSourceImage(kit::CmdUI &ui);
    void OnShowProcessingImage();
    void OnUpdateShowProcessingImage(kit::CmdUI &ui);
    void OnTransformTypeAffine();
    void OnUpdateTransformTypeAffine(kit::CmdUI &ui);
    void OnTransformType4Point();
    void OnUpdateTransformType4Point(kit::CmdUI &ui);
    void OnTransform();
    // Straighten the source into the processing image, which is shown afterwards however the
    // run ended (Esc stops the deskew after a row).
    void TransformFourPoint();
    void TransformAffine();
    // True while a pixel loop writes a picture: the view then paints nothing, since the loop
    // lets paint events through (the progress pane, the Esc poll) while its threads write.
    bool m_bPixelLoop = false;

    // ---- fields ----
    int m_nDisplayMode = DISPLAY_SOURCE;
    CDibImage m_imgSource;
    CDibImage m_imgProcess;
    PanState m_pan;
    int m_nMagX = 1, m_nMagY = 1;
    bool m_bPixelInfo = false;
    CPixelTipWnd *m_wndPixelTip = nullptr; // owned by the view
    int m_nZoomIndex = ZOOM_100;
    Rect m_rcPrint;
    QPen m_penGrid;
    bool m_bGrid = false;
    int m_nTransformType = TRANSFORM_AFFINE;
    // The transform points, the scale markers and the calibration box in one place.
    CCalibration m_calib;
    // The handle rectangles as UpdateHandleRects last made them (screen pixels).
    HandleRects m_handles;
    // The mouse tools' gestures (view/HandleDragTool.h, PointsTool.h, GraphFrameTool.h,
    // PanTool.h) keep their state here.
    HandleDragState m_handleDrag;
    // The picked points in one place: slots, fitting points, table rows.
    PickedPoints m_points;
    Point (&m_ptRaw)[MAX_POINTS] = m_points.ptRaw;
    Point m_ptSelected{-1, -1};
    int m_nPointMode = POINT_MODE_ARRANGE;
    ViewCursors m_cursors;
    DeleteRectState m_deleteRect;
    int &m_nFitCount = m_points.nFitCount;
    double (&m_dFitX)[MAX_POINTS] = m_points.dFitX;
    double (&m_dFitY)[MAX_POINTS] = m_points.dFitY;
    // The last successful fit and its graph.
    FittedCurve m_fit;
    std::string &m_strReport = m_fit.strReport;
    GraphData m_graph;
    int &m_nGraphCount = m_graph.nGraphCount;
    double (&m_dGraphX)[MAX_GRAPH_POINTS] = m_graph.dX;
    double (&m_dGraphY)[MAX_GRAPH_POINTS] = m_graph.dY;
    int (&m_nGraphPixelX)[MAX_GRAPH_POINTS] = m_graph.nPixelX;
    int (&m_nGraphPixelY)[MAX_GRAPH_POINTS] = m_graph.nPixelY;
    // The graph frame as painted, its selection and a drag of it.
    GraphFrameState m_graphFrame;

    // The background outside the picture and the overlay colour.
    static constexpr QRgb kBackground = CPicturePainter::kBackground;
    static constexpr QRgb kOverlay = COverlayPainter::kOverlay;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void MapMessages();
    void UpdateBars();
    void SettleBars();
    // Scroll sizes whose page is the client size, followed across resizes.
    void SetScrollSizesClientPage(Size total, Size line);
    QSize ScreenSize() const;
    void DrawImageModes(QPainter *pDC, const CDibImage &img);
    void DrawOverlays(QPainter *pDC, Size zoomed);
    void SetDocumentTitle(const QString &title);
    // The steps every mouse handler starts with: the point in screen pixels and fresh
    // handle rectangles and calibration box.
    ViewMouseContext BeginMouse(unsigned nFlags, Point point, unsigned button);
    // The status panes and the pixel tip for the pixel under the cursor, or empty panes and
    // no tip when the cursor is off the picture.
    void ShowPixelInformation(bool overPicture, Point pixel);
    void ClearPixelPanes();
    // The view as its mouse tools see it (view/KurvexViewToolHost.cpp).
    std::unique_ptr<IViewToolHost> MakeToolHost();

    kit::Document *m_pDocument = nullptr;
    IViewFrame *m_pFrame = nullptr;
    CPicturePainter m_picture;
    // The client pixels the paint under way must redraw; the whole client when not set.
    std::optional<Rect> m_rcPaint;
    std::unique_ptr<IViewToolHost> m_pToolHost;
    CViewToolSet m_tools;
    CScrollSizes m_scroll;
};
