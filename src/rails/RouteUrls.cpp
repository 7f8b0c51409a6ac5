#include "rails/RouteUrls.h"

#include "rails/RailsCommand.h"

#include <QRegularExpression>

namespace velmora::rails {

namespace {

const QRegularExpression& parameterPattern() {
    static const QRegularExpression pattern(QStringLiteral(":([a-zA-Z_][a-zA-Z0-9_]*)"));
    return pattern;
}

bool isFormat(const QString& name) {
    return name.toLower() == QStringLiteral("format");
}

bool isGiven(const QString& name, const QHash<QString, QString>& values) {
    const QString value = values.value(name);
    if (isFormat(name))
        return !value.isEmpty() && value.toLower() != QStringLiteral("html");
    return !value.isEmpty();
}

// Replaces each ":name" of `text` by its value (or "{name}" for an empty one with placeholders).
QString substitute(const QString& text, const QHash<QString, QString>& values, bool placeholders) {
    QString result;
    qsizetype last = 0;
    auto it = parameterPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        const QString value = values.value(name);
        result += value.isEmpty() && placeholders && !isFormat(name)
                      ? QLatin1Char('{') + name + QLatin1Char('}')
                      : value;
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

} // namespace

QStringList routeParameters(const QString& path) {
    QStringList names;
    auto it = parameterPattern().globalMatch(path);
    while (it.hasNext())
        names.append(it.next().captured(1));
    return names;
}

std::optional<QString> exampleValue(const QString& name) {
    static const QHash<QString, QString> examples{
        {QStringLiteral("id"), QStringLiteral("1")},
        {QStringLiteral("user_id"), QStringLiteral("1")},
        {QStringLiteral("userid"), QStringLiteral("1")},
        {QStringLiteral("post_id"), QStringLiteral("1")},
        {QStringLiteral("postid"), QStringLiteral("1")},
        {QStringLiteral("page"), QStringLiteral("1")},
        {QStringLiteral("per_page"), QStringLiteral("10")},
        {QStringLiteral("limit"), QStringLiteral("10")},
        {QStringLiteral("code"), QStringLiteral("ABC123")},
        {QStringLiteral("slug"), QStringLiteral("example-slug")},
        {QStringLiteral("token"), QStringLiteral("sample-token")},
        {QStringLiteral("uuid"), QStringLiteral("123e4567-e89b-12d3-a456-426614174000")},
        {QStringLiteral("format"), QStringLiteral("json")},
    };
    const auto found = examples.constFind(name.toLower());
    return found == examples.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

bool allParametersFilled(const QStringList& names, const QHash<QString, QString>& values) {
    for (const QString& name : names)
        if (!isFormat(name) && trimSpaces(values.value(name)).isEmpty())
            return false;
    return true;
}

QString fillRoutePath(const QString& path, const QHash<QString, QString>& values, bool placeholders) {
    static const QRegularExpression innermost(QStringLiteral("\\(([^()]*)\\)"));
    QString text = path;
    for (auto match = innermost.match(text); match.hasMatch(); match = innermost.match(text)) {
        const QString inner = match.captured(1);
        bool given = true;
        for (const QString& name : routeParameters(inner))
            given = given && isGiven(name, values);
        // Parentheses are replaced by control characters while groups remain, so a kept group's
        // text is not matched again; they never occur in a printed path.
        text.replace(match.capturedStart(), match.capturedLength(),
                     given ? QChar(0x1) + inner + QChar(0x2) : QString());
    }
    text.remove(QChar(0x1)).remove(QChar(0x2));
    return substitute(text, values, placeholders);
}

QString previewUrl(const QString& path, const QHash<QString, QString>& values, const QString& domain,
                   bool https) {
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + domain +
           fillRoutePath(path, values, true);
}

QUrl routeUrl(const QString& path, const QHash<QString, QString>& values, const QString& domain, bool https) {
    QUrl url;
    url.setScheme(https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(domain, QUrl::StrictMode);
    if (url.host().isEmpty())
        return {};
    url.setPath(fillRoutePath(path, values, false), QUrl::DecodedMode);
    return url;
}

} // namespace velmora::rails
