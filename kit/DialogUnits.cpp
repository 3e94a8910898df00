/*
 * Converts dialog-template units into pixels of a font and measures the room standard Qt controls
 * need for their text under the current style. TemplateLayout keeps each placed control's
 * dialog-unit rectangle; Arrange converts them to pixels, grows each to its measured need, moves
 * columns right past grown controls on their left, and grows the page to match. Callers read
 * results through BaseSize, BaseRect and Needed; controls move only through Apply or the caller's
 * own placing.
 */
#include "kit/DialogUnits.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <map>

namespace kit {

QSize DialogBaseUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    // The summed advance of 52 letters divided by 26 is twice the mean width; adding 1 and halving
    // rounds half up, so 364 px gives 14, then 7. The floor of 1 keeps later conversions from
    // collapsing to zero.
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize(std::max(1, (letters / 26 + 1) / 2), std::max(1, fm.height()));
}

QRect DialogUnitsToPixels(const QFont &font, int x, int y, int cx, int cy)
{
    const QSize b = DialogBaseUnits(font);
    // A unit is a quarter of the base width across and an eighth of the base height down, rounded
    // to nearest by adding half the divisor: with base 7x16, 7 units give (49+2)/4 = 12 px across
    // and (112+4)/8 = 14 px down.
    auto across = [&b](int v) { return (v * b.width() + 2) / 4; };
    auto down = [&b](int v) { return (v * b.height() + 4) / 8; };
    return QRect(across(x), down(y), across(cx), down(cy));
}

QSize DialogUnitsToPixels(const QFont &font, int cx, int cy)
{
    return DialogUnitsToPixels(font, 0, 0, cx, cy).size();
}

namespace {

// A sample rectangle to learn how much of a control the style keeps for its frame.
const QRect kProbe(0, 0, 200, 40);

QSize ButtonNeed(const QPushButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = kProbe;
    opt.text = b->text();
    // Default flags are set so the frame measured below includes whatever the style adds for those
    // states.
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    const QStyle *s = b->style();
    const QRect contents = s->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const int margin = s->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
    // Mnemonic handling keeps an ampersand marker from taking room; the style's frame is the
    // probe's size minus the contents rectangle it reports.
    const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    return QSize(text.width() + margin + kProbe.width() - contents.width(),
                 text.height() + kProbe.height() - contents.height());
}

QSize IndicatorButtonNeed(const QAbstractButton *b, QStyle::ContentsType type)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    // The style turns the text size into the full control size with its indicator; the result
    // never falls below Qt's own hint.
    return b->style()->sizeFromContents(type, &opt, text, b).expandedTo(b->sizeHint());
}

QSize LabelNeed(const QLabel *l)
{
    // Empty and word-wrapped labels give an invalid size, so the caller falls back on the label's
    // minimum size hint.
    if (l->text().isEmpty() || l->wordWrap())
        return QSize();
    const QFontMetrics fm = l->fontMetrics();
    const QMargins cm = l->contentsMargins();
    int w = 0;
    const QStringList lines = l->text().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // The first line takes the font height and each further line the line spacing: three lines
    // with height 16 and spacing 18 need 52 px.
    const int h = fm.height() + (int(lines.size()) - 1) * fm.lineSpacing();
    // Margin counts on both sides; a negative indent, which Qt treats as automatic, adds nothing.
    const int extra = 2 * l->margin();
    return QSize(w + extra + std::max(0, l->indent()) + cm.left() + cm.right(),
                 h + extra + cm.top() + cm.bottom())
        .expandedTo(l->sizeHint());
}

QSize LineEditNeed(const QLineEdit *e, const QStringList &more)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = kProbe;
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins tm = e->textMargins();
    // the edit keeps 2 pixels either side of its text and room for the cursor after it
    const int chrome = kProbe.width() - contents.width() + tm.left() + tm.right() + 2 * 2 + 1 +
                       e->style()->pixelMetric(QStyle::PM_TextCursorWidth, &opt, e);
    // an edit scrolls what it holds: it is sized for the texts it is made for, not for what
    // the user typed into it
    const QFontMetrics fm = e->fontMetrics();
    int w = 0;
    for (const QString &t : more)
        w = std::max(w, fm.horizontalAdvance(t));
    // Without further texts the width is 0 but the size stays valid, so the edit keeps its
    // template width whatever it holds.
    return QSize(more.isEmpty() ? 0 : w + chrome, e->minimumSizeHint().height());
}

QSize ComboNeed(const QComboBox *c, const QStringList &more)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QFontMetrics fm = c->fontMetrics();
    // Given texts and every item are measured through the style so the arrow and frame are
    // included; the widest wins, and an empty combo with no texts needs width 0.
    QStringList texts = more;
    for (int i = 0; i < c->count(); ++i)
        texts << c->itemText(i);
    int w = 0;
    for (const QString &t : texts) {
        opt.currentText = t;
        w = std::max(w, c->style()
                            ->sizeFromContents(QStyle::CT_ComboBox, &opt,
                                               QSize(fm.horizontalAdvance(t), fm.height()), c)
                            .width());
    }
    return QSize(w, c->sizeHint().height());
}

} // namespace

QSize TextRoomNeeded(const QWidget *control, const QStringList &moreTexts)
{
    // Radio and check boxes are matched first; subclasses of QPushButton go to ButtonNeed, and any
    // other control gets an invalid size.
    if (auto *r = qobject_cast<const QRadioButton *>(control))
        return IndicatorButtonNeed(r, QStyle::CT_RadioButton);
    if (auto *c = qobject_cast<const QCheckBox *>(control))
        return IndicatorButtonNeed(c, QStyle::CT_CheckBox);
    if (auto *b = qobject_cast<const QPushButton *>(control))
        return ButtonNeed(b);
    if (auto *l = qobject_cast<const QLabel *>(control))
        return LabelNeed(l);
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return LineEditNeed(e, moreTexts);
    if (auto *c = qobject_cast<const QComboBox *>(control))
        return ComboNeed(c, moreTexts);
    return QSize();
}

int ComboPopupWidthNeeded(const QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    int w = 0;
    for (int i = 0; i < combo->count(); ++i)
        w = std::max(w, view->sizeHintForIndex(view->model()->index(i, combo->modelColumn())).width());
    w += 2 * view->frameWidth();
    if (combo->count() > combo->maxVisibleItems())
        w += view->verticalScrollBar()->sizeHint().width();
    return w;
}

// ---------------------------------------------------------------------------------------

TemplateLayout::Item *TemplateLayout::Find(const QWidget *control)
{
    // Linear search; the first item for the control is returned.
    for (Item &item : m_items)
        if (item.control == control)
            return &item;
    return nullptr;
}

const TemplateLayout::Item *TemplateLayout::Find(const QWidget *control) const
{
    for (const Item &item : m_items)
        if (item.control == control)
            return &item;
    return nullptr;
}

void TemplateLayout::Place(QWidget *control, int x, int y, int cx, int cy)
{
    // Placing a control again changes only its template rectangle; its texts and fixed flag stay.
    if (Item *item = Find(control)) {
        item->dlu = QRect(x, y, cx, cy);
        return;
    }
    m_items.push_back(Item{control, QRect(x, y, cx, cy), {}, false, QRect(), QRect()});
}

void TemplateLayout::SetLongestTexts(QWidget *control, const QStringList &texts)
{
    // Controls not placed are ignored.
    if (Item *item = Find(control))
        item->longest = texts;
}

void TemplateLayout::SetFixedSize(QWidget *control)
{
    if (Item *item = Find(control))
        item->fixed = true;
}

QRect TemplateLayout::BaseRect(const QWidget *control) const
{
    const Item *item = Find(control);
    // Stays empty until Arrange has run.
    return item ? item->base : QRect();
}

QSize TemplateLayout::Needed(const QWidget *control) const
{
    const Item *item = Find(control);
    if (!item || !item->control)
        return QSize();
    // A kept control needs its base size, which after Arrange is its template size in pixels.
    if (item->fixed)
        return item->base.size();
    return NeedOf(*item);
}

QSize TemplateLayout::NeedOf(const Item &item)
{
    // a control without texts of its own needs what it says it needs at least
    const QSize texts = TextRoomNeeded(item.control, item.longest);
    return (texts.isValid() ? texts : item.control->minimumSizeHint()).expandedTo(QSize(0, 0));
}

void TemplateLayout::Arrange()
{
    // Controls destroyed since placing are dropped before anything is measured.
    std::erase_if(m_items, [](const Item &item) { return !item.control; });
    const QFont font = m_dialog->font();
    // the widest gap a grown control keeps to the one it pushes
    const int maxGap = DialogUnitsToPixels(font, 4, 0).width();
    const QSize page = DialogUnitsToPixels(font, m_templateSize.width(), m_templateSize.height());

    // sizes first: the template's, grown to the texts' needs
    for (Item &item : m_items) {
        item.templ =
            DialogUnitsToPixels(font, item.dlu.x(), item.dlu.y(), item.dlu.width(), item.dlu.height());
        item.base = item.templ;
        if (!item.fixed)
            item.base.setSize(item.base.size().expandedTo(NeedOf(item)));
        if (auto *combo = qobject_cast<QComboBox *>(item.control.data()))
            combo->view()->setMinimumWidth(ComboPopupWidthNeeded(combo));
    }

    // then places, column by column of the template from the left
    std::vector<Item *> order;
    for (Item &item : m_items)
        order.push_back(&item);
    // The stable sort keeps template order among controls sharing a left edge, which the loop
    // below treats as one column.
    std::stable_sort(order.begin(), order.end(),
                     [](const Item *a, const Item *b) { return a->dlu.x() < b->dlu.x(); });
    auto sameRows = [](const QRect &a, const QRect &b) {
        return a.top() <= b.bottom() && b.top() <= a.bottom();
    };
    for (size_t first = 0; first < order.size();) {
        size_t end = first;
        while (end < order.size() && order[end]->dlu.x() == order[first]->dlu.x())
            ++end;
        // Items of one column share template x and, before moving, the same pixel x.
        int left = order[first]->base.x();
        // each keeps its template's gap, up to the widest, to what lay left of it on its rows
        for (size_t i = first; i < end; ++i) {
            const Item *c = order[i];
            for (size_t j = 0; j < first; ++j) {
                const Item *p = order[j];
                // Only controls lying wholly left of this one in the template and sharing at least
                // one row (inclusive top and bottom) can push it.
                if (p->dlu.x() + p->dlu.width() > c->dlu.x() || !sameRows(p->dlu, c->dlu))
                    continue;
                // Earlier columns were already moved, so pushes cascade rightward. Example: p at
                // template x 10, width 50, grown to 80; c at template x 64; maxGap 7: gap 4, left
                // = max(64, 10+80+4) = 94.
                const int gap = std::clamp(c->templ.x() - (p->templ.x() + p->templ.width()), 0, maxGap);
                left = std::max(left, p->base.x() + p->base.width() + gap);
            }
        }
        // The whole column moves to the largest left found, so shared left edges stay shared.
        for (size_t i = first; i < end; ++i)
            order[i]->base.moveLeft(left);
        first = end;
    }

    // the page grows so that every control keeps its margin, up to the template's margin
    const int margin = DialogUnitsToPixels(font, 7, 7, 0, 0).x();
    const int marginY = DialogUnitsToPixels(font, 7, 7, 0, 0).y();
    // The base size starts at the template's and only grows.
    m_baseSize = page;
    for (const Item &item : m_items) {
        const QRect &t = item.templ;
        // Each control keeps its template distance to the page's right and bottom, capped at 7
        // units: page 300, template right 280, margin 11 gives min(20, 11) = 11, so a control
        // grown to right 310 makes the base at least 321 wide.
        const int right = std::clamp(page.width() - (t.x() + t.width()), 0, margin);
        const int bottom = std::clamp(page.height() - (t.y() + t.height()), 0, marginY);
        m_baseSize = m_baseSize.expandedTo(
            QSize(item.base.x() + item.base.width() + right, item.base.y() + item.base.height() + bottom));
    }
}

void TemplateLayout::Apply() const
{
    // Controls destroyed since the last Arrange are skipped.
    for (const Item &item : m_items)
        if (item.control)
            item.control->setGeometry(item.base);
}

} // namespace kit
