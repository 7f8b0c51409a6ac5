/*
 * Converts environment settings and installation steps to compact JSON and back. Encoding leaves
 * unset optional strings out but writes the lists even when empty, and decoding relies on that: a
 * missing optional is fine, a missing list is an error. Both decoders are all or nothing, so one
 * malformed part gives an empty result and not a partial one. Callers therefore cannot tell bad
 * input from input that was empty to begin with.
 */
#include "models/EnvironmentConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace velmora {

namespace {
// An unset value leaves no key behind, which readOptional() turns back into an unset value.
void putOptional(QJsonObject& o, const char16_t* key, const std::optional<QString>& v) {
    if (v)
        o.insert(QString::fromUtf16(key), *v);
}

// A present key must hold a string; an absent one is fine.
bool readOptional(const QJsonObject& o, const char16_t* key, std::optional<QString>& out) {
    // Null counts as absent. False means the key holds some other type, and out is then left as it
    // was.
    const QJsonValue v = o.value(QString::fromUtf16(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Unlike readOptional(), this needs the key to be there. On failure out may already hold the items
// before the bad one, so the caller has to discard it.
bool readStringList(const QJsonObject& o, const char16_t* key, QStringList& out) {
    const QJsonValue v = o.value(QString::fromUtf16(key));
    if (!v.isArray())
        return false;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    return true;
}

// An absent or null section returns without touching ok, so the caller has to start it at true.
// When ok comes back false, the returned value may be half filled and must not be used.
std::optional<RubyConfiguration> decodeRuby(const QJsonValue& value, bool& ok) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A value that is not an object gives an empty one here; the isObject() test below turns that
    // into a failure.
    const QJsonObject o = value.toObject();
    RubyConfiguration c;
    ok = value.isObject() && readOptional(o, u"gemsetName", c.gemsetName) &&
         readOptional(o, u"bundlerVersion", c.bundlerVersion) && readOptional(o, u"gemPath", c.gemPath) &&
         readStringList(o, u"customGemSources", c.customGemSources);
    return c;
}

std::optional<NodeConfiguration> decodeNode(const QJsonValue& value, bool& ok) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    NodeConfiguration c;
    const auto manager = packageManagerFromRaw(o.value(QStringLiteral("packageManager")).toString());
    // A package manager that packageManagerFromRaw() does not recognise fails the whole section,
    // as a wrongly typed field does.
    ok = value.isObject() && manager.has_value() &&
         readOptional(o, u"globalPackagesPath", c.globalPackagesPath) &&
         readOptional(o, u"nodeOptions", c.nodeOptions) &&
         readStringList(o, u"customRegistries", c.customRegistries);
    if (manager)
        c.packageManager = *manager;
    return c;
}
} // namespace

QByteArray EnvironmentConfiguration::encode() const {
    QJsonObject root;
    if (ruby) {
        QJsonObject o;
        putOptional(o, u"gemsetName", ruby->gemsetName);
        putOptional(o, u"bundlerVersion", ruby->bundlerVersion);
        putOptional(o, u"gemPath", ruby->gemPath);
        o.insert(QStringLiteral("customGemSources"), QJsonArray::fromStringList(ruby->customGemSources));
        root.insert(QStringLiteral("ruby"), o);
    }
    if (nodejs) {
        QJsonObject o;
        o.insert(QStringLiteral("packageManager"), rawValue(nodejs->packageManager));
        putOptional(o, u"globalPackagesPath", nodejs->globalPackagesPath);
        putOptional(o, u"nodeOptions", nodejs->nodeOptions);
        o.insert(QStringLiteral("customRegistries"), QJsonArray::fromStringList(nodejs->customRegistries));
        root.insert(QStringLiteral("nodejs"), o);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

EnvironmentConfiguration EnvironmentConfiguration::decode(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    bool rubyOk = true;
    bool nodeOk = true;
    EnvironmentConfiguration c;
    c.ruby = decodeRuby(root.value(QStringLiteral("ruby")), rubyOk);
    c.nodejs = decodeNode(root.value(QStringLiteral("nodejs")), nodeOk);
    // A fault in one section discards the other too: a valid "ruby" is dropped when "nodejs" is
    // malformed.
    if (!rubyOk || !nodeOk)
        return {};
    return c;
}

std::optional<QByteArray> InstallationStep::encodeList(const QList<InstallationStep>& steps, QString* error) {
    QJsonArray array;
    for (const InstallationStep& step : steps) {
        // JSON has no form for NaN or infinity, and decodeList() accepts only numbers for
        // progress. One such step fails the whole list, and the reason is written only when error
        // is not null.
        if (!std::isfinite(step.progress)) {
            if (error)
                *error = QStringLiteral("progress is not a finite number");
            return std::nullopt;
        }
        QJsonObject o;
        o.insert(QStringLiteral("id"), step.id.toString(QUuid::WithoutBraces).toUpper());
        o.insert(QStringLiteral("phase"), rawValue(step.phase));
        o.insert(QStringLiteral("message"), step.message);
        o.insert(QStringLiteral("progress"), step.progress);
        // Seconds with a fraction, shifted by kReferenceDateOffset: 1500 ms is stored as 1.5 less
        // the offset. decodeList() adds the same offset back, so the two have to change together.
        o.insert(QStringLiteral("timestamp"),
                 double(step.timestamp.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<InstallationStep> InstallationStep::decodeList(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<InstallationStep> steps;
    for (const QJsonValue& item : doc.array()) {
        const QJsonObject o = item.toObject();
        const QJsonValue phase = o.value(QStringLiteral("phase"));
        const QJsonValue message = o.value(QStringLiteral("message"));
        const QJsonValue progress = o.value(QStringLiteral("progress"));
        const QJsonValue timestamp = o.value(QStringLiteral("timestamp"));
        const auto parsedPhase = installationPhaseFromRaw(phase.toString());
        // One bad element empties the whole result, including the steps already decoded.
        if (!item.isObject() || !phase.isString() || !parsedPhase || !message.isString() ||
            !progress.isDouble() || !timestamp.isDouble())
            return {};
        InstallationStep step;
        // The stored id is not read; each decode gives the steps new ids, so ids cannot match
        // steps between two loads.
        step.id = QUuid::createUuid();
        step.phase = *parsedPhase;
        step.message = message.toString();
        step.progress = progress.toDouble();
        // Rounding matters because the shift in floating point can leave a value just under the
        // whole millisecond, and plain truncation would then lose one.
        step.timestamp = QDateTime::fromMSecsSinceEpoch(
            qint64(std::llround((timestamp.toDouble() + kReferenceDateOffset) * 1000.0)), Qt::UTC);
        steps.append(step);
    }
    return steps;
}

} // namespace velmora
