// The document's only view: a scrolling image view that owns the pictures, the zoom, the
// calibration handles, the picked points, the fitting arrays, the graph data and the report.
// Fields are public in the class library's style: the point, fit and graph code reads and
// writes them directly.
#pragma once

#include "kit/Command.h"
#include "platform/QtGeometry.h"
#include "platform/core/DibImage.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>

class CKurvexDoc;
class QDialog;
class QPainter;
class QPrinter;

class CKurvexView : public QAbstractScrollArea, public kit::CmdTarget
{
    Q_OBJECT
  public:
    enum DisplayMode { DISPLAY_SOURCE = 0, DISPLAY_PROCESSING = 1, DISPLAY_GRAPH = 2 };
    enum ZoomIndex {
        ZOOM_25 = 0,
        ZOOM_50,
        ZOOM_100,
        ZOOM_200,
        ZOOM_400,
        ZOOM_800,
        ZOOM_1600,
        ZOOM_3200,
        ZOOM_FILL
    };
    enum PointMode { POINT_MODE_NONE = 0, POINT_MODE_ARRANGE = 1, POINT_MODE_DELETE = 2 };
    enum TransformType { TRANSFORM_AFFINE = 0, TRANSFORM_4POINT_MAPPING = 1 };
    enum HandleId {
        HANDLE_NONE = -1,
        HANDLE_LEFT_TOP = 0,
        HANDLE_RIGHT_TOP = 1,
        HANDLE_RIGHT_BOTTOM = 2,
        HANDLE_LEFT_BOTTOM = 3,
        HANDLE_Y_AXIS = 4,
        HANDLE_ORIGIN = 5,
        HANDLE_X_AXIS = 6,
        HANDLE_ROTATION_CENTER = 7,
        HANDLE_XMIN = 8,
        HANDLE_XMAX = 9,
        HANDLE_YMIN = 10,
        HANDLE_YMAX = 11,
    };
    static constexpr int MAX_POINTS = 100; // picked-point slots
    static constexpr int MAX_GRAPH_POINTS = 100;

    explicit CKurvexView(QWidget *parent = nullptr);
    ~CKurvexView() override;

    CKurvexDoc *GetDocument() const { return m_pDocument; }
    void SetDocument(CKurvexDoc *doc) { m_pDocument = doc; }

    // ---- class and state ----
    // Called once by the frame after the document was opened or made new.
    virtual void OnInitialUpdate();
    // Paints the window's own background where the paint routine will not cover the view
    // (no picture, or graph mode); always true, as the message handler answers.
    bool OnEraseBkgnd(QPainter *pDC);
    void OnHScroll(int position);
    void OnVScroll(int position);
    bool IsImageLoaded() const { return !m_imgSource.IsNull(); }

    // Scrolling in the class library's terms; device and logical units are the same.
    Point GetScrollPosition() const;
    void ScrollToPosition(Point pt);
    void ScrollToDevicePosition(Point pt) { ScrollToPosition(pt); }
    Size GetTotalSize() const { return m_totalLog; }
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
    // Where a W x H picture goes on a page: a margin of a sixteenth, the ratio kept.
    static Rect PrintImageRect(const Rect &page, int W, int H);
    // The printer settings the print commands and "Print Setup" share.
    static QPrinter &SharedPrinter();
    // "Print Setup": the page set-up dialog on the shared printer.
    static void DoPrintSetup(QWidget *parent);
    // Modal dialogs of the print commands go through here; a test installs a runner that
    // answers them (the result is what exec() would give).
    using DialogRunner = std::function<int(QDialog &)>;
    static DialogRunner SetDialogRunner(DialogRunner runner);

    // ---- zoom, conversions, scrolling ----
    void ImageToScreen(int &v) const;
    void ImageToScreenPt(Point &pt) const;
    void ImageToScreenRect(Rect &rc) const;
    void ScreenToImage(int &v) const;
    void ScreenToImagePt(Point &pt) const;
    Rect GetPixelScreenRect(int x, int y) const;
    Rect GetPixelScreenRectClipped(int x, int y) const;
    bool ClientToImagePixel(Point client, Point &pixel) const;
    bool ClientToImagePixelClamped(Point client, Point &pixel) const;
    // Image pixel under a client point, neither tested nor clamped against the picture.
    Point ClientToImageUnclamped(Point client) const;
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
    void UpdateHandleRects();
    static void InflateHandleRect(Rect &rc);
    // The handle of an image pixel in the painter's logical coordinates, at least 8 x 8.
    Rect HandleRectAt(const Point &pt) const;

    // ---- image intake and files ----
    // Loads a picture into both images; false (after its message) when it cannot.
    bool LoadImageFile(const QString &path);
    // A packed bitmap (header, colour table, bits) of the given length as the new pictures.
    // Throws CNotSupportedException for a block it cannot take; the pictures shown stay.
    void SetImageFromDib(const uint8_t *block, size_t length);
    void SetDefaultHandlePositions();
    void ResetViewAfterIntake();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnUpdateFileCommands(kit::CmdUI &ui);
    void OnDropFiles(const QStringList &paths);
    void SaveGraphImage();

    // ---- fields ----
    int m_nDisplayMode = DISPLAY_SOURCE;
    CDibImage m_imgSource;
    CDibImage m_imgProcess;
    CDibImage m_imgBuffer; // paint buffer, always 32 bits per pixel
    Point m_ptPanAnchor{-1, -1};
    int m_nMagX = 1, m_nMagY = 1;
    bool m_bPixelInfo = false;
    int m_nZoomIndex = ZOOM_100;
    Rect m_rcPrint;
    QPen m_penGrid;
    bool m_bGrid = false;
    int m_nTransformType = TRANSFORM_AFFINE;
    Point m_ptCorner[4];
    Rect m_rcCornerHandle[4];
    Point m_ptAffine[4];
    Rect m_rcAffineHandle[4];
    Point m_ptScaleMarker[4];
    Rect m_rcMarkerHandle[4];
    int m_nDragHandle = HANDLE_NONE;
    Point m_ptRubberLast;
    bool m_bRubberShown = false;
    int m_nBoxXMin = 0, m_nBoxXMax = 0, m_nBoxYMin = 0, m_nBoxYMax = 0;
    Point m_ptRaw[MAX_POINTS];
    Point m_ptSelected{-1, -1};
    int m_nPointMode = POINT_MODE_ARRANGE;
    QCursor m_hCursorArrow;
    QCursor m_hCursorArrange;
    QCursor m_hCursorDelete;
    bool m_bDeleteRect = false;
    Point m_ptDeleteStart, m_ptDeleteEnd;
    int m_nFitCount = 0;
    double m_dFitX[MAX_POINTS] = {};
    double m_dFitY[MAX_POINTS] = {};
    QString m_strReport;
    int m_nGraphCount = 0;
    Rect m_rcGraph;
    Rect m_rcGraphScreen;
    double m_dGraphXMin = 0, m_dGraphXMax = 0, m_dGraphYMin = 0, m_dGraphYMax = 0;
    bool m_bGraphGridX = false, m_bGraphGridY = false;
    bool m_bGraphLogX = false, m_bGraphLogY = false;
    bool m_bGraphSelected = false;
    Rect m_rcGraphHandle[4];
    bool m_bGraphCornerDrag[4] = {false, false, false, false};
    Point m_ptGraphAnchor;
    Point m_ptGraphMouse;
    bool m_bGraphMoving = false;
    double m_dGraphX[MAX_GRAPH_POINTS] = {};
    double m_dGraphY[MAX_GRAPH_POINTS] = {};
    int m_nGraphPixelX[MAX_GRAPH_POINTS] = {};
    int m_nGraphPixelY[MAX_GRAPH_POINTS] = {};

    // The background outside the picture and the overlay colour.
    static constexpr QRgb kBackground = 0xFFE6F0FF; // RGB(230, 240, 255)
    static constexpr QRgb kOverlay = 0xFFFF0000;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void MapMessages();
    void UpdateBars();
    void EnsureBuffer(int width, int height);
    void DrawImageModes(QPainter *pDC, const CDibImage &img);
    void DrawGridIntoBuffer(QImage &buf, const Rect &visible, int bw, int bh) const;
    void DrawOverlays(QPainter *pDC, int sW, int sH);
    void DrawLabel(QPainter *pDC, const QString &text, int x, int y, bool rightAligned);
    void SetFrameText(const QString &text);
    void SetDocumentTitle(const QString &title);
    void ShowWholeView();

    CKurvexDoc *m_pDocument = nullptr;
    Size m_totalLog; // scroll total
    Size m_pageDev, m_lineDev;
};
