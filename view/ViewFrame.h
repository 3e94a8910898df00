// What the view and its companions need of the main frame: the dialog pages, the two text
// pages, the page selector of the "List Bar" and the status-bar services. The main frame
// implements it; the view finds it through SetFrame.
#pragma once

#include <QPoint>
#include <QString>

class CDialogPageGridPoints;
class CDialogPageBasisFunction;
class CDialogPageGridData;

class IViewFrame
{
  public:
    // Pages of the "List Bar" by their index.
    enum ListPage { LIST_POINTS = 0, LIST_BASIS = 1, LIST_DATA = 2, LIST_HELP = 3 };
    // The text pages of the "Editor bar".
    enum TextPage { TEXT_MODEL = 0, TEXT_INFO = 1 };

    virtual ~IViewFrame() = default;

    virtual CDialogPageGridPoints *GetPointsPage() const = 0;
    virtual CDialogPageBasisFunction *GetBasisPage() const = 0;
    virtual CDialogPageGridData *GetDataPage() const = 0;

    // A text page's text, with CR LF line ends in and out.
    virtual void SetTextPageText(int page, const QString &text) = 0;
    virtual QString GetTextPageText(int page) const = 0;

    // Brings a page of the "List Bar" to the front; the index of the page in front.
    virtual void SelectListPage(int page) = 0;
    virtual int GetSelectedListPage() const = 0;

    // Status-bar services: pane text by pane id, floating bars under a desktop point, and
    // the progress pane.
    virtual void SetStatusPaneText(int paneId, const QString &text) = 0;
    virtual bool IsPointOverFloatingBar(const QPoint &screenPt) const = 0;
    virtual void ShowProgressPane() = 0;
    virtual void SetProgressRangePercent() = 0;
    virtual void SetProgressPos(int pos) = 0;
    virtual void HideProgressPane() = 0;
};
