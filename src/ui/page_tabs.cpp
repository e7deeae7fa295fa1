/*
 * Makes the tabs of a tab bar known to screen readers and lets one tab keep its full width while
 * others shrink. A factory installed with the first PageTabs gives each bar an accessible list,
 * which creates an accessible object per tab when asked. A change of the current tab is announced
 * through these same objects.
 */
#include "page_tabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace lexarium::ui {

namespace {

// Stands for a position in the bar, not for a particular page: name, place and state are read from
// the bar at each call. With 3 tabs, the object for index 2 turns invalid when one is removed and
// valid again when one is added.
class TabInterface final : public QAccessibleInterface
{
public:
    TabInterface(PageTabs *tabs, int index) : m_tabs(tabs), m_index(index) {}

    bool isValid() const override { return m_tabs && m_index < m_tabs->count(); }
    // A tab of a QTabBar is no QObject of its own, so there is none to return; parent() leads to
    // the bar instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_tabs ? m_tabs->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_tabs.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The "&" marks a shortcut letter and should not be read out: "&File" is named "File".
        if (t == QAccessible::Name)
            return QString(m_tabs->tabText(m_index)).remove(QLatin1Char('&'));
        if (t == QAccessible::Description)
            return m_tabs->tabToolTip(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_tabs->tabRect(m_index);
        // Accessibility clients expect screen coordinates, while tabRect is relative to the bar.
        return QRect(m_tabs->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = m_tabs->currentIndex() == m_index;
        s.focused = s.selected && m_tabs->hasFocus();
        s.invisible = !m_tabs->isVisible();
        return s;
    }

private:
    // Becomes null when the bar is destroyed, so an object still held by a client reports itself
    // invalid instead of reaching a dead widget.
    QPointer<PageTabs> m_tabs;
    int m_index;
};

class TabsInterface final : public QAccessibleWidget
{
public:
    explicit TabsInterface(PageTabs *tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}
    ~TabsInterface() override
    {
        // Registered interfaces belong to Qt's accessibility cache, which deletes them on request
        // by id; they must not be deleted directly.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return tabs()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= tabs()->count())
            return nullptr;
        // Hands out the same object for an index each time, which lets indexOfChild compare
        // pointers.
        if (const auto found = m_children.constFind(index); found != m_children.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *tab = new TabInterface(tabs(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

private:
    PageTabs *tabs() const { return static_cast<PageTabs *>(widget()); }
    // Tab index to registered id, filled on demand by child(), which is const; hence mutable.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt also asks the factory about other classes, and nullptr leaves those to other factories. The
// string must match the full class name, namespace included.
QAccessibleInterface *tabsFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("lexarium::ui::PageTabs") && object && object->isWidgetType())
        return new TabsInterface(static_cast<PageTabs *>(object));
    return nullptr;
}

} // namespace

PageTabs::PageTabs(QWidget *parent) : QTabBar(parent)
{
    // A static local is initialised once, so further tab bars do not install the factory again.
    static const bool installed = (QAccessible::installFactory(tabsFactory), true);
    (void)installed;
    connect(this, &QTabBar::currentChanged, this, [this] {
        // Screen readers hear which page is selected now.
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(this);
        for (int i = 0; tabs && i < count(); ++i) {
            QAccessible::State changed;
            // The flag says which state changed, not its new value; readers fetch that from
            // state(). Each tab is notified, so the one losing the selection is covered too.
            changed.selected = true;
            QAccessibleStateChangeEvent event(tabs->child(i), changed);
            QAccessible::updateAccessibility(&event);
        }
    });
}

void PageTabs::keepWhole(int index)
{
    m_whole = index;
    setElideMode(Qt::ElideRight);
}

QSize PageTabs::minimumTabSizeHint(int index) const
{
    // The minimum equals the preferred size for the chosen tab, so a crowded bar takes the space
    // from the others.
    return index == m_whole ? tabSizeHint(index) : QTabBar::minimumTabSizeHint(index);
}

} // namespace lexarium::ui
