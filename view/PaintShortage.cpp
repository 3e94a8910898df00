#include "view/PaintShortage.h"

#include "res/Resources.h"
#include "view/ViewFrame.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <new>

void ShowPaintShortage(QWidget *surface, const QRect &area, const QColor &ground, IViewFrame *frame)
{
    QPainter dc(surface);
    dc.fillRect(area, ground);
    if (!frame)
        return;
    try {
        // After the paint: the status bar lays out and repaints its panes at once.
        QMetaObject::invokeMethod(
            surface,
            [frame] {
                try {
                    frame->SetStatusPaneText(ID_SEPARATOR, QStringLiteral("Out of memory."));
                } catch (const std::bad_alloc &) {
                    // still short; the ground says enough
                }
            },
            Qt::QueuedConnection);
    } catch (const std::bad_alloc &) {
        // as above
    }
}
