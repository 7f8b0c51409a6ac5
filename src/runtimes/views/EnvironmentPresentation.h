#pragma once

#include "models/RuntimeEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {
class RuntimeEnvironment;
}

namespace velmora::runtimes::views {

// How a runtime and an installation status are shown: a text, a symbol name and a colour name
// (one of ui::NamedColor, by index, so this header stays free of the widgets kit).
struct Presentation {
    QString text;
    QString symbol;
    int color = 0;
};

Presentation runtimePresentation(RuntimeType type);
// The card's badge; none for an installed environment.
std::optional<Presentation> statusBadge(InstallationStatus status);
// The detail pane's "Status" row.
QString statusText(InstallationStatus status);

// The shown list: the runtime filter, then the search (case- and accent-insensitive containment in
// name, version or project path, the text untrimmed), then a stable sort by name in plain order.
QList<RuntimeEnvironment*> filteredEnvironments(const QList<RuntimeEnvironment*>& all,
                                                std::optional<RuntimeType> runtime, const QString& search);
// Case- and diacritic-insensitive containment.
bool looselyContains(const QString& haystack, const QString& needle);

} // namespace velmora::runtimes::views
