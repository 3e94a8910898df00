// Whether the texts of a window show whole: every label, button, check box, radio button,
// edit, combo box (each item, closed and in its popup), grid title and cell, tab title, dock
// caption and status pane is measured with its font and the style's own margins and compared
// with the room its control gives it; each control must also lie inside its parents, so that
// no parent cuts it off.
#pragma once

#include "kit/GridWnd.h"
#include "kit/StatusBar.h"
#include "kit/TabPageContainer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace textroom {

// One failed measurement, in pixels; overlaps, cut-off controls and altered tab titles set need
// and room to zero, so where and text describe the fault.
struct Shortfall
{
    std::string where; // the control and what it shows
    std::string text;
    int need = 0;
    int room = 0;
};

// Builds the class name, then the object name if set, then the nearest named ancestor, so a label
// named a inside a widget named b gives "QLabel a in b".
inline std::string Name(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char(' ') + w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return name.toStdString();
}

// QLineEdit keeps two pixels on either side of its text inside the style's contents rect
// (a constant of the edit itself, not of the style).
constexpr int kLineEditTextMargin = 2;

// Fill longest before calling Walk; the results gather in shortfalls until Report turns each one
// into a test failure.
class Walker
{
  public:
    // Texts an edit or a combo box must be able to show besides its present ones, by the
    // control's object name.
    std::map<QString, QStringList> longest;
    // Grows across calls to Walk and Check and is never cleared.
    std::vector<Shortfall> shortfalls;

    // Records a shortfall only when need is strictly greater than room, so a text that fills its
    // room exactly still passes.
    void Need(const QWidget *w, const char *what, const QString &text, int need, int room)
    {
        if (need > room)
            shortfalls.push_back({Name(w) + " " + what, text.toStdString(), need, room});
    }

    // Every visible control below root (root included).
    void Walk(QWidget *root)
    {
        // findChildren searches recursively, so every descendant is listed; hidden ones are
        // dropped below.
        std::vector<QWidget *> all{root};
        for (QWidget *w : root->findChildren<QWidget *>())
            all.push_back(w);
        std::vector<QWidget *> checked;
        for (QWidget *w : all) {
            // Parts of a composite control are skipped here because the composite's own check
            // measures them.
            if (!w->isVisible() || InsideComposite(w, root))
                continue;
            // Only measured controls join the overlap test, so plain containers and layout widgets
            // are never reported as overlapping.
            if (Check(w))
                checked.push_back(w);
        }
        // no control covers another
        for (size_t i = 0; i < checked.size(); ++i)
            for (size_t j = i + 1; j < checked.size(); ++j)
                if (checked[i]->parentWidget() == checked[j]->parentWidget() &&
                    checked[i]->geometry().intersects(checked[j]->geometry()))
                    shortfalls.push_back({Name(checked[i]) + " overlaps " + Name(checked[j]), "", 0, 0});
    }

    // Measures a control of a kind that shows texts; false for any other widget.
    bool Check(QWidget *w)
    {
        // Casts are tried in order and the first match decides which measurement runs.
        if (auto *b = qobject_cast<QRadioButton *>(w))
            CheckIndicatorButton(b, QStyle::CT_RadioButton);
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            CheckIndicatorButton(c, QStyle::CT_CheckBox);
        else if (auto *p = qobject_cast<QPushButton *>(w))
            CheckPushButton(p);
        else if (auto *l = qobject_cast<QLabel *>(w))
            CheckLabel(l);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            CheckLineEdit(e);
        else if (auto *cb = qobject_cast<QComboBox *>(w))
            CheckComboBox(cb);
        else if (auto *g = qobject_cast<kit::GridWnd *>(w))
            CheckGrid(g);
        else if (auto *t = qobject_cast<kit::TabPageContainerFlat *>(w))
            CheckTabs(t);
        else if (auto *s = qobject_cast<kit::StatusBar *>(w))
            CheckStatusBar(s);
        else if (auto *d = qobject_cast<QDockWidget *>(w))
            CheckDockCaption(d);
        else if (auto *m = qobject_cast<QMenuBar *>(w))
            CheckMenuBar(m);
        else if (auto *t = qobject_cast<QPlainTextEdit *>(w))
            CheckTextPage(t);
        else if (auto *v = qobject_cast<QListView *>(w))
            CheckList(v);
        else
            return false;
        // Containment is tested only for controls of a measured kind.
        CheckInsideParents(w);
        return true;
    }

    // A control lies inside each of its parents up to its window; a page lies inside its
    // container's page area.
    void CheckInsideParents(QWidget *w)
    {
        // Climbs the parent chain and reports only the first parent that cuts the control off,
        // then stops.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            // The control's rectangle in the coordinates of parent p, for comparison with p's own
            // rectangle.
            const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
            QRect inside = p->rect();
            // Inside a tab container only the page area counts; its right and bottom edges are
            // used as exclusive, so an area from left 0 to right 100 gives a width of 100.
            if (auto *c = qobject_cast<kit::TabPageContainerFlat *>(p)) {
                const Rect area = c->PageAreaRect();
                inside = QRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
            }
            if (!inside.contains(r)) {
                shortfalls.push_back({Name(w) + " is cut off by " + Name(p), "", 0, 0});
                return;
            }
            // The climb ends at the first window, so parents beyond the top-level window are not
            // tested.
            if (p->isWindow())
                return;
        }
    }

    // The style adds the indicator and its spacing to the text size; the result is compared with
    // the button's actual width and height.
    void CheckIndicatorButton(QAbstractButton *b, QStyle::ContentsType type)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        const QFontMetrics fm = b->fontMetrics();
        // With TextShowMnemonic an ampersand marks a shortcut and is drawn as an underline, so
        // "&Open" is measured as "Open".
        const QSize textSize = fm.size(Qt::TextShowMnemonic, b->text());
        const QSize need = b->style()->sizeFromContents(type, &opt, textSize, b);
        Need(b, "caption", b->text(), need.width(), b->width());
        Need(b, "caption height", b->text(), need.height(), b->height());
    }

    void CheckPushButton(QPushButton *b)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // Default and auto-default features are set because they can change the contents rect the
        // style returns.
        if (b->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (b->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        QStyle *s = b->style();
        // the style draws the caption in the contents rect and keeps its button margin free
        const QRect contents = s->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        // The button margin is taken from the width only; the height is compared with the full
        // contents rect.
        const int margin = s->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
        const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        Need(b, "caption", b->text(), text.width(), contents.width() - margin);
        Need(b, "caption height", b->text(), text.height(), contents.height());
    }

    void CheckLabel(QLabel *l)
    {
        // Empty labels have nothing to measure, and wrapped labels reflow their text, so neither
        // is checked.
        if (l->text().isEmpty() || l->wordWrap())
            return;
        const QFontMetrics fm = l->fontMetrics();
        // The contents rect already excludes the frame; the label's margin is then trimmed from
        // all four sides.
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QStringList lines = l->text().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            Need(l, "text", line, fm.horizontalAdvance(line), room.width() - qMax(0, l->indent()));
        // Height is one full line plus line spacing for each further line: three lines with height
        // 16 and spacing 18 need 16 + 2 × 18 = 52.
        Need(l, "text height", l->text(), fm.height() + (int(lines.size()) - 1) * fm.lineSpacing(),
             room.height());
    }

    // The room of an edit's text: the style's contents rect less the text margins and the
    // edit's own margins; a text fits when it and the cursor after it fit.
    static int LineEditRoom(const QLineEdit *e)
    {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        // The frame width is set only for a framed edit, so a frameless edit gets the style's
        // contents rect with no frame taken off.
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        if (e->isReadOnly())
            opt.state |= QStyle::State_ReadOnly;
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins tm = e->textMargins();
        // With a contents width of 100 and text margins of 3 on each side, the room is 100 − 3 − 3
        // − 2 × 2 = 90.
        return contents.width() - tm.left() - tm.right() - 2 * kLineEditTextMargin;
    }
    static int LineEditNeed(const QLineEdit *e, const QString &text)
    {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        // The advance, one pixel, and the cursor width: text 80 wide with a cursor 1 wide needs
        // 82.
        return e->fontMetrics().horizontalAdvance(text) + 1 +
               e->style()->pixelMetric(QStyle::PM_TextCursorWidth, &opt, e);
    }

    void CheckLineEdit(QLineEdit *e)
    {
        const int room = LineEditRoom(e);
        QStringList texts{e->text()};
        // The further texts are looked up by object name; an edit with no name uses the entry
        // under the empty name, if one exists.
        texts += longest.count(e->objectName()) ? longest.at(e->objectName()) : QStringList();
        for (const QString &t : texts)
            Need(e, "text", t, LineEditNeed(e, t), room);
        // Two pixels of the edit's height are kept free of the font's height.
        Need(e, "text height", QString(), e->fontMetrics().height(), e->height() - 2);
    }

    void CheckComboBox(QComboBox *c)
    {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        // All sub-controls are enabled so the style counts the arrow in the size it returns.
        opt.subControls = QStyle::SC_All;
        const QFontMetrics fm = c->fontMetrics();
        QStringList texts;
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
        texts += longest.count(c->objectName()) ? longest.at(c->objectName()) : QStringList();
        for (const QString &t : texts) {
            opt.currentText = t;
            // The style grows each text's size by the frame and arrow, and the total is compared
            // with the whole combo width.
            const QSize need = c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt,
                                                            QSize(fm.horizontalAdvance(t), fm.height()), c);
            Need(c, "item", t, need.width(), c->width());
        }
        // the open list shows every item whole
        if (c->count() == 0)
            return;
        // The popup must be shown for its viewport to have a real width; if it is not visible
        // within 2 s, that is recorded and the popup items are not checked.
        c->showPopup();
        QAbstractItemView *view = c->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000)) {
            shortfalls.push_back({Name(c) + " popup does not open", "", 0, 0});
            return;
        }
        for (int i = 0; i < c->count(); ++i) {
            // Items come from the combo's model column, which is the column the popup shows.
            const QModelIndex index = view->model()->index(i, c->modelColumn());
            QStyleOptionViewItem item;
            item.initFrom(view);
            // An empty rect makes the delegate size the item from its content alone.
            item.rect = QRect();
            item.font = view->font();
            const int need = view->itemDelegate()->sizeHint(item, index).width();
            Need(c, "popup item", c->itemText(i), need, view->viewport()->width());
        }
        // Closes the popup and waits for it to hide, so later checks do not find a popup still
        // open.
        c->hidePopup();
        (void)QTest::qWaitFor([view] { return !view->isVisible(); }, 2000);
    }

    void CheckGrid(kit::GridWnd *g)
    {
        QTableView *table = g->Table();
        auto *model = qobject_cast<QStandardItemModel *>(table->model());
        // Both headers are checked in the same way.
        for (kit::GridHeader *header : {g->TopHeader(), g->BottomHeader()}) {
            // all columns lie within the table
            Need(g, "columns", QString(), header->length(), header->viewport()->width());
            for (int c = 0; c < header->count(); ++c) {
                const QString title = model->headerData(c, Qt::Horizontal).toString();
                QFont font = header->font();
                // A font given for the column through FontRole replaces the header's own font for
                // the measurement.
                const QVariant f = model->headerData(c, Qt::Horizontal, Qt::FontRole);
                if (f.isValid())
                    font = f.value<QFont>();
                QStyleOptionHeader opt;
                opt.initFrom(header);
                // The section is placed at the origin; only its size affects the label rect the
                // style returns.
                opt.rect = QRect(0, 0, header->sectionSize(c), header->height());
                opt.section = c;
                opt.text = title;
                const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
                // Part of the label width is kept free for the focus arrow.
                Need(g, "title", title, QFontMetrics(font).horizontalAdvance(title),
                     label.width() - kit::GridHeader::kFocusArrowRoom);
            }
        }
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                QStyleOptionViewItem item;
                item.initFrom(table);
                item.rect = QRect();
                item.font = table->font();
                const int need = table->itemDelegate()->sizeHint(item, index).width();
                // the grid line is drawn inside the column
                Need(g, "cell", index.data().toString(), need,
                     table->columnWidth(c) - (table->showGrid() ? 1 : 0));
            }
    }

    void CheckTabs(kit::TabPageContainerFlat *t)
    {
        // The title shown on a tab must equal the page title; a shortened title is reported
        // without pixel counts.
        for (int i = 0; i < t->PageCount(); ++i)
            if (t->TabTitleShown(i) != t->PageTitle(i))
                shortfalls.push_back({Name(t) + " tab", t->PageTitle(i).toStdString(), 0, 0});
    }

    // Each pane with its present text and, put into it in turn, the further texts given for
    // its id.
    void CheckStatusBar(kit::StatusBar *s)
    {
        // Each pane is filled with each of its texts in turn and gets its present text back
        // afterwards, so the status bar ends as it was found.
        for (int i = 0; i < s->GetPaneCount(); ++i) {
            const QString id = QString::number(s->GetPaneID(i));
            const QString present = s->GetPaneText(i);
            for (const QString &t :
                 QStringList{present} + (longest.count(id) ? longest.at(id) : QStringList())) {
                s->SetPaneText(i, t);
                // The pane widget is found by an object name built from its id; if none exists,
                // only the rect test applies.
                QWidget *pane = s->findChild<QWidget *>(QStringLiteral("StatusPane%1").arg(s->GetPaneID(i)));
                const QRect r = s->GetItemRect(i);
                // A pane counts as cut off when its rect leaves the bar or its widget has been
                // hidden.
                if (!s->rect().contains(r) || (pane && !pane->isVisible()))
                    shortfalls.push_back(
                        {Name(s) + " pane " + std::to_string(i) + " is cut off", t.toStdString(), 0, 0});
                // Padding is taken from both sides of the pane.
                Need(s, "pane", t, s->fontMetrics().horizontalAdvance(t),
                     r.width() - 2 * kit::StatusBar::kPanePadding);
            }
            s->SetPaneText(i, present);
        }
    }

    void CheckDockCaption(QDockWidget *d)
    {
        // A custom title bar is not drawn by the style, so there is no caption to measure.
        if (d->titleBarWidget())
            return;
        QStyleOptionDockWidget opt;
        opt.initFrom(d);
        // The title bar rect spans the dock's full width at the style's title-bar height.
        const int h = d->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, d);
        opt.rect = QRect(0, 0, d->width(), h);
        opt.title = d->windowTitle();
        // Close and float buttons take space from the title, so the features are passed on to the
        // style.
        opt.closable = d->features() & QDockWidget::DockWidgetClosable;
        opt.movable = d->features() & QDockWidget::DockWidgetMovable;
        opt.floatable = d->features() & QDockWidget::DockWidgetFloatable;
        const QRect text = d->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &opt, d);
        Need(d, "caption", opt.title, d->fontMetrics().horizontalAdvance(opt.title), text.width());
    }

    void CheckMenuBar(QMenuBar *m)
    {
        // Each visible action must have its whole geometry inside the bar.
        for (QAction *a : m->actions())
            if (a->isVisible() && !m->rect().contains(m->actionGeometry(a)))
                shortfalls.push_back({Name(m) + " menu is cut off", a->text().toStdString(), 0, 0});
    }

    void CheckList(QListView *v)
    {
        // Only the rows under the view's root index are measured.
        for (int i = 0; i < v->model()->rowCount(v->rootIndex()); ++i) {
            const QModelIndex index = v->model()->index(i, v->modelColumn(), v->rootIndex());
            QStyleOptionViewItem item;
            item.initFrom(v);
            item.font = v->font();
            Need(v, "item", index.data().toString(), v->itemDelegate()->sizeHint(item, index).width(),
                 v->viewport()->width());
        }
    }

    void CheckTextPage(QPlainTextEdit *t)
    {
        const QFontMetrics fm(t->document()->defaultFont());
        // The document margin is taken off both sides; each line is compared unwrapped with this
        // room.
        const int room = t->viewport()->width() - 2 * int(t->document()->documentMargin());
        for (const QString &line : t->toPlainText().split(QLatin1Char('\n')))
            Need(t, "line", line, fm.horizontalAdvance(line), room);
    }

    void Report(const std::string &context) const
    {
        // Each shortfall becomes one non-fatal test failure, prefixed with context; the list is
        // left as it is.
        for (const Shortfall &s : shortfalls)
            ADD_FAILURE() << context << ": " << s.where << " \"" << s.text << "\" needs " << s.need
                          << " px, has " << s.room;
    }

  private:
    // The parts that make up a composite control are measured with the control.
    static bool InsideComposite(const QWidget *w, const QWidget *root)
    {
        // Ancestors up to and including root are tested, so children of a composite root are
        // skipped while the root itself is still measured; any item view, list and table views
        // included, hides its own children.
        for (const QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
            if (qobject_cast<const QComboBox *>(p) || qobject_cast<const kit::GridWnd *>(p) ||
                qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QPlainTextEdit *>(p) ||
                qobject_cast<const kit::StatusBar *>(p))
                return true;
        return false;
    }
};

} // namespace textroom
