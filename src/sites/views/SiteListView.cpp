/*
 * Presents the list's rows to assistive technology. SiteRows reads names, counts and sites from
 * the model's roles, and takes the available actions from the row delegate. Actions travel as
 * text: actionNames() hands out names made by accessibleActionName(), and doAction() finds the
 * action by comparing with the same names, then passes it to the delegate's press().
 */
#include "sites/views/SiteListView.h"

#include "models/ProjectSite.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SiteRowDelegate.h"
#include "ui/AccessibleRows.h"

namespace velmora::sites::views {

namespace {

// The actions doAction() can find by name. One that is painted on a row but absent here would be
// offered by actionNames() and then do nothing.
constexpr SiteRowAction kRowActions[] = {SiteRowAction::View, SiteRowAction::Start, SiteRowAction::Stop,
                                         SiteRowAction::Restart, SiteRowAction::Menu};

// A site row offers the buttons painted on it that are enabled now; a section header is text.
class SiteRows : public ui::AccessibleRows {
public:
    explicit SiteRows(SiteListView* view)
        : AccessibleRows(view) {}

    QAccessible::Role role(const QModelIndex& index) const override {
        return site(index) ? QAccessible::ListItem : QAccessible::StaticText;
    }
    QString text(const QModelIndex& index, QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return index.data().toString();
        if (kind == QAccessible::Description) {
            if (const ProjectSite* s = site(index))
                return SiteRowDelegate::stateText(*s);
            // Only section headers get this far: a count of 1 gives "1 site", 3 gives "3 sites".
            const int count = index.data(SiteListModel::SectionCountRole).toInt();
            return QString::number(count) + (count == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
        }
        return {};
    }
    bool focusable(const QModelIndex& index) const override { return site(index) != nullptr; }

    QStringList actionNames(const QModelIndex& index) const override {
        QStringList names;
        const ProjectSite* s = site(index);
        if (!s || !delegate())
            return names;
        // Asked for afresh on each call, because the buttons depend on the site's present state.
        for (const SiteRowDelegate::Button& button : delegate()->currentButtons(*s))
            if (button.enabled)
                names.append(accessibleActionName(button.action));
        return names;
    }
    void doAction(const QModelIndex& index, const QString& name) override {
        if (ProjectSite* s = site(index); s && delegate())
            for (SiteRowAction action : kRowActions)
                if (accessibleActionName(action) == name)
                    delegate()->press(s, action);
    }

private:
    // Null for a section header; role, description, focus and actions all depend on this test.
    static ProjectSite* site(const QModelIndex& index) {
        return qobject_cast<ProjectSite*>(index.data(SiteListModel::SiteRole).value<QObject*>());
    }
    // Null while the view has no SiteRowDelegate; rows then offer no actions and doAction() does
    // nothing.
    SiteRowDelegate* delegate() const { return qobject_cast<SiteRowDelegate*>(view()->itemDelegate()); }
};

} // namespace

// These texts are also the keys doAction() matches, so the actions in kRowActions need names that
// differ from one another.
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
    // The delegate is looked up at each use, so it can be set on the view after construction.
    new SiteRows(this);
}

} // namespace velmora::sites::views
