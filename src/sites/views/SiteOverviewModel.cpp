/*
 * Turns a site's state and the findings about its code into plain card specs, row specs and
 * strings, without creating any widget. The functions keep no state and don't call one another;
 * each result is a snapshot that must be computed again when the site changes. An empty optional
 * means there is nothing to show. Long lists are shortened: issueLines() does it whole, while for
 * notes the count to show and the text for the rest come from two functions that have to agree on
 * the limit.
 */
#include "sites/views/SiteOverviewModel.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"

namespace velmora::sites::views {

QList<StatusCardSpec> statusCardsFor(const ProjectSite& site) {
    using ui::NamedColor;
    const bool running = site.isRunning();
    // Null when the site has no Ruby runtime; the Environment card then reads "None" in orange.
    const RuntimeEnvironment* ruby = site.rubyRuntime();
    // A failed start reads "Error", as the page's header and the site's row say.
    const bool failed = !running && site.status() == SiteStatus::Error;
    return {
        {QStringLiteral("Status"),
         running ? QStringLiteral("Running") : (failed ? QStringLiteral("Error") : QStringLiteral("Stopped")),
         running ? NamedColor::Green : NamedColor::Red,
         running ? QStringLiteral("play.circle.fill")
                 : (failed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("stop.circle.fill"))},
        {QStringLiteral("Environment"), ruby ? ruby->name() : QStringLiteral("None"),
         ruby ? NamedColor::Blue : NamedColor::Orange, QStringLiteral("cube.box.fill")},
        {QStringLiteral("SSL"), site.hasSSL() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
         site.hasSSL() ? NamedColor::Green : NamedColor::Gray,
         site.hasSSL() ? QStringLiteral("lock.fill") : QStringLiteral("lock.open.fill")},
        {QStringLiteral("Auto Start"), site.autoStart() ? QStringLiteral("On") : QStringLiteral("Off"),
         site.autoStart() ? NamedColor::Green : NamedColor::Gray, QStringLiteral("power")},
    };
}

// The primary rows come first, then each alias in order. With SSL and two aliases that makes six
// rows: 0 and 1 primary, 2 and 3 the first alias, 4 and 5 the second.
QList<UrlRowSpec> urlRowsFor(const ProjectSite& site, int* aliasesStart) {
    QList<UrlRowSpec> rows;
    rows.append({QStringLiteral("Primary HTTP"), QStringLiteral("http://") + site.domain(), std::nullopt});
    if (site.hasSSL())
        rows.append(
            {QStringLiteral("Primary HTTPS"), QStringLiteral("https://") + site.domain(), std::nullopt});
    // Taken before the loop, while the row count still equals the index of the first alias row: 2
    // with SSL, 1 without, and -1 when there are no aliases. Callers that don't need it pass null.
    if (aliasesStart)
        *aliasesStart = site.aliases().isEmpty() ? -1 : int(rows.size());
    // Alias addresses carry the site's port, unlike the primary ones. The alias name goes on the
    // HTTP row only, so an HTTP and HTTPS pair names it once.
    for (const QString& alias : site.aliases()) {
        rows.append({QStringLiteral("Alias HTTP"),
                     QStringLiteral("http://") + alias + QLatin1Char(':') + QString::number(site.httpPort()),
                     alias});
        if (site.hasSSL())
            rows.append(
                {QStringLiteral("Alias HTTPS"),
                 QStringLiteral("https://") + alias + QLatin1Char(':') + QString::number(site.httpsPort()),
                 std::nullopt});
    }
    return rows;
}

std::optional<QString> domainCountText(const ProjectSite& site) {
    if (site.aliases().isEmpty())
        return std::nullopt;
    // The added one is the primary domain: two aliases give "3 domains". The count is at least 2
    // here, so the plural fits.
    return QString::number(site.aliases().size() + 1) + QStringLiteral(" domains");
}

// Parts keep this fixed order, so Webpacker with Hotwire gives "Webpacker, Hotwire".
std::optional<QString> frontendStack(const RailsAppInfo& info) {
    QStringList parts;
    if (info.webpackerInstalled)
        parts.append(QStringLiteral("Webpacker"));
    if (info.importmapInstalled)
        parts.append(QStringLiteral("Import Maps"));
    if (info.hotwireInstalled)
        parts.append(QStringLiteral("Hotwire"));
    if (info.assetsPipeline)
        parts.append(*info.assetsPipeline);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

QStringList issueLines(const QStringList& errors) {
    QStringList lines;
    // mid() copes with shorter lists. Five errors give three bullets and "... and 2 more"; exactly
    // three give no closing line, and none give an empty list.
    for (const QString& error : errors.mid(0, 3))
        lines.append(QStringLiteral("• ") + error);
    if (errors.size() > 3)
        lines.append(QStringLiteral("... and ") + QString::number(errors.size() - 3) +
                     QStringLiteral(" more"));
    return lines;
}

// Only a missing value becomes "Unknown"; an empty string is returned as it is.
QString valueOrUnknown(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("Unknown"));
}

ui::NamedColor noteColor(const QString& type) {
    using ui::NamedColor;
    if (type == QStringLiteral("TODO"))
        return NamedColor::Blue;
    if (type == QStringLiteral("FIXME"))
        return NamedColor::Red;
    if (type == QStringLiteral("OPTIMIZE"))
        return NamedColor::Orange;
    if (type == QStringLiteral("HACK"))
        return NamedColor::Purple;
    if (type == QStringLiteral("REVIEW"))
        return NamedColor::Yellow;
    if (type == QStringLiteral("NOTE"))
        return NamedColor::Green;
    return NamedColor::Gray; // "All Notes": the primary colour's stand-in on a badge
}

// Takes what follows the last slash: "app/models/user.rb" gives "user.rb", and a path without a
// slash comes back whole.
QString noteFileName(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

int shownNoteCount(qsizetype notes) {
    // The minimum is taken before narrowing to int, so a huge count can't overflow.
    return int(std::min<qsizetype>(notes, 5));
}

// The 5 must match shownNoteCount(): of 7 notes, 5 are shown and this says "... and 2 more notes".
std::optional<QString> moreNotesText(qsizetype notes) {
    if (notes <= 5)
        return std::nullopt;
    return QStringLiteral("... and ") + QString::number(notes - 5) + QStringLiteral(" more notes");
}

} // namespace velmora::sites::views
