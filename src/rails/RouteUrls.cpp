#include "rails/RouteUrls.h"

#include "rails/RailsCommand.h"

#include <QRegularExpression>

namespace velmora::rails {

namespace {

// Rails' own rule for the dynamic segments of a path: a colon or, for a glob, a star, followed
// by ASCII word characters (\w in Ruby). What follows them, a percent sign included, is literal.
const QRegularExpression& parameterPattern() {
    static const QRegularExpression pattern(QStringLiteral("([:*])([A-Za-z0-9_]+)"));
    return pattern;
}

QString encodedValue(const QString& value, bool glob) {
    // A glob's value may span segments, so its slashes stay.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, glob ? QByteArrayLiteral("/") : QByteArray()));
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

// Replaces each ":name" and "*name" of `text` by its value (or "{name}" for an empty one with
// placeholders); with `encode`, the value percent-encoded, as the rest of the path already is.
QString substitute(const QString& text, const QHash<QString, QString>& values, bool placeholders,
                   bool encode = false) {
    QString result;
    qsizetype last = 0;
    auto it = parameterPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(2);
        const QString value = values.value(name);
        result += value.isEmpty() && placeholders && !isFormat(name)
                      ? QLatin1Char('{') + name + QLatin1Char('}')
                  : encode ? encodedValue(value, match.captured(1) == QLatin1String("*"))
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
        names.append(it.next().captured(2));
    return names;
}

QStringList requiredRouteParameters(const QString& path) {
    static const QRegularExpression groups(QStringLiteral("\\([^()]*\\)"));
    QString outside = path;
    while (outside.contains(groups))
        outside.remove(groups);
    return routeParameters(outside);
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

namespace {
QString resolvedGroups(const QString& path, const QHash<QString, QString>& values) {
    static const QRegularExpression innermost(QStringLiteral("\\(([^()]*)\\)"));
    QString text = path;
    for (auto match = innermost.match(text); match.hasMatch(); match = innermost.match(text)) {
        const QString inner = match.captured(1);
        // A segment without parameters is left out, as Rails' own URLs leave it out.
        const QStringList names = routeParameters(inner);
        bool given = !names.isEmpty();
        for (const QString& name : names)
            given = given && isGiven(name, values);
        // Parentheses are replaced by control characters while groups remain, so a kept group's
        // text is not matched again; they never occur in a printed path.
        text.replace(match.capturedStart(), match.capturedLength(),
                     given ? QChar(0x1) + inner + QChar(0x2) : QString());
    }
    return text.remove(QChar(0x1)).remove(QChar(0x2));
}
} // namespace

QString fillRoutePath(const QString& path, const QHash<QString, QString>& values, bool placeholders) {
    return substitute(resolvedGroups(path, values), values, placeholders);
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
    // The path stands as Rails prints it, already encoded (caf%C3%A9); only the values are encoded
    // here, so that neither is encoded twice and no value can add a query or a fragment.
    url.setPath(substitute(resolvedGroups(path, values), values, false, true), QUrl::TolerantMode);
    return url;
}

} // namespace velmora::rails
