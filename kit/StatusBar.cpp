/*
 * Builds a status bar whose panes are child widgets of one host widget filling the bar's permanent
 * area. StatusBar owns the pane list and edits it through SetIndicators, AddPane and RemovePane,
 * each ending in Relayout, while single-pane changes call Place directly. The host reads that same
 * vector by reference to size and position the panes. Pane 0, when it has the separator id,
 * stretches and shows QStatusBar's messages or the idle text instead of the bar painting them.
 * Every other pane paints its own text with a sunken border or hosts a foreign control, whose
 * ownership follows the destroyOnRemove flag.
 */
#include "kit/StatusBar.h"

#include "kit/Accessibility.h"
#include "kit/Theme.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSizeGrip>
#include <algorithm>

namespace kit {

namespace {
constexpr int kPad = StatusBar::kPanePadding;

// Fixed labels of the key-indicator panes; the empty string for any other id is how MakePane tells
// indicators apart.
QString IndicatorText(int id)
{
    switch (id) {
    case ID_INDICATOR_CAPS:
        return QStringLiteral("CAP");
    case ID_INDICATOR_NUM:
        return QStringLiteral("NUM");
    case ID_INDICATOR_SCRL:
        return QStringLiteral("SCRL");
    case ID_INDICATOR_OVR:
        return QStringLiteral("OVR");
    case ID_INDICATOR_REC:
        return QStringLiteral("REC");
    case ID_INDICATOR_EXT:
        return QStringLiteral("EXT");
    default:
        return QString();
    }
}
} // namespace

class StatusPane : public QWidget
{
  public:
    StatusPane(int id, QWidget *parent) : QWidget(parent), m_id(id)
    {
        setObjectName(QStringLiteral("StatusPane%1").arg(id));
        SetText(QString());
    }
    // The text shown, also what assistive technology reads.
    void SetText(const QString &text)
    {
        m_text = text;
        setProperty("kitPaneText", text);
    }

    int m_id;
    QString m_text;
    int m_cx = 0;
    bool m_stretch = false;
    bool m_borders = true;
    bool m_indicator = false;
    QPointer<QWidget> m_control;
    bool m_destroyControl = false;

    // Nothing to show: no control and no text but blanks.
    bool IsBlank() const { return !m_control && m_text.trimmed().isEmpty(); }
    // The pane's own width with its borders; the message pane may get more.
    int OuterWidth() const { return m_cx + 2 * kPad; }
    // The area inside the one-pixel border, where a hosted control is placed.
    QRect Inner() const { return rect().adjusted(1, 1, -1, -1); }
    void PlaceControl()
    {
        if (m_control)
            m_control->setGeometry(Inner());
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Dark lines on the top and left and light ones on the bottom and right give a sunken
        // look; a pane with a control leaves all drawing to it.
        if (m_borders && !m_control) {
            const QRect r = rect();
            p.setPen(SysColor(COLOR_BTNSHADOW));
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
            p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
        }
        if (m_control || m_text.isEmpty())
            return;
        // Key indicators cannot read the lock keys here, so they are shown greyed.
        p.setPen(m_indicator ? SysColor(COLOR_GRAYTEXT) : SysColor(COLOR_BTNTEXT));
        p.setFont(font());
        // Text is inset by the padding on both sides and clipped, so a text longer than the pane
        // is cut rather than drawn over its neighbour.
        const QRect tr = rect().adjusted(kPad, 0, -kPad, 0);
        p.setClipRect(tr);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
    void resizeEvent(QResizeEvent *) override { PlaceControl(); }
};

// Places the panes from the left at their widths, the message pane taking what is left over.
// When the bar is too narrow the last panes are cut off, so the bar never holds the window
// wider than the user makes it.
class StatusPanesHost : public QWidget
{
  public:
    // Keeps a reference to the bar's pane vector, not a copy, so it always lays out the current
    // list; it must not outlive that vector.
    StatusPanesHost(std::vector<StatusPane *> &panes, QWidget *parent) : QWidget(parent), m_panes(panes) {}

    // The preferred width sums the panes' own widths and gaps, while the minimum width of zero
    // lets the window shrink below it.
    QSize sizeHint() const override
    {
        int w = 0;
        for (const StatusPane *pane : m_panes)
            w += pane->OuterWidth() + kSpacing;
        return QSize(w, fontMetrics().height() + 6);
    }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height() + 6); }

    void Place()
    {
        // Example: a 300-pixel host with the message pane and two panes of text widths 25 and 28
        // gives fixed = 31 + 34 + 2 * 2 = 69, so the message pane gets max(6, 231) = 231 pixels.
        int fixed = 0;
        for (const StatusPane *pane : m_panes)
            if (!pane->m_stretch)
                fixed += pane->OuterWidth();
        fixed += kSpacing * std::max(0, int(m_panes.size()) - 1);
        std::vector<int> widths;
        for (const StatusPane *pane : m_panes)
            widths.push_back(pane->m_stretch ? std::max(pane->OuterWidth(), width() - fixed)
                                             : pane->OuterWidth());
        // A message wider than its pane (a command's prompt) spreads over the panes right of
        // it for as long as they show nothing.
        std::vector<bool> covered(m_panes.size(), false);
        if (!m_panes.empty() && m_panes[0]->m_stretch) {
            const int need = m_panes[0]->fontMetrics().horizontalAdvance(m_panes[0]->m_text) + 2 * kPad;
            // Spreading stops at the first pane showing text or a control, so a covered pane is
            // always blank; each covered pane adds its width and one gap to the message pane.
            for (size_t i = 1; i < m_panes.size() && widths[0] < need; ++i) {
                if (!m_panes[i]->IsBlank())
                    break;
                covered[i] = true;
                widths[0] += kSpacing + widths[i];
            }
        }
        int x = 0;
        for (size_t i = 0; i < m_panes.size(); ++i) {
            StatusPane *pane = m_panes[i];
            if (!covered[i]) {
                pane->setGeometry(x, 1, widths[i], height() - 1);
                pane->PlaceControl();
                x += widths[i] + kSpacing;
            } else {
                // A covered pane is hidden but keeps its slot, so the panes after it stay where
                // they were.
                x += widths[i] + kSpacing;
            }
            pane->setVisible(!covered[i]);
        }
        updateGeometry();
    }

  protected:
    void resizeEvent(QResizeEvent *) override { Place(); }

  private:
    static constexpr int kSpacing = 2;
    std::vector<StatusPane *> &m_panes;
};

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent), m_strIdle(QStringLiteral("Ready"))
{
    InstallAccessibility();
    m_panesHost = new StatusPanesHost(m_panes, this);
    m_panesHost->setMinimumWidth(0);
    // Stretch 1 makes the host take the whole permanent area; the minimum width 0 set above keeps
    // it from raising the window's minimum.
    addPermanentWidget(m_panesHost, 1);
    // showMessage and clearMessage on the bar reach the message pane through this signal.
    connect(this, &QStatusBar::messageChanged, this, &StatusBar::OnMessageChanged);
    connect(ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] {
        // the size grip's size comes from the style: lay the bar out again at once, so a
        // theme looks the same whether it was chosen at start or later
        for (QSizeGrip *grip : findChildren<QSizeGrip *>(Qt::FindDirectChildrenOnly))
            grip->updateGeometry();
        if (layout()) {
            layout()->invalidate();
            layout()->activate();
        }
        update();
        for (StatusPane *pane : m_panes)
            pane->update();
    });
}

StatusBar::~StatusBar()
{
    // Controls placed without destroyOnRemove belong to their owners: give them back
    // before the panes go.
    for (StatusPane *pane : m_panes)
        if (pane->m_control && !pane->m_destroyControl) {
            pane->m_control->hide();
            pane->m_control->setParent(nullptr);
        }
    // the host places the panes from m_panes, so it goes while the list is still there
    delete m_panesHost;
    m_panesHost = nullptr;
    m_panes.clear();
}

StatusPane *StatusBar::MakePane(int id)
{
    auto *pane = new StatusPane(id, m_panesHost);
    pane->setFont(font());
    const QFontMetrics fm(font());
    // A separator has no text width: as the first pane it stretches, elsewhere it is a bordered
    // gap of its padding alone.
    if (id == ID_SEPARATOR) {
        pane->m_cx = 0;
    } else if (!IndicatorText(id).isEmpty()) {
        pane->SetText(IndicatorText(id));
        pane->m_indicator = true;
        pane->m_cx = fm.horizontalAdvance(pane->m_text);
    } else {
        if (m_textProvider)
            pane->SetText(m_textProvider(id));
        pane->m_cx = fm.horizontalAdvance(pane->m_text);
    }
    return pane;
}

void StatusBar::Relayout()
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        StatusPane *pane = m_panes[i];
        // The first pane, when it is the separator, is the stretching message pane.
        pane->m_stretch = (i == 0 && pane->m_id == ID_SEPARATOR);
        pane->m_borders = !pane->m_stretch;
        pane->show();
    }
    m_panesHost->Place();
}

bool StatusBar::SetIndicators(const std::vector<int> &ids)
{
    // Separators may repeat, any other id only once; the check runs before anything is deleted, so
    // a rejected list leaves the old panes untouched.
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j] && ids[i] != ID_SEPARATOR)
                return false;
    for (StatusPane *pane : m_panes) {
        if (pane->m_control) {
            // Old controls placed with destroyOnRemove are deleted later; the others are only
            // detached, so their owners keep them.
            if (pane->m_destroyControl)
                pane->m_control->deleteLater();
            else
                pane->m_control->setParent(nullptr);
        }
        delete pane;
    }
    m_panes.clear();
    for (int id : ids)
        m_panes.push_back(MakePane(id));
    // A new message pane starts with the message shown now, or with the idle text when there is
    // none.
    if (!m_panes.empty() && m_panes[0]->m_id == ID_SEPARATOR)
        m_panes[0]->SetText(currentMessage().isEmpty() ? m_strIdle : currentMessage());
    Relayout();
    return true;
}

int StatusBar::CommandToIndex(int id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i]->m_id == id)
            return int(i);
    return -1;
}

int StatusBar::GetPaneCount() const
{
    return int(m_panes.size());
}

int StatusBar::GetPaneID(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return -1;
    return m_panes[size_t(index)]->m_id;
}

void StatusBar::SetPaneWidth(int index, int cx)
{
    if (index < 0 || index >= GetPaneCount())
        return;
    StatusPane *pane = m_panes[size_t(index)];
    // A negative width counts as zero; for the stretching message pane this width is only its
    // least width.
    pane->m_cx = cx < 0 ? 0 : cx;
    m_panesHost->Place();
}

int StatusBar::GetPaneWidth(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return -1;
    return m_panes[size_t(index)]->m_cx;
}

bool StatusBar::SetPaneText(int index, const QString &text, bool update)
{
    if (index < 0 || index >= GetPaneCount())
        return false;
    StatusPane *pane = m_panes[size_t(index)];
    // Same text: nothing is laid out or repainted, yet the call reports success.
    if (pane->m_text == text)
        return true;
    const bool wasBlank = pane->IsBlank();
    pane->SetText(text);
    // the message may now need the panes right of it, or a pane it covers may need its place
    if (index == 0 || wasBlank != pane->IsBlank())
        m_panesHost->Place();
    // update true paints at once with repaint; otherwise a paint is only queued.
    if (update)
        pane->repaint();
    else
        pane->update();
    return true;
}

QString StatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return QString();
    return m_panes[size_t(index)]->m_text;
}

bool StatusBar::AddPane(int id, int index)
{
    // Unlike SetIndicators this refuses a second separator too, as CommandToIndex finds any pane
    // with the id; a separator inserted at 0 becomes the message pane in Relayout.
    if (index < 0 || index > GetPaneCount() || CommandToIndex(id) >= 0)
        return false;
    m_panes.insert(m_panes.begin() + index, MakePane(id));
    Relayout();
    return true;
}

bool StatusBar::RemovePane(int id)
{
    const int index = CommandToIndex(id);
    // The last pane is never removed, so the host always keeps at least one pane.
    if (index < 0 || GetPaneCount() <= 1)
        return false;
    StatusPane *pane = m_panes[size_t(index)];
    m_panes.erase(m_panes.begin() + index);
    // The control is detached before its pane is deleted, so deleting the pane never takes along a
    // control that is meant to survive.
    if (pane->m_control) {
        QWidget *control = pane->m_control;
        control->hide();
        control->setParent(nullptr);
        if (pane->m_destroyControl)
            control->deleteLater();
    }
    delete pane;
    Relayout();
    return true;
}

bool StatusBar::SetPaneControl(QWidget *control, int id, bool destroyOnRemove)
{
    const int index = CommandToIndex(id);
    if (index < 0)
        return false;
    StatusPane *pane = m_panes[size_t(index)];
    // Putting the same control in again keeps it attached and only renews its destroyOnRemove
    // flag.
    if (pane->m_control && pane->m_control != control) {
        pane->m_control->hide();
        pane->m_control->setParent(nullptr);
        if (pane->m_destroyControl)
            pane->m_control->deleteLater();
    }
    pane->m_control = control;
    // With a null control the flag is cleared, and the pane goes back to painting its border and
    // text.
    pane->m_destroyControl = control && destroyOnRemove;
    if (control) {
        control->setParent(pane);
        pane->PlaceControl();
        control->show();
    }
    m_panesHost->Place();
    pane->update();
    return true;
}

QWidget *StatusBar::GetPaneControl(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return nullptr;
    return m_panes[size_t(index)]->m_control;
}

QRect StatusBar::GetItemRect(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return QRect();
    StatusPane *pane = m_panes[size_t(index)];
    return QRect(pane->mapTo(this, QPoint(0, 0)), pane->size());
}

void StatusBar::SetMessageText(const QString &text)
{
    // Without a separator at index 0 there is no message pane, and the text is dropped.
    if (!m_panes.empty() && m_panes[0]->m_id == ID_SEPARATOR)
        SetPaneText(0, text, true);
}

QString StatusBar::MessageText() const
{
    if (!m_panes.empty() && m_panes[0]->m_id == ID_SEPARATOR)
        return m_panes[0]->m_text;
    return QString();
}

void StatusBar::SetIdleText(const QString &text)
{
    // Example: while the pane still shows the old idle text, a new idle text replaces it at once;
    // a prompt being shown stays until the next reset.
    const bool idle = MessageText() == m_strIdle;
    m_strIdle = text;
    if (idle)
        SetMessageText(text);
}

void StatusBar::OnMessageChanged(const QString &text)
{
    // An empty message, as clearMessage sends, brings the idle text back.
    SetMessageText(text.isEmpty() ? m_strIdle : text);
}

void StatusBar::paintEvent(QPaintEvent *event)
{
    // The message is shown by pane 0, not painted over the bar as QStatusBar would.
    QPainter p(this);
    p.fillRect(event->rect(), palette().window());
}

} // namespace kit
