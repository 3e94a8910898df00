// The view's picture commands: black and white, which picture is shown, the transform type
// and the transform itself. The pixel work is the core's (view/core/BwConvert.h,
// view/core/Rectify.h); this file runs it on the view's pictures with the status bar's
// progress pane and the Esc poll, and shows the result.
#include "view/KurvexView.h"

#include "core/pictures/BwConvert.h"
#include "core/pictures/DibPixel.h"
#include "core/pictures/Rectify.h"
#include "kit/Exceptions.h"
#include "platform/EscPoll.h"
#include "view/DialogPageGridPoints.h"
#include "view/ViewFrame.h"
#include "view/WaitCursor.h"

#include <QApplication>

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace {

// The progress pane for one pixel loop: shown with the range 0..100, moved only when the
// percentage changes, and gone however the loop ends.
class ProgressPane
{
  public:
    explicit ProgressPane(IViewFrame *frame) : m_frame(frame)
    {
        if (m_frame) {
            m_frame->ShowProgressPane();
            m_frame->SetProgressRangePercent();
        }
    }
    ~ProgressPane()
    {
        if (m_frame)
            m_frame->HideProgressPane();
    }
    ProgressPane(const ProgressPane &) = delete;
    ProgressPane &operator=(const ProgressPane &) = delete;

    ProgressFn Sink()
    {
        return [this](int percent) {
            if (m_frame && percent != m_nLast) {
                m_nLast = percent;
                m_frame->SetProgressPos(percent);
            }
        };
    }

  private:
    IViewFrame *m_frame;
    int m_nLast = -1;
};

// Holds the view's paints off while a loop writes one of its pictures; afterwards the
// reduced copies are dropped and the whole view is painted at once.
class PixelLoop
{
  public:
    explicit PixelLoop(CKurvexView &view) : m_view(view) { m_view.m_bPixelLoop = true; }
    ~PixelLoop()
    {
        m_view.m_bPixelLoop = false;
        m_view.PictureChanged();
        m_view.viewport()->repaint();
    }
    PixelLoop(const PixelLoop &) = delete;
    PixelLoop &operator=(const PixelLoop &) = delete;

  private:
    CKurvexView &m_view;
};

// One straightening run: the pane goes and the processing image is shown however the run
// ends (Esc, an exception).
class RectifyRun
{
  public:
    explicit RectifyRun(CKurvexView &view) : m_view(view), m_loop(view), m_pane(view.GetFrame()) {}
    ~RectifyRun() { m_view.m_nDisplayMode = CKurvexView::DISPLAY_PROCESSING; }
    RectifyRun(const RectifyRun &) = delete;
    RectifyRun &operator=(const RectifyRun &) = delete;

    ProgressFn Sink() { return m_pane.Sink(); }

  private:
    CKurvexView &m_view;
    PixelLoop m_loop; // ends after the pane, so its paint shows the final state
    ProgressPane m_pane;
};

// Shows the view's new state now rather than when the loop is next idle.
void RepaintNow(CKurvexView &view)
{
    view.viewport()->repaint();
}

// A picture that shares its pixels with the other one gets its own copy before a command
// writes it. When that copy cannot be had the command is over before it began, with the word
// any command that runs out of memory ends with.
bool OwnPixels(CDibImage &img, CWaitCursor *wait = nullptr)
{
    if (img.Detach())
        return true;
    if (wait)
        wait->Pause();
    kit::ReportException(std::make_exception_ptr(std::bad_alloc()));
    return false;
}

} // namespace

void CKurvexView::GetDibPixel(int pitch, int x, int y, int bpp, const uint8_t *bits, uint8_t value[4],
                              uint8_t mask[4])
{
    ::GetDibPixel(pitch, x, y, bpp, bits, value, mask);
}

int CKurvexView::SetDibPixel(int pitch, int x, int y, const uint8_t value[4], const uint8_t mask[4], int bpp,
                             uint8_t *bits)
{
    return ::SetDibPixel(pitch, x, y, value, mask, bpp, bits);
}

// ---------------------------------------------------------------- black and white

void CKurvexView::OnConvertToBw()
{
    CDibImage &img = m_nDisplayMode == DISPLAY_SOURCE ? m_imgSource : m_imgProcess;
    if (img.IsNull())
        return;
    CWaitCursor wait;
    if (BwConvertsColorTable(img.GetBPP())) {
        // The table is each picture's own: the shared pixels stay shared.
        PixelLoop loop(*this);
        const int n = img.GetMaxColorTableEntries();
        std::vector<RGBQUAD> table(static_cast<size_t>(n));
        img.GetColorTable(0, unsigned(n), table.data());
        DibBits colors;
        colors.bpp = img.GetBPP();
        colors.colors = table.data();
        colors.colorCount = n;
        GreyColorTable(colors);
        img.SetColorTable(0, unsigned(n), table.data());
        return;
    }
    if (!OwnPixels(img, &wait))
        return;
    PixelLoop loop(*this);
    ProgressPane pane(GetFrame());
    GreyPixels(img.WritableBits(), pane.Sink());
}

// ---------------------------------------------------------------- picture on show

void CKurvexView::OnShowSourceImage()
{
    m_nDisplayMode = DISPLAY_SOURCE;
    setFocus(Qt::OtherFocusReason);
    RepaintNow(*this);
}

void CKurvexView::OnUpdateShowSourceImage(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nDisplayMode == DISPLAY_SOURCE);
}

void CKurvexView::OnShowProcessingImage()
{
    m_nDisplayMode = DISPLAY_PROCESSING;
    setFocus(Qt::OtherFocusReason);
    RepaintNow(*this);
}

void CKurvexView::OnUpdateShowProcessingImage(kit::CmdUI &ui)
{
    const bool processing = m_nDisplayMode == DISPLAY_PROCESSING;
    ui.Enable(IsImageLoaded());
    ui.SetCheck(processing);
    // The axis values belong to the processing image: they can be typed only while it shows.
    if (m_pFrame)
        if (CDialogPageGridPoints *page = m_pFrame->GetPointsPage())
            page->EnableScaleControls(IsImageLoaded() && processing);
}

// ---------------------------------------------------------------- transform type

void CKurvexView::OnTransformTypeAffine()
{
    m_nTransformType = TRANSFORM_AFFINE;
    // The handles of the chosen type are on the source image.
    m_nDisplayMode = DISPLAY_SOURCE;
    RepaintNow(*this);
}

void CKurvexView::OnUpdateTransformTypeAffine(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nTransformType == TRANSFORM_AFFINE);
}

void CKurvexView::OnTransformType4Point()
{
    m_nTransformType = TRANSFORM_4POINT_MAPPING;
    m_nDisplayMode = DISPLAY_SOURCE;
    RepaintNow(*this);
}

void CKurvexView::OnUpdateTransformType4Point(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_nTransformType == TRANSFORM_4POINT_MAPPING);
}

// ---------------------------------------------------------------- transform

void CKurvexView::OnTransform()
{
    if (m_nTransformType == TRANSFORM_AFFINE)
        TransformAffine();
    else if (m_nTransformType == TRANSFORM_4POINT_MAPPING)
        TransformFourPoint();
}

void CKurvexView::TransformFourPoint()
{
    if (!IsImageLoaded() || !OwnPixels(m_imgProcess))
        return;
    RectifyRun run(*this);
    // The two pictures share one format, so the pass is never refused.
    static_cast<void>(::TransformFourPoint(m_imgSource.Bits(), m_imgProcess.WritableBits(),
                                           m_calib.m_ptCorner, run.Sink()));
}

void CKurvexView::TransformAffine()
{
    if (!IsImageLoaded() || !OwnPixels(m_imgProcess))
        return;
    RectifyRun run(*this);
    // Never refused (see above); Esc keeps the rows done, as the user asked.
    static_cast<void>(::TransformAffine(m_imgSource.Bits(), m_imgProcess.WritableBits(), m_calib.m_ptAffine,
                                        run.Sink(), PollEscKey));
}
