#pragma once

#include "models/ProjectSite.h"
#include "platform/JobTracker.h"
#include "platform/MainThread.h"
#include "platform/TaskOwner.h"
#include "rails/RailsCommand.h"
#include "rails/views/RailsScreenServices.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmora {
class ProjectSite;
}

namespace velmora::rails::views {

// The frame the four command-driven Rails tabs share: a header with the title, "Refresh", a busy
// indicator and "Cancel", a filter row, "Project: " and the folder; below a divider the content
// area, which shows the loading view, the error with "Retry", the no-data state, the no-matches
// state or the tab's own content, in that order of precedence. A load runs its command off the
// main thread; a newer load cancels and overtakes an older one; "Cancel" and closing the tab stop
// the command's process group.
class RailsTabFrame : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, Empty, NoMatch, Content };
    struct Texts {
        QString title;
        QString navigationSuffix; // " Routes", " Tasks", ...
        QString loading;
        QString errorTitle;
        QString emptySymbol;
        QString emptyTitle;
        QString emptyDescription;
        QString noMatchTitle;
        QString noMatchDescription;
    };

    RailsTabFrame(ProjectSite& site, const RailsScreenServices& services, Texts texts,
                  QWidget* parent = nullptr);
    ~RailsTabFrame() override;

    // The load step of "Refresh", "Retry" and coming on screen.
    void load();
    // Stops the running load and every other command the tab runs.
    void cancelRunning();

    State state() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* infoLabel() const { return m_info; }

signals:
    // A load has delivered its outcome.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

    QHBoxLayout* filterRow() const { return m_filters; }
    void setContent(QWidget* content);
    QWidget* contentParent() const;
    ProjectSite* site() const { return m_site.data(); }
    const RailsScreenServices& services() const { return m_services; }
    RailsSiteValues siteValues() const;

    virtual void startLoad() = 0;        // calls fetch() with the tab's command
    virtual bool hasData() const = 0;    // the last successful load gave rows
    virtual bool hasMatches() const = 0; // rows pass the filters
    virtual bool hasRuns() const { return false; }
    virtual void cancelRuns() {}
    virtual void addErrorActions(QWidget* /*errorState*/) {}
    // Brings the content, the header and the buttons in line with the state.
    void refresh();
    virtual void refreshContent() {}

    // Runs `work(site, limits)` on a worker and hands its value to `apply` on the main thread,
    // unless a newer load has started or the tab is gone; a failure becomes the error message.
    template <typename Work, typename Apply> void fetch(Work work, Apply apply) {
        auto flag = beginLoad();
        QPointer<RailsTabFrame> guard(this);
        m_loads.async([guard, job = m_loadJobs.latest(), flag, site = siteValues(), work, apply] {
            auto result = work(site, RunLimits{std::nullopt, flag});
            postTo(guard, [job, result = std::move(result), apply](RailsTabFrame& frame) mutable {
                if (job.isStale())
                    return;
                if (result)
                    apply(std::move(result).value());
                else
                    frame.m_error = result.error().message;
                frame.finishLoad();
            });
        });
    }

    // Runs `block` (which owns only values) on the tab's worker, so that freeing a large listing
    // happens off the main thread.
    void discard(std::function<void()> block) { m_loads.async(std::move(block)); }

private:
    QWidget* buildHeader();
    std::shared_ptr<std::atomic<bool>> beginLoad();
    void finishLoad();
    void showError();

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    RailsScreenServices m_services;
    Texts m_texts;
    bool m_loading = false;
    std::optional<QString> m_error;
    JobTracker m_loadJobs; // a newer load drops the result of an older one
    std::shared_ptr<std::atomic<bool>> m_loadCancel;

    QPushButton* m_refresh = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_busy = nullptr;
    QHBoxLayout* m_filters = nullptr;
    QLabel* m_info = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_errorPage = nullptr;
    QWidget* m_contentPage = nullptr;
    // Last: destroyed first, after the destructor has stopped the running commands.
    TaskOwner m_loads{QStringLiteral("com.velmora.rails.tab.load"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::rails::views
