/*
 * Supplies the fixed sample configuration shown for an import and turns an import's outcome into
 * one sentence for the user.
 */
#include "sites/sheets/ImportConfigModel.h"

#include "models/ProjectSite.h"

#include <QStringList>

namespace velmora::sites::sheets {

QString importExampleText() {
    // The empty entry becomes the blank line before "integrations:"; join() adds no newline after
    // the last line.
    return QStringList{QStringLiteral("name: shop.example.com"),
                       QStringLiteral("domain: shop.test"),
                       QStringLiteral("ruby: 3.4.4"),
                       QString(),
                       QStringLiteral("integrations:"),
                       QStringLiteral("  hatchbox:"),
                       QStringLiteral("    account_id: 123"),
                       QStringLiteral("    app_id: 123")}
        .join(QLatin1Char('\n'));
}

QString importResultMessage(const VelmoraConfigManager::Outcome& outcome) {
    // A failed outcome tests false, so error() is read only here and value() only below.
    if (!outcome)
        return QStringLiteral("Failed to import configuration: ") + outcome.error().message;
    return QStringLiteral("Successfully imported site '") + outcome.value()->name() +
           QStringLiteral("' from configuration file.");
}

} // namespace velmora::sites::sheets
