/*
 * Picks one of three remembered sizes by where the bar sits and applies it at every docking
 * change. Docked bars are sized through their main window's resizeDocks, floating ones by resizing
 * the window itself. Layout requests queue one deferred check that grows the bar to its content's
 * size hint and never shrinks it.
 */
#include "kit/ControlBar.h"

#include <QEvent>
#include <QMainWindow>

namespace kit {

ControlBar::ControlBar(int id, const QString &title, QWidget *parent) : QDockWidget(title, parent), m_nID(id)
{
    setObjectName(QStringLiteral("ControlBar%1").arg(id));
    connect(this, &QDockWidget::dockLocationChanged, this,
            [this](Qt::DockWidgetArea) { ApplyDesiredSize(); });
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool) { ApplyDesiredSize(); });
}

QMainWindow *ControlBar::MainWindow() const
{
    // Walks up the parents instead of taking the direct parent, so the main window is found
    // wherever the bar sits among its ancestors.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *mw = qobject_cast<QMainWindow *>(w))
            return mw;
    return nullptr;
}

Qt::DockWidgetArea ControlBar::DockArea() const
{
    if (isFloating())
        return Qt::NoDockWidgetArea;
    QMainWindow *mw = MainWindow();
    // dockWidgetArea takes a non-const pointer, hence the cast in this const method.
    return mw ? mw->dockWidgetArea(const_cast<ControlBar *>(this)) : Qt::NoDockWidgetArea;
}

QSize ControlBar::DesiredSize() const
{
    switch (DockArea()) {
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        return m_sizeHorz;
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
        return m_sizeVert;
    default:
        return m_sizeFloat;
    }
}

void ControlBar::ApplyDesiredSize()
{
    // the content's wish with the bar's caption and frame around it
    const QSize size = DesiredSize().expandedTo(sizeHint());
    if (isFloating()) {
        resize(size);
        return;
    }
    QMainWindow *mw = MainWindow();
    if (!mw)
        return;
    switch (DockArea()) {
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        // Top and bottom bars share the area's width, so only the height is set; left and right
        // bars get only their width.
        mw->resizeDocks({this}, {size.height()}, Qt::Vertical);
        break;
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
        mw->resizeDocks({this}, {size.width()}, Qt::Horizontal);
        break;
    default:
        break;
    }
}

void ControlBar::GrowToContent()
{
    const QSize need = sizeHint();
    if (isFloating()) {
        if (width() < need.width() || height() < need.height())
            resize(size().expandedTo(need));
        return;
    }
    QMainWindow *mw = MainWindow();
    // A hidden docked bar is left alone.
    if (!mw || isHidden())
        return;
    switch (DockArea()) {
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        if (height() < need.height())
            mw->resizeDocks({this}, {need.height()}, Qt::Vertical);
        break;
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
        if (width() < need.width())
            mw->resizeDocks({this}, {need.width()}, Qt::Horizontal);
        break;
    default:
        break;
    }
}

bool ControlBar::event(QEvent *event)
{
    const bool done = QDockWidget::event(event);
    // m_bGrowPending folds a burst of layout requests into one queued call, and the queued call
    // runs after this event has been handled.
    if (event->type() == QEvent::LayoutRequest && !m_bGrowPending) {
        m_bGrowPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bGrowPending = false;
                GrowToContent();
            },
            Qt::QueuedConnection);
    }
    return done;
}

} // namespace kit
