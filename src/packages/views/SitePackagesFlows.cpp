// The Packages tab's flows: reading package.json and the package manager's commands.
#include "packages/views/PackageRows.h"
#include "packages/views/SitePackagesView.h"
#include "packages/views/TabKit.h"
#include "platform/MainThread.h"
#include "ui/SearchBar.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace velmora::packages::views {

// Starts a read of the project's packages on m_reads and returns at once; the result comes back
// through postTo. Calling it again while a read is running is allowed, since the newer ticket
// makes the older one stale.
void SitePackagesView::loadPackages() {
    m_loading = true;
    // Clearing the error here means a caller that wants to report a failure along with a reload
    // must set m_error after this call, as updateAllOutdated() does.
    m_error.reset();
    const JobTracker::Ticket job = m_readJobs.start();
    refresh();
    QPointer<SitePackagesView> guard(this);
    // The path is copied into the job so that the worker doesn't touch the view's members.
    m_reads.async([guard, job, path = m_projectPath] {
        auto read = readProjectPackages(path);
        postTo(guard, [job, read = std::move(read)](SitePackagesView& view) {
            // A stale result leaves before m_loading is cleared. If read 1 ends after read 2 has
            // started, the tab stays in Loading until read 2 reports.
            if (job.isStale())
                return;
            if (read)
                view.m_packages = read.value();
            else
                view.m_error = read.error(); // the packages read before stay
            view.m_loading = false;
            view.refresh();
            emit view.packagesLoaded();
        });
    });
}

// Runs the package manager's install and, if it succeeds, reads the packages again. The project is
// worked out before the job starts, so a later change of runtime doesn't affect a run already
// queued.
void SitePackagesView::installPackages() {
    m_installing = true;
    m_error.reset();
    refresh();
    QPointer<SitePackagesView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    changes.async([guard, project = nodeProject(), cancelled = changes.cancelledFlag()] {
        auto done = runPackageInstall(project, cancelled);
        postTo(guard, [done](SitePackagesView& view) {
            // Success starts another asynchronous read, so commandFinished is emitted before the
            // new packages have arrived; packagesLoaded marks that moment. On failure the packages
            // held so far stay in m_packages.
            view.m_installing = false;
            if (done)
                view.loadPackages();
            else
                view.m_error = QStringLiteral("Package install failed: ") + done.error();
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// Asks the package manager which packages are outdated and marks the rows with the answer. It runs
// on the view's own m_commands, not on the shared projectChanges, and takes its cancel flag from
// that same owner. A failed check leaves the previous report in place.
void SitePackagesView::checkOutdated() {
    m_checking = true;
    m_error.reset();
    refresh();
    QPointer<SitePackagesView> guard(this);
    m_commands.async([guard, project = nodeProject(), cancelled = m_commands.cancelledFlag()] {
        auto report = runOutdatedCheck(project, cancelled);
        postTo(guard, [report = std::move(report)](SitePackagesView& view) {
            if (report) {
                view.m_outdated = report.value();
                view.remark();
            } else {
                view.m_error = QStringLiteral("Outdated check failed: ") + report.error();
            }
            view.m_checking = false;
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// Updates one package. Its name stays in m_updating from here until the result arrives, which
// disables its row button and Update All meanwhile.
void SitePackagesView::updatePackage(QString name) {
    m_updating.insert(name);
    refresh();
    QPointer<SitePackagesView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    changes.async([guard, name, project = nodeProject(), cancelled = changes.cancelledFlag()] {
        auto done = runPackageUpdate(project, name, cancelled);
        postTo(guard, [name, done](SitePackagesView& view) {
            view.m_updating.remove(name);
            if (done) {
                // The entry goes only after a successful update, so a failed one still counts in
                // the banner. remark() then brings the rows in line with the shorter report while
                // the new read is running.
                view.m_outdated.remove(name);
                view.remark();
                view.loadPackages();
            } else {
                view.m_error = QStringLiteral("Update ") + name + QStringLiteral(" failed: ") + done.error();
            }
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// Updates the packages one after another in a single job. The names are copied first, because
// m_outdated can change while the job runs. With an empty report the loop does nothing and the
// flow ends in a plain reload.
void SitePackagesView::updateAllOutdated() {
    const QStringList names = m_outdated.keys();
    for (const QString& name : names)
        m_updating.insert(name);
    refresh();
    QPointer<SitePackagesView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    changes.async([guard, names, project = nodeProject(), cancelled = changes.cancelledFlag()] {
        QStringList failed;
        // One failure doesn't stop the rest. With A, B and C where B fails, C is still tried and
        // the final message names only B.
        for (const QString& name : names) {
            if (!runPackageUpdate(project, name, cancelled))
                failed.append(name);
            // Posted after each package whatever its outcome, so the rows leave the updating state
            // one by one rather than all at the end.
            postTo(guard, [name](SitePackagesView& view) {
                view.m_updating.remove(name);
                view.refresh();
            });
        }
        postTo(guard, [failed](SitePackagesView& view) {
            if (failed.isEmpty())
                view.m_outdated.clear();
            view.remark();
            view.loadPackages();
            // Must follow loadPackages(), which resets m_error. The tab shows Loading first, and
            // the message appears when the read ends, because a successful read doesn't clear it.
            if (!failed.isEmpty())
                view.m_error = QStringLiteral("Failed to update: ") + failed.join(QStringLiteral(", "));
            view.refresh();
            emit view.commandFinished();
        });
    });
}

void SitePackagesView::remark() {
    for (PackageInfo& package : m_packages)
        package = applyOutdated(package, m_outdated);
}

// Serves both typing in the search bar and calls from code. The comparison ends the round trip: if
// setText() reports the text back here, the nested call finds it equal and doesn't set it again.
void SitePackagesView::setSearchText(const QString& text) {
    m_search = text;
    if (m_searchBar->text() != text)
        m_searchBar->setText(text);
    refresh();
}

// Works like setSearchText(): changing the box's index calls this again through
// currentIndexChanged, and that second call finds the index already right. It relies on the box
// listing its items in the order of allPackageFilters().
void SitePackagesView::setFilter(PackageFilter filter) {
    m_filter = filter;
    if (m_filterBox->currentIndex() != allPackageFilters().indexOf(filter))
        m_filterBox->setCurrentIndex(int(allPackageFilters().indexOf(filter)));
    refresh();
}

QList<PackageInfo> SitePackagesView::filteredPackages() const {
    QList<PackageInfo> shown;
    for (const PackageInfo& package : m_packages)
        if (passes(package, m_filter, m_search))
            shown.append(package);
    return shown;
}

// The order of the tests is the priority. Loading hides an older error, and an error hides
// packages that are still held. NoPackages means nothing was read, while NoMatch means the filter
// or search left none of them.
SitePackagesView::State SitePackagesView::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    if (m_packages.isEmpty())
        return State::NoPackages;
    return filteredPackages().isEmpty() ? State::NoMatch : State::List;
}

// Brings every widget in line with the members; the flows call it after changing state. It uses
// the widgets without null checks, so the constructor must have built them all first.
void SitePackagesView::refresh() {
    m_model->setPackages(filteredPackages(), m_updating);
    const QString manager = displayName(nodeProject().manager);
    m_manager->setText(QStringLiteral("Package Manager: ") + manager);
    m_refresh->setEnabled(!m_loading);
    const bool busy = m_loading || m_installing || m_checking;
    m_install->setEnabled(!busy);
    m_install->setText(m_installing ? QStringLiteral("Installing...") : manager + QStringLiteral(" Install"));
    m_install->setAccessibleName(m_install->text());
    m_outdatedCheck->setEnabled(!busy && !m_packages.isEmpty());
    m_outdatedCheck->setText(m_checking ? QStringLiteral("Checking...") : QStringLiteral("Check Outdated"));
    m_outdatedCheck->setAccessibleName(m_outdatedCheck->text());
    const int count = int(m_outdated.size());
    m_banner->setVisible(count > 0);
    // One entry gives "1 outdated package found", three give "3 outdated packages found".
    m_bannerCount->setText(QString::number(count) + QStringLiteral(" outdated package") +
                           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" found"));
    // Single updates don't count as busy, so m_updating is tested separately here.
    m_updateAll->setEnabled(!busy && m_updating.isEmpty());
    switch (state()) {
    case State::Loading: m_content->showLoading(); break;
    // state() returns Error only when m_error holds a value, so the dereference always has a
    // message.
    case State::Error: m_content->showError(*m_error); break;
    case State::NoPackages: m_content->show(m_noPackagesPage); break;
    case State::NoMatch: m_content->show(m_noMatchPage); break;
    case State::List: m_content->show(m_listPage); break;
    }
    // Looked up after setPackages(), so the pointer refers to the new rows. It is null when there
    // is no current row, and the button is then disabled.
    const PackageInfo* current = m_model->packageAt(m_list->currentIndex());
    const bool updating = current && m_updating.contains(current->name);
    m_rowUpdate->setEnabled(current && current->isOutdated && !updating);
    m_rowUpdate->setText(updating ? QStringLiteral("Updating...") : QStringLiteral("Update"));
    m_rowUpdate->setAccessibleName(m_rowUpdate->text());
}

} // namespace velmora::packages::views
