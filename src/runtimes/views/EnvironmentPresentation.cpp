/*
 * Turns environment records into what the screen shows: texts, symbols and colours for runtimes
 * and statuses, and the filtered, sorted list. The functions keep no state, and filtering returns
 * a new list of the same record pointers without touching the input.
 */
#include "runtimes/views/EnvironmentPresentation.h"

#include "models/RuntimeEnvironment.h"

#include <algorithm>

namespace velmora::runtimes::views {

namespace {
// Indices of ui::NamedColor: Blue, Indigo, Green, Orange, Purple, Gray, Red.
constexpr int kBlue = 0, kGreen = 2, kOrange = 3, kPurple = 4, kRed = 6;

// Compatibility decomposition splits an accented letter into base and mark, the marks are dropped,
// and the rest is case-folded: "É" becomes "E" plus an accent, then "E", then "e".
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}
} // namespace

Presentation runtimePresentation(RuntimeType type) {
    if (type == RuntimeType::Ruby)
        return {QStringLiteral("Ruby"), QStringLiteral("diamond.fill"), kRed};
    return {QStringLiteral("Node.js"), QStringLiteral("gear.circle.fill"), kGreen};
}

std::optional<Presentation> statusBadge(InstallationStatus status) {
    switch (status) {
    case InstallationStatus::Pending:
        return Presentation{QStringLiteral("Pending Installation"), QStringLiteral("clock"), kOrange};
    case InstallationStatus::Installing:
        return Presentation{QStringLiteral("Installing"), QStringLiteral("arrow.down.circle"), kBlue};
    case InstallationStatus::Installed:
        return std::nullopt;
    case InstallationStatus::Failed:
        return Presentation{QStringLiteral("Installation Failed"), QStringLiteral("exclamationmark.triangle.fill"),
                            kRed};
    case InstallationStatus::Verifying:
        return Presentation{QStringLiteral("Verifying"), QStringLiteral("magnifyingglass"), kPurple};
    }
    return std::nullopt;
}

// Installed has to be answered first, because it has no badge and the dereference below needs one.
QString statusText(InstallationStatus status) {
    if (status == InstallationStatus::Installed)
        return QStringLiteral("Installed");
    return statusBadge(status)->text;
}

bool looselyContains(const QString& haystack, const QString& needle) {
    return folded(haystack).contains(folded(needle));
}

QList<RuntimeEnvironment*> filteredEnvironments(const QList<RuntimeEnvironment*>& all,
                                                std::optional<RuntimeType> runtime, const QString& search) {
    QList<RuntimeEnvironment*> shown;
    for (RuntimeEnvironment* environment : all) {
        if (runtime && environment->runtimeType() != *runtime)
            continue;
        if (!search.isEmpty()) {
            const auto path = environment->projectPath();
            // Each field is tested on its own, so for name "Blog" and version "3.2" the search
            // "blog 3" finds nothing.
            const bool match = looselyContains(environment->name(), search) ||
                               looselyContains(environment->version(), search) ||
                               (path && looselyContains(*path, search));
            if (!match)
                continue;
        }
        shown.append(environment);
    }
    // Composing the names first makes two encodings of the same accented name compare equal, and
    // equal names keep their incoming order. The comparison goes by character code, so "Zeta"
    // comes before "alpha".
    std::stable_sort(shown.begin(), shown.end(), [](const RuntimeEnvironment* a, const RuntimeEnvironment* b) {
        return a->name().normalized(QString::NormalizationForm_C) <
               b->name().normalized(QString::NormalizationForm_C);
    });
    return shown;
}

} // namespace velmora::runtimes::views
