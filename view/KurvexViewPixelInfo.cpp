// The two status panes that follow the cursor and the pixel-information tip.
#include "view/KurvexView.h"

#include "core/pictures/PixelInfo.h"
#include "platform/QtGeometry.h"
#include "res/Resources.h"
#include "view/PixelTip.h"
#include "view/ViewFrame.h"

#include <QEvent>

#include <utility>

void CKurvexView::ShowPixelInformation(bool overPicture, Point pixel)
{
    if (!overPicture) {
        ClearPixelPanes();
        viewport()->setCursor(m_cursors.arrow);
        // A tip left standing over other windows would point at nothing.
        m_wndPixelTip->Hide();
        return;
    }
    const CDibImage &img = m_nDisplayMode == DISPLAY_SOURCE ? m_imgSource : m_imgProcess;
    const ConstDibBits bits = std::as_const(img).Bits();
    const bool graph = m_nDisplayMode == DISPLAY_GRAPH;
    if (m_pFrame) {
        m_pFrame->SetStatusPaneText(ID_INDICATOR_POSITION,
                                    graph ? QString()
                                          : QString::fromLatin1(PixelPositionText(pixel.x, pixel.y)));
        m_pFrame->SetStatusPaneText(
            ID_INDICATOR_COLOR,
            graph ? QString() : QString::fromLatin1(PixelColorText(DibPixelColor(bits, pixel.x, pixel.y))));
    }
    m_wndPixelTip->SetText(QString::fromLatin1(PixelTipText(bits, pixel.x, pixel.y)));
    if (!m_bPixelInfo || graph) {
        m_wndPixelTip->Hide();
        return;
    }
    const Rect rc = GetPixelScreenRectClipped(pixel.x, pixel.y);
    const QRect exclude(viewport()->mapToGlobal(QPoint(rc.left, rc.top)), QSize(rc.Width(), rc.Height()));
    m_wndPixelTip->Show(this, exclude);
}

void CKurvexView::ClearPixelPanes()
{
    if (!m_pFrame)
        return;
    m_pFrame->SetStatusPaneText(ID_INDICATOR_POSITION, QString());
    m_pFrame->SetStatusPaneText(ID_INDICATOR_COLOR, QString());
}

bool CKurvexView::viewportEvent(QEvent *event)
{
    // Moves over the picture hold no capture here, so leaving the view is a leave event
    // rather than a last move off the picture; it ends the same way. In Fill the panes keep
    // their texts.
    if (event->type() == QEvent::Leave && IsImageLoaded()) {
        if (m_nZoomIndex != ZOOM_FILL)
            ClearPixelPanes();
        m_wndPixelTip->Hide();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CKurvexView::OnPixelInfo()
{
    m_bPixelInfo = !m_bPixelInfo;
    if (!m_bPixelInfo)
        m_wndPixelTip->Hide();
}

void CKurvexView::OnUpdatePixelInfo(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
    ui.SetCheck(m_bPixelInfo);
}
