// The Gems tab's flows: reading the project's gems, Bundler's commands and the metadata loops.
#include "packages/views/SiteGemsView.h"

#include "packages/GemMetadataCache.h"
#include "platform/MainThread.h"

#include <QTimer>

namespace velmora::packages::views {

// Reads the gem list on a worker and applies it in a posted callback. Reads may overlap: if a
// second starts before the first is done, the first returns at the stale check without touching
// the view, so m_loading stays true until the second lands. gemsLoaded is emitted for the read
// that counts, whether it worked or not.
void SiteGemsView::loadGems() {
    m_loading = true;
    m_error.reset();
    const JobTracker::Ticket job = m_readJobs.start();
    refresh();
    QPointer<SiteGemsView> guard(this);
    // The worker captures a copy of the path and the guard, and touches the view only through the
    // posted callback.
    m_reads.async([guard, job, path = m_projectPath] {
        QString lockProblem;
        auto read = readProjectGems(path, &lockProblem);
        postTo(guard, [job, read = std::move(read), lockProblem](SiteGemsView& view) {
            if (job.isStale())
                return; // a newer read overtook this one
            // Taken over before the result is looked at, so a failed read also replaces the old
            // lock file note.
            view.m_lockProblem = lockProblem;
            if (read) {
                view.m_gems = read.value();
                // The new list replaces the old one, so links already in the cache are put back at
                // once instead of waiting for the loop below.
                for (GemInfo& gem : view.m_gems)
                    if (auto cached = view.m_services.gemMetadata.cachedMetadata(gem.name))
                        gem.links = cached->links;
                QStringList names;
                for (const GemInfo& gem : view.m_gems)
                    names.append(gem.name);
                // m_loading is still true here, so the refresh in the loop's first step keeps the
                // loading page up.
                view.runMetadataLoop(names, view.m_services.gemListPause());
            } else {
                // The previous gems stay in m_gems, but state() reports the error ahead of them.
                view.m_error = read.error();
            }
            view.m_loading = false;
            view.refresh();
            emit view.gemsLoaded();
        });
    });
}

void SiteGemsView::installGems() {
    m_installing = true;
    m_error.reset();
    refresh();
    QPointer<SiteGemsView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    // rubyProject() runs in the capture, before the worker starts, so the worker gets a finished
    // value and never reads the site.
    changes.async([guard, project = rubyProject(), cancelled = changes.cancelledFlag()] {
        auto done = runBundleInstall(project, cancelled);
        postTo(guard, [done](SiteGemsView& view) {
            view.m_installing = false;
            // On success loadGems() sets m_loading, which keeps the header buttons disabled from
            // the install through the read that follows.
            if (done)
                view.loadGems();
            else
                view.m_error = QStringLiteral("Bundle install failed: ") + done.error();
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// Asks Bundler which gems are outdated, marks the list and then fetches metadata for the marked
// gems only. A failure leaves the previous m_outdated in place.
void SiteGemsView::checkOutdatedGems() {
    m_checking = true;
    m_error.reset();
    refresh();
    QPointer<SiteGemsView> guard(this);
    m_bundler.async([guard, project = rubyProject(), cancelled = m_bundler.cancelledFlag()] {
        auto report = runBundleOutdated(project, cancelled);
        postTo(guard, [report = std::move(report)](SiteGemsView& view) {
            if (report) {
                view.m_outdated = report.value();
                // Must come after m_outdated is replaced and before the names are collected, since
                // the loop below reads the marks it sets.
                view.remark();
                QStringList names;
                for (const GemInfo& gem : view.m_gems)
                    if (gem.isOutdated)
                        names.append(gem.name);
                view.runMetadataLoop(names, view.m_services.outdatedGemsPause());
            } else {
                view.m_error = QStringLiteral("Bundle outdated failed: ") + report.error();
            }
            view.m_checking = false;
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// The name is taken by value: rowAction() passes it from a gem held by the model, and refresh()
// gives that model a new list while the name is still needed.
void SiteGemsView::updateGem(QString name) {
    m_updating.insert(name);
    m_error.reset();
    refresh();
    QPointer<SiteGemsView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    changes.async([guard, name, project = rubyProject(), cancelled = changes.cancelledFlag()] {
        auto done = runBundleUpdate(project, name, cancelled);
        postTo(guard, [name, done](SiteGemsView& view) {
            // Done for success and failure alike; a name left in the set would keep its row
            // updating and Update All Direct disabled.
            view.m_updating.remove(name);
            if (done) {
                view.m_outdated.remove(name);
                view.remark();
                view.loadGems();
            } else {
                view.m_error = QStringLiteral("Bundle update ") + name + QStringLiteral(" failed: ") + done.error();
            }
            view.refresh();
            emit view.commandFinished();
        });
    });
}

// Updates the direct gems one after another on a single worker. With A and C direct and B
// transitive, only A and C are run. A failure does not stop the rest; the failed names are
// gathered for one message at the end.
void SiteGemsView::updateAllDirectGems() {
    QStringList names;
    for (const OutdatedGemInfo& entry : m_outdated)
        if (!entry.isTransitiveDependency)
            names.append(entry.name);
    for (const QString& name : names)
        m_updating.insert(name);
    m_error.reset();
    refresh();
    QPointer<SiteGemsView> guard(this);
    TaskOwner& changes = m_services.projectChanges; // the run outlives the tab
    changes.async([guard, names, project = rubyProject(), cancelled = changes.cancelledFlag()] {
        QStringList failed;
        for (const QString& name : names) {
            if (!runBundleUpdate(project, name, cancelled))
                failed.append(name);
            // Posted after each gem so that rows leave the updating state one by one.
            postTo(guard, [name](SiteGemsView& view) {
                view.m_updating.remove(name);
                view.refresh();
            });
        }
        postTo(guard, [names, failed](SiteGemsView& view) {
            if (failed.isEmpty())
                for (const QString& name : names)
                    view.m_outdated.remove(name);
            view.remark();
            view.loadGems();
            // Set after loadGems(), which clears m_error; set earlier, the message would be lost.
            if (!failed.isEmpty())
                view.m_error = QStringLiteral("Failed to update: ") + failed.join(QStringLiteral(", "));
            view.refresh();
            emit view.commandFinished();
        });
    });
}

void SiteGemsView::remark() {
    for (GemInfo& gem : m_gems)
        gem = applyOutdatedInfo(gem, m_outdated);
}

// Looks the gem up by name in the current list, so a reload during the fetch does no harm, and a
// gem that is gone is passed over.
void SiteGemsView::applyMetadata(const QString& name, const GemLinks& links) {
    for (GemInfo& gem : m_gems)
        if (gem.name == name)
            gem.links = links;
}

// The steps share one list of names through the pointer. Several loops can be under way at once,
// kept apart by m_metadataLoading.
void SiteGemsView::runMetadataLoop(QStringList names, int pauseMs) {
    metadataStep(std::make_shared<QStringList>(std::move(names)), 0, pauseMs);
}

// One gem at a time: skipped at once when another loop is fetching it, else fetched, applied to
// the list as it stands then, and followed by the pause.
void SiteGemsView::metadataStep(std::shared_ptr<QStringList> names, qsizetype next, int pauseMs) {
    // With a, b, c and b being fetched elsewhere, the step after a goes straight to c; b is not
    // tried again by this loop.
    while (next < names->size() && m_metadataLoading.contains(names->at(next)))
        ++next;
    // An empty list ends here too, so the signal can be emitted before runMetadataLoop() returns.
    if (next >= names->size()) {
        emit metadataLoopFinished();
        return;
    }
    const QString name = names->at(next);
    m_metadataLoading.insert(name);
    refresh();
    m_services.gemMetadata.fetchMetadata(name, this, [this, names, next, pauseMs, name](std::optional<GemMetadata> got) {
        if (got)
            applyMetadata(name, got->links);
        // Removed even when nothing was fetched, otherwise later loops would skip this gem for
        // good.
        m_metadataLoading.remove(name);
        refresh();
        // With the view as context, the timer does not fire once the view is destroyed. The last
        // gem is also followed by a pause before the loop reports its end.
        QTimer::singleShot(pauseMs, this, [this, names, next, pauseMs] { metadataStep(names, next + 1, pauseMs); });
    });
}

} // namespace velmora::packages::views
