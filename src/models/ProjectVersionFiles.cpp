/*
 * Reads the requested versions as plain text, without checking that they look like versions; a
 * failed read becomes no value.
 */
#include "models/ProjectVersionFiles.h"

#include "platform/TextReading.h"

#include <QRegularExpression>

namespace velmora::project_versions {

namespace {
std::optional<QString> trimmedFile(const QString& path) {
    auto text = text::readUtf8File(path);
    if (!text)
        return std::nullopt;
    return text.value().trimmed();
}
} // namespace

std::optional<QString> readRubyVersionFile(const QString& folder) {
    return trimmedFile(folder + QStringLiteral("/.ruby-version"));
}

std::optional<QString> readNodeVersionFile(const QString& folder) {
    return trimmedFile(folder + QStringLiteral("/.nvmrc"));
}

std::optional<QString> readGemfileRubyVersion(const QString& folder) {
    const auto text = text::readUtf8File(folder + QStringLiteral("/Gemfile"));
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("ruby\\s+[\"']([^\"']+)[\"']"));
    for (const QString& raw : text::splitLines(text.value())) {
        const QString line = text::trimmedOf(raw, u" \t");
        // The pattern alone would also match inside a comment such as # ruby "3.2", so the line
        // itself has to begin with the word.
        if (!line.startsWith(QStringLiteral("ruby ")))
            continue;
        // A line without a quoted version right after the word, such as ruby file:
        // ".ruby-version", does not match, and the search goes on.
        const auto match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}

} // namespace velmora::project_versions
