#pragma once

#include "ui/Theme.h"
#include "sites/rails/RailsConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

// What the overview tab shows of a site, worked out apart from the widgets so it can be checked
// on its own.

struct StatusCardSpec {
    QString title;
    QString value;
    ui::NamedColor color;
    QString symbol;
};
// Status, Environment, SSL and Auto Start. Only a running site counts as running.
QList<StatusCardSpec> statusCardsFor(const ProjectSite& site);

struct UrlRowSpec {
    QString label;
    QString url;
    std::optional<QString> domain;
};
// The primary addresses (no port), then each alias with its port. `aliasesStart` is the index of the
// first alias row (the divider goes before it), or -1 when the site has no aliases.
QList<UrlRowSpec> urlRowsFor(const ProjectSite& site, int* aliasesStart = nullptr);
// "3 domains" for two aliases; none without aliases.
std::optional<QString> domainCountText(const ProjectSite& site);

// "Webpacker", "Import Maps", "Hotwire" and the assets pipeline that were found, joined with ", ".
std::optional<QString> frontendStack(const RailsAppInfo& info);
// The first three problems as bullet lines, then "... and N more" when there are more.
QStringList issueLines(const QStringList& errors);
// The text an absent value shows.
QString valueOrUnknown(const std::optional<QString>& value);

// Counts of the project's code; zeros when no area reads them.
struct QuickStats {
    int totalLines = 0;
    int codeLOC = 0;
    int testLOC = 0;
    int controllers = 0;
};

// One code annotation (TODO, FIXME, ...) the overview can list.
struct OverviewNote {
    QString filePath;
    int lineNumber = 0;
    QString annotation; // the tag as written
    QString text;
    QString type; // "TODO", "FIXME", "OPTIMIZE", "HACK", "REVIEW", "NOTE" or "All Notes"
};
ui::NamedColor noteColor(const QString& type);

// What another area reads of a project's code for the overview: its statistics and its notes.
struct OverviewCodeFacts {
    std::optional<QuickStats> stats;
    QList<OverviewNote> notes;
};
// Made on the main thread for one site; the job then runs on the overview's worker and stops
// early once `cancelled` turns true.
using OverviewCodeFactsJob = std::function<OverviewCodeFacts(std::shared_ptr<const std::atomic<bool>> cancelled)>;
using OverviewCodeFactsSource = std::function<OverviewCodeFactsJob(const ProjectSite& site)>;
// The last "/"-separated part of the path (the whole path without "/", empty after a final "/").
QString noteFileName(const QString& path);
// The rows shown for a list of notes: the first five, then "... and N more notes" when longer.
int shownNoteCount(qsizetype notes);
std::optional<QString> moreNotesText(qsizetype notes);

} // namespace velmora::sites::views
