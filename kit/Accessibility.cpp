/*
 * Registers a Qt accessibility factory for two kinds of widget. A TabPageContainerFlat gets a tree
 * in which its tab strip is child 0, followed by its page widgets, and the strip has one tab child
 * per page. A widget carrying a kitPaneText property becomes static text named by that property.
 * The strip and its tabs have no QObject, so they are registered with QAccessible and kept by id.
 * The container's interface deletes the strip, and the strip deletes its tabs. Both are created
 * only when first asked for.
 */
#include "kit/Accessibility.h"

#include "kit/TabPageContainer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace kit {

namespace {

// Accessibility rectangles are in screen coordinates, so only the top-left corner is mapped and
// the size is kept.
QRect ToGlobal(const QWidget *w, const QRect &r)
{
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

class StripAccessible;

// One tab of a container's strip; pressing it selects its page.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
  public:
    TabAccessible(TabPageContainerFlat *container, StripAccessible *strip, int index)
        : m_container(container), m_strip(strip), m_index(index)
    {
    }

    // QPointer turns null when the container is destroyed, and pages can disappear after a tab
    // interface is made, so both checks guard every later call.
    bool isValid() const override { return m_container && m_index < m_container->PageCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_container ? m_container->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        return m_container->PageTitle(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}
    // The tab's rectangle in container coordinates, moved to screen coordinates.
    QRect rect() const override
    {
        return isValid() ? ToGlobal(m_container, ToQRect(m_container->TabItemRect(m_index))) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // Selected exactly when this tab's index is the container's current page.
        s.selected = m_container->PageSelectionGet() == m_index;
        s.invisible = !m_container->isVisible();
        s.disabled = !m_container->isEnabled();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // "Press" is the only action, and it switches the container to this tab's page.
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_container->PageSelectionSet(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

  private:
    QPointer<TabPageContainerFlat> m_container;
    StripAccessible *m_strip;
    int m_index;
};

// The strip of a container: a tab list with one tab per page. It has no widget of its own;
// the container's interface owns it.
class StripAccessible : public QAccessibleInterface
{
  public:
    explicit StripAccessible(TabPageContainerFlat *container) : m_container(container) {}
    // The strip made and registered the tab interfaces, so it deletes them by id.
    ~StripAccessible() override
    {
        for (QAccessible::Id id : m_tabIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return m_container; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_container ? m_container->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_container ? QAccessible::queryAccessibleInterface(m_container) : nullptr;
    }
    int childCount() const override { return m_container ? m_container->PageCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Tabs are made in index order up to the requested one, so position i in m_tabIds always
        // holds tab i. For example, child(2) on an empty list registers tabs 0, 1 and 2.
        while (int(m_tabIds.size()) <= index) {
            auto *tab =
                new TabAccessible(m_container, const_cast<StripAccessible *>(this), int(m_tabIds.size()));
            m_tabIds.push_back(QAccessible::registerAccessibleInterface(tab));
        }
        return QAccessible::accessibleInterface(m_tabIds[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        // Bounded by childCount, so tabs kept for pages that no longer exist are never reported.
        for (size_t i = 0; i < m_tabIds.size() && int(i) < childCount(); ++i)
            if (QAccessible::accessibleInterface(m_tabIds[i]) == iface)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!m_container)
            return nullptr;
        // The global point is mapped into the container, and a hit of -1 means no tab.
        const int hit = m_container->HitTestTab(FromQPoint(m_container->mapFromGlobal(QPoint(x, y))));
        return hit >= 0 ? child(hit) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_container || t != QAccessible::Name)
            return QString();
        return m_container->accessibleName();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        return m_container ? ToGlobal(m_container, ToQRect(m_container->StripRect())) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::PageTabList; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_container) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_container->isVisible();
        s.disabled = !m_container->isEnabled();
        return s;
    }

  private:
    QPointer<TabPageContainerFlat> m_container;
    mutable std::vector<QAccessible::Id> m_tabIds;
};

QAccessibleInterface *TabAccessible::parent() const
{
    return m_strip;
}

// The container: its strip first, then the page widgets.
class ContainerAccessible : public QAccessibleWidget
{
  public:
    explicit ContainerAccessible(TabPageContainerFlat *container)
        : QAccessibleWidget(container, QAccessible::Client)
    {
    }
    ~ContainerAccessible() override
    {
        if (m_stripId)
            QAccessible::deleteAccessibleInterface(m_stripId);
    }

    // The strip takes index 0, so each widget child's index is shifted up by one.
    int childCount() const override { return 1 + QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return Strip();
        return QAccessibleWidget::child(index - 1);
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        if (m_stripId && iface == QAccessible::accessibleInterface(m_stripId))
            return 0;
        const int i = QAccessibleWidget::indexOfChild(iface);
        return i < 0 ? -1 : i + 1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The strip is tested before the page widgets.
        QAccessibleInterface *strip = Strip();
        if (strip && strip->rect().contains(x, y))
            return strip;
        return QAccessibleWidget::childAt(x, y);
    }

  private:
    QAccessibleInterface *Strip() const
    {
        // Registered on first use; the mutable id lets this const method store it.
        if (!m_stripId)
            m_stripId = QAccessible::registerAccessibleInterface(
                new StripAccessible(static_cast<TabPageContainerFlat *>(widget())));
        return QAccessible::accessibleInterface(m_stripId);
    }
    // Zero stands for no strip registered yet.
    mutable QAccessible::Id m_stripId = 0;
};

// A status pane: a text that says what the pane shows.
class StatusPaneAccessible : public QAccessibleWidget
{
  public:
    explicit StatusPaneAccessible(QWidget *pane) : QAccessibleWidget(pane, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property("kitPaneText").toString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (auto *container = qobject_cast<TabPageContainerFlat *>(object))
        return new ContainerAccessible(container);
    if (object && object->isWidgetType() && object->property("kitPaneText").isValid())
        return new StatusPaneAccessible(static_cast<QWidget *>(object));
    // A null return lets Qt fall back to its own interface for every other object.
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    // The guard keeps repeated calls from installing the factory more than once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace kit
