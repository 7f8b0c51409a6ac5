#include "sites/views/SiteListView.h"

#include "models/ProjectSite.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SiteRowDelegate.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

namespace velmora::sites::views {

namespace {

constexpr SiteRowAction kRowActions[] = {SiteRowAction::View, SiteRowAction::Start, SiteRowAction::Stop,
                                         SiteRowAction::Restart, SiteRowAction::Menu};

class SiteRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SiteRowAccessible(SiteListView* view, const QModelIndex& index)
        : m_view(view)
        , m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }
    int row() const { return m_index.row(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override { return site() ? QAccessible::ListItem : QAccessible::StaticText; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return m_index.data().toString();
        if (kind == QAccessible::Description) {
            if (const ProjectSite* s = site())
                return SiteRowDelegate::stateText(*s);
            const int count = m_index.data(SiteListModel::SectionCountRole).toInt();
            return QString::number(count) + (count == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
        }
        return {};
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect visual = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = site() != nullptr;
        state.focused = state.focusable && m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        const ProjectSite* s = site();
        if (!s || !delegate())
            return names;
        for (const SiteRowDelegate::Button& button : delegate()->currentButtons(*s))
            if (button.enabled)
                names.append(accessibleActionName(button.action));
        return names;
    }
    void doAction(const QString& name) override {
        if (ProjectSite* s = site(); s && delegate())
            for (SiteRowAction action : kRowActions)
                if (accessibleActionName(action) == name)
                    delegate()->press(s, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ProjectSite* site() const {
        return isValid() ? qobject_cast<ProjectSite*>(m_index.data(SiteListModel::SiteRole).value<QObject*>())
                         : nullptr;
    }
    SiteRowDelegate* delegate() const {
        return m_view ? qobject_cast<SiteRowDelegate*>(m_view->itemDelegate()) : nullptr;
    }

    QPointer<SiteListView> m_view;
    QPersistentModelIndex m_index;
};

// The list: its rows are its children; a row's interface is made once and kept while the row
// stays where it is.
class SiteListAccessible : public QAccessibleWidget {
public:
    explicit SiteListAccessible(SiteListView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    ~SiteListAccessible() override {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = m_rows.constFind(index); it != m_rows.cend()) {
            auto* known = static_cast<SiteRowAccessible*>(QAccessible::accessibleInterface(it.value()));
            if (known && known->isValid() && known->row() == index)
                return known;
            QAccessible::deleteAccessibleInterface(it.value());
        }
        auto* made = new SiteRowAccessible(view(), view()->model()->index(index, 0));
        m_rows.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return child->isValid() ? static_cast<const SiteRowAccessible*>(child)->row() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    SiteListView* view() const { return static_cast<SiteListView*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* siteListFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<SiteListView*>(object))
        return new SiteListAccessible(view);
    return nullptr;
}

} // namespace

QString accessibleActionName(SiteRowAction action) {
    switch (action) {
    case SiteRowAction::View:
        return QStringLiteral("View Site");
    case SiteRowAction::Start:
        return QStringLiteral("Start");
    case SiteRowAction::Stop:
        return QStringLiteral("Stop");
    case SiteRowAction::Restart:
        return QStringLiteral("Restart");
    case SiteRowAction::Menu:
        return QStringLiteral("Show Menu");
    case SiteRowAction::OpenDomain:
        return QStringLiteral("Open in Browser");
    case SiteRowAction::Edit:
        return QStringLiteral("Edit Site");
    case SiteRowAction::ShowInFolder:
        return QStringLiteral("Show in Folder");
    case SiteRowAction::Remove:
        return QStringLiteral("Remove");
    }
    return {};
}

SiteListView::SiteListView(QWidget* parent)
    : QListView(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(siteListFactory);
        return true;
    }();
    (void)installed;
}

} // namespace velmora::sites::views
