// The kit's resizable docking bar: a dock widget that remembers one desired size for each
// docking state (docked at the top or bottom, docked left or right, floating) and takes it
// when it enters that state, or more where its content needs more (a page that grew for
// its texts); when the content comes to need more later, the bar grows to it.
#pragma once

#include <QDockWidget>
#include <QSize>

class QMainWindow;

namespace kit {

class ControlBar : public QDockWidget
{
    Q_OBJECT
  public:
    ControlBar(int id, const QString &title, QWidget *parent = nullptr);

    int GetDlgCtrlID() const { return m_nID; }

    void SetInitDesiredSizeHorizontal(const QSize &size) { m_sizeHorz = size; }
    void SetInitDesiredSizeVertical(const QSize &size) { m_sizeVert = size; }
    void SetInitDesiredSizeFloating(const QSize &size) { m_sizeFloat = size; }
    QSize DesiredSizeHorizontal() const { return m_sizeHorz; }
    QSize DesiredSizeVertical() const { return m_sizeVert; }
    QSize DesiredSizeFloating() const { return m_sizeFloat; }

    // The size for the bar's present state.
    QSize DesiredSize() const;
    // Gives the bar the size of its present state, or what its content needs where that is
    // more (docked bars through their main window).
    void ApplyDesiredSize();

    // Where the bar is docked in its main window; Qt::NoDockWidgetArea while floating.
    Qt::DockWidgetArea DockArea() const;

  protected:
    bool event(QEvent *event) override;

  private:
    QMainWindow *MainWindow() const;
    // Gives the bar the size its content needs where it has less now.
    void GrowToContent();
    bool m_bGrowPending = false;

    int m_nID;
    QSize m_sizeHorz{200, 100};
    QSize m_sizeVert{100, 200};
    QSize m_sizeFloat{200, 200};
};

} // namespace kit
