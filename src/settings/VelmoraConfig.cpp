/*
 * Turns the text of a small YAML subset into a typed record in two stages: the lines become a JSON
 * object, then decoding checks that object for keys and types. Reading a file adds a step in
 * front, which opens it and insists on UTF-8. The line stage has no error result, so a badly
 * written line shows up only later, as a missing key or a wrong type. No state outlives a call.
 */
#include "settings/VelmoraConfig.h"

#include <QFile>
#include <QJsonValue>
#include <QStringDecoder>

namespace velmora {

namespace {
using Error = ConfigReadError;

// Only spaces and tabs go; other white space stays part of the key or value. The second loop stops
// at start, so a line of blanks gives an empty string.
QString trimSpacesAndTabs(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(s.at(start)))
        ++start;
    while (end > start && blank(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

// A tab ends the count, so a line indented with a tab has indent 0 and yamlToJSON treats it as top
// level.
int leadingSpaces(const QString& line) {
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

// The lines of the text, ended by LF, CR LF or a lone CR alike.
QStringList lines(QString text) {
    // The pairs must go first: the next replacement would otherwise make two line ends out of one
    // CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The reader's open section and sub-section.
struct Level {
    std::optional<QString> key;
    QJsonObject values;
};

// Works from the inside out, because insert stores a copy: the sub-section has to be in the
// section before the section goes into the root. A sub-section without an open section is dropped.
// Both levels end up empty, ready for the next section.
void closeSection(QJsonObject& root, Level& section, Level& sub) {
    if (sub.key && section.key)
        section.values.insert(*sub.key, sub.values);
    if (section.key)
        root.insert(*section.key, section.values);
    section = {};
    sub = {};
}

Error missing(const QString& key) {
    return {Error::Kind::MissingKey, QStringLiteral("The key \"%1\" is missing").arg(key)};
}
Error wrongType(const QString& key, const QString& type) {
    return {Error::Kind::WrongType, QStringLiteral("The value of \"%1\" is not %2").arg(key, type)};
}

Result<QString, Error> requiredString(const QJsonObject& o, const QString& key) {
    if (!o.contains(key))
        return Result<QString, Error>::failure(missing(key));
    if (!o.value(key).isString())
        return Result<QString, Error>::failure(wrongType(key, QStringLiteral("a string")));
    return o.value(key).toString();
}

Result<qint64, Error> requiredInteger(const QJsonObject& o, const QString& key) {
    if (!o.contains(key))
        return Result<qint64, Error>::failure(missing(key));
    // A value that is no whole number, or none that 64 bits hold, falls back to either default.
    const QJsonValue v = o.value(key);
    // 42 gives 42 from both calls, while 7.5 gives 0 here and 1 below, and that difference is the
    // error. One call alone could not tell a real 0 from the default.
    const qint64 value = v.toInteger(0);
    if (!v.isDouble() || value != v.toInteger(1))
        return Result<qint64, Error>::failure(wrongType(key, QStringLiteral("a whole number")));
    return value;
}

// A missing section is a success with no value. A bare "integrations:" line gives a present but
// empty record, while "integrations: x" is a wrong type. Once hatchbox is there, both of its ids
// are required.
Result<std::optional<Integrations>, Error> decodeIntegrations(const QJsonObject& root) {
    using R = Result<std::optional<Integrations>, Error>;
    if (!root.contains(QStringLiteral("integrations")))
        return std::optional<Integrations>();
    const QJsonValue v = root.value(QStringLiteral("integrations"));
    if (!v.isObject())
        return R::failure(wrongType(QStringLiteral("integrations"), QStringLiteral("a section")));
    Integrations integrations;
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("hatchbox"))) {
        if (!o.value(QStringLiteral("hatchbox")).isObject())
            return R::failure(wrongType(QStringLiteral("hatchbox"), QStringLiteral("a section")));
        const QJsonObject h = o.value(QStringLiteral("hatchbox")).toObject();
        auto account = requiredInteger(h, QStringLiteral("account_id"));
        if (!account)
            return R::failure(account.error());
        auto app = requiredInteger(h, QStringLiteral("app_id"));
        if (!app)
            return R::failure(app.error());
        integrations.hatchbox = HatchboxIntegration{account.value(), app.value()};
    }
    return std::optional<Integrations>(integrations);
}
} // namespace

QJsonObject VelmoraConfig::toJson() const {
    QJsonObject o{
        {QStringLiteral("name"), name}, {QStringLiteral("domain"), domain}, {QStringLiteral("ruby"), ruby}};
    // A record without Hatchbox ids still writes an empty section, so decode can tell it from a
    // configuration with no integrations at all.
    if (integrations) {
        QJsonObject i;
        if (integrations->hatchbox)
            i.insert(QStringLiteral("hatchbox"),
                     QJsonObject{{QStringLiteral("account_id"), integrations->hatchbox->accountId},
                                 {QStringLiteral("app_id"), integrations->hatchbox->appId}});
        o.insert(QStringLiteral("integrations"), i);
    }
    return o;
}

// Quotes are stripped as a run of either kind and need not match. They do not force text: "42" in
// quotes still becomes the integer 42, and TRUE becomes a boolean. 3.2.1 is no integer and stays
// text.
QVariant VelmoraConfigParser::convertValue(const QString& value) {
    qsizetype start = 0;
    qsizetype end = value.size();
    const auto quote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (start < end && quote(value.at(start)))
        ++start;
    while (end > start && quote(value.at(end - 1)))
        --end;
    const QString rest = value.mid(start, end - start);
    bool ok = false;
    const qlonglong number = rest.toLongLong(&ok, 10);
    // toLongLong also takes blanks around the digits; a whole number is digits with a sign only.
    if (ok && !rest.isEmpty() && !rest.at(0).isSpace() && !rest.back().isSpace())
        return QVariant::fromValue<qint64>(number);
    if (rest.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (rest.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    return rest;
}

QJsonObject VelmoraConfigParser::yamlToJSON(const QString& text) {
    QJsonObject root;
    Level section;
    Level sub;
    for (const QString& line : lines(text)) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const int indent = leadingSpaces(line);
        // The first colon splits the line, so later ones belong to the value: "name: a:b" gives
        // the key name and the value a:b.
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = trimSpacesAndTabs(trimmed.left(colon));
        const QString value = trimSpacesAndTabs(trimmed.mid(colon + 1));
        const QJsonValue converted = QJsonValue::fromVariant(convertValue(value));
        // The test is on the raw value, before quotes are stripped: a pair of quotes stores an
        // empty string, while nothing after the colon opens a section. So a bare "name:" becomes
        // an object, which decode reports as a wrong type and not as a missing key.
        if (indent == 0 && !value.isEmpty()) {
            root.insert(key, converted);
        } else if (indent == 0) {
            // The section read so far is stored before its key and values are replaced by the new
            // ones.
            closeSection(root, section, sub);
            section.key = key;
        } else if (indent == 2 && value.isEmpty()) {
            // A second sub-section at the same indent ends the first, which would be lost if it
            // were not stored here.
            if (sub.key && section.key)
                section.values.insert(*sub.key, sub.values);
            sub = Level{key, {}};
        } else if (indent == 2) {
            if (section.key)
                section.values.insert(key, converted);
        } else if (indent == 4 && sub.key) {
            // "integrations:", then "hatchbox:" at indent 2 and "app_id: 7" at indent 4, ends as
            // app_id 7 inside hatchbox inside integrations. Indents other than 0, 2 and 4 match no
            // branch and are skipped.
            sub.values.insert(key, converted);
        }
    }
    // No heading follows the last section, so it is stored here.
    closeSection(root, section, sub);
    return root;
}

Result<VelmoraConfig, ConfigReadError> VelmoraConfigParser::decode(const QJsonObject& object) {
    using R = Result<VelmoraConfig, Error>;
    VelmoraConfig config;
    // The order of the pairs decides which error is reported when several fields are bad. Values
    // arrive already converted, so "ruby: 3" is an integer and fails as a wrong type. Keys not
    // asked for are ignored.
    for (auto [field, key] : {std::pair{&config.name, QStringLiteral("name")},
                              std::pair{&config.domain, QStringLiteral("domain")},
                              std::pair{&config.ruby, QStringLiteral("ruby")}}) {
        auto value = requiredString(object, key);
        if (!value)
            return R::failure(value.error());
        *field = value.value();
    }
    auto integrations = decodeIntegrations(object);
    if (!integrations)
        return R::failure(integrations.error());
    config.integrations = integrations.value();
    return config;
}

Result<VelmoraConfig, ConfigReadError> VelmoraConfigParser::parseText(const QString& text) {
    return decode(yamlToJSON(text));
}

Result<VelmoraConfig, ConfigReadError> VelmoraConfigParser::parse(const QString& filePath) {
    using R = Result<VelmoraConfig, Error>;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(
            {Error::Kind::FileUnreadable,
             QStringLiteral("The file %1 could not be read: %2").arg(filePath, file.errorString())});
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode returns a lazy proxy, and the conversion to QString does the work, so hasError means
    // something only after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return R::failure(
            {Error::Kind::NotUtf8, QStringLiteral("The file %1 is not UTF-8 text").arg(filePath)});
    return parseText(text);
}

} // namespace velmora
