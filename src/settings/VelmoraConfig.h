#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

struct HatchboxIntegration {
    qint64 accountId = 0;
    qint64 appId = 0;
    friend bool operator==(const HatchboxIntegration&, const HatchboxIntegration&) = default;
};

struct Integrations {
    std::optional<HatchboxIntegration> hatchbox;
    friend bool operator==(const Integrations&, const Integrations&) = default;
};

// A project's velmora.yml: how to set the project up as a site.
struct VelmoraConfig {
    QString name;
    QString domain;
    QString ruby;
    std::optional<Integrations> integrations;
    friend bool operator==(const VelmoraConfig&, const VelmoraConfig&) = default;

    QJsonObject toJson() const;
};

struct ConfigReadError {
    enum class Kind { FileUnreadable, NotUtf8, MissingKey, WrongType };
    Kind kind = Kind::FileUnreadable;
    QString message;
};

// Reads velmora.yml: a line-based reader for a YAML subset of at most three levels (no lists, no
// flow style, no multi-line values, no remarks after a value). Lines that do not fit are ignored;
// only reading the file and decoding the record fail.
class VelmoraConfigParser {
public:
    static Result<VelmoraConfig, ConfigReadError> parse(const QString& filePath);
    static Result<VelmoraConfig, ConfigReadError> parseText(const QString& text);
    static QJsonObject yamlToJSON(const QString& text);
    // Quotes stripped from both ends; then a 64-bit integer, a boolean, or the text.
    static QVariant convertValue(const QString& value);
    // Decodes the record, requiring every non-optional field with exactly its JSON type.
    static Result<VelmoraConfig, ConfigReadError> decode(const QJsonObject& object);
};

} // namespace velmora
