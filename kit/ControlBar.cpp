#include "kit/ControlBar.h"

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
    const QSize size = DesiredSize();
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

} // namespace kit
