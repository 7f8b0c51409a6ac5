#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>
#include <vector>

// The ActiveRecord models inferred from a project's main schema file, as the visual query builder
// offers them. Nothing here comes from the project's model source files: every model, association,
// scope and validation is derived from the schema, so they are suggestions, not a report.
namespace velmora {

enum class AttributeDataType {
    String,
    Text,
    Integer,
    Bigint,
    Float,
    Decimal,
    Boolean,
    Date,
    Datetime,
    Timestamp,
    Time,
    Binary,
    Json,
    Jsonb,
    Uuid,
    Inet,
    Array
};

inline constexpr std::array<AttributeDataType, 17> allAttributeDataTypes{
    AttributeDataType::String,    AttributeDataType::Text,  AttributeDataType::Integer,
    AttributeDataType::Bigint,    AttributeDataType::Float, AttributeDataType::Decimal,
    AttributeDataType::Boolean,   AttributeDataType::Date,  AttributeDataType::Datetime,
    AttributeDataType::Timestamp, AttributeDataType::Time,  AttributeDataType::Binary,
    AttributeDataType::Json,      AttributeDataType::Jsonb, AttributeDataType::Uuid,
    AttributeDataType::Inet,      AttributeDataType::Array};

QString rawValue(AttributeDataType type);
std::optional<AttributeDataType> attributeDataTypeFromRaw(const QString& raw);
// Maps any database column type name to the nearest case by substring tests; never fails and
// never gives Array.
AttributeDataType attributeDataTypeFromColumnType(const QString& columnType);

enum class DependentAction { Destroy, Delete, Nullify, Restrict, DeleteAll, DestroyAll };

inline constexpr std::array<DependentAction, 6> allDependentActions{
    DependentAction::Destroy,  DependentAction::Delete,    DependentAction::Nullify,
    DependentAction::Restrict, DependentAction::DeleteAll, DependentAction::DestroyAll};

QString rawValue(DependentAction action); // "delete_all" for DeleteAll
std::optional<DependentAction> dependentActionFromRaw(const QString& raw);

enum class ValidationType {
    Presence,
    Uniqueness,
    Length,
    Format,
    Inclusion,
    Exclusion,
    Numericality,
    Confirmation,
    Acceptance
};

inline constexpr std::array<ValidationType, 9> allValidationTypes{
    ValidationType::Presence,     ValidationType::Uniqueness,   ValidationType::Length,
    ValidationType::Format,       ValidationType::Inclusion,    ValidationType::Exclusion,
    ValidationType::Numericality, ValidationType::Confirmation, ValidationType::Acceptance};

QString rawValue(ValidationType type);
std::optional<ValidationType> validationTypeFromRaw(const QString& raw);

// The kind of an association with its target and keys. The first value of every kind is the
// target model's class name, except for Polymorphic, where it is the association's own name.
struct AssociationType {
    struct BelongsTo {
        QString className;
        std::optional<QString> foreignKey;
        friend bool operator==(const BelongsTo&, const BelongsTo&) = default;
    };
    struct HasMany {
        QString className;
        std::optional<QString> foreignKey;
        std::optional<QString> through;
        friend bool operator==(const HasMany&, const HasMany&) = default;
    };
    struct HasOne {
        QString className;
        std::optional<QString> foreignKey;
        friend bool operator==(const HasOne&, const HasOne&) = default;
    };
    struct HasManyThrough {
        QString className;
        QString through;
        QString source;
        friend bool operator==(const HasManyThrough&, const HasManyThrough&) = default;
    };
    struct HasAndBelongsToMany {
        QString className;
        std::optional<QString> joinTable;
        friend bool operator==(const HasAndBelongsToMany&, const HasAndBelongsToMany&) = default;
    };
    struct Polymorphic {
        QString name;
        QString typeColumn;
        QString idColumn;
        friend bool operator==(const Polymorphic&, const Polymorphic&) = default;
    };

    using Kind = std::variant<BelongsTo, HasMany, HasOne, HasManyThrough, HasAndBelongsToMany, Polymorphic>;
    Kind kind;

    const QString& firstValue() const;

    friend bool operator==(const AssociationType&, const AssociationType&) = default;
};

struct Association {
    QUuid id = nextRecordId();
    QString name;
    AssociationType type;
    bool optional = true;
    bool polymorphic = false;
    std::optional<DependentAction> dependent;
    std::optional<QString> inverse;

    // The model an association leads to; a polymorphic one is named after the association.
    QString targetModelName() const;

    friend bool operator==(const Association&, const Association&) = default;
};

struct ModelAttribute {
    QUuid id = nextRecordId();
    QString name;
    AttributeDataType dataType = AttributeDataType::String;
    bool nullable = true;
    std::optional<QString> defaultValue;
    QStringList constraints;
    bool isPrimaryKey = false;
    bool isUnique = false;
    bool isForeignKey = false;
    std::optional<QString> referencedTable;

    friend bool operator==(const ModelAttribute&, const ModelAttribute&) = default;
};

struct ScopeParameter {
    QUuid id = nextRecordId();
    QString name;
    QString type; // a Ruby class name
    std::optional<QString> defaultValue;
    bool required = true;

    friend bool operator==(const ScopeParameter&, const ScopeParameter&) = default;
};

struct Scope {
    QUuid id = nextRecordId();
    QString name;
    std::vector<ScopeParameter> parameters;
    QString body; // Ruby source of the query
    std::optional<QString> description;

    friend bool operator==(const Scope&, const Scope&) = default;
};

struct Validation {
    QUuid id = nextRecordId();
    ValidationType type = ValidationType::Presence;
    QStringList attributes;
    StringMap options; // Ruby texts, used as written
    std::optional<QString> message;

    friend bool operator==(const Validation&, const Validation&) = default;
};

struct ActiveRecordModel {
    QUuid id = nextRecordId();
    QString name;
    QString tableName;
    QString className;
    std::vector<ModelAttribute> attributes;
    std::vector<Association> associations;
    std::vector<Scope> scopes;
    std::vector<Validation> validations;

    // The attributes named exactly created_at or updated_at, in attribute order.
    std::vector<ModelAttribute> timestampAttributes() const;

    friend bool operator==(const ActiveRecordModel&, const ActiveRecordModel&) = default;
};

size_t qHash(AttributeDataType type, size_t seed = 0);
size_t qHash(DependentAction action, size_t seed = 0);
size_t qHash(ValidationType type, size_t seed = 0);
size_t qHash(const AssociationType& type, size_t seed = 0);
size_t qHash(const Association& association, size_t seed = 0);
size_t qHash(const ModelAttribute& attribute, size_t seed = 0);
size_t qHash(const ScopeParameter& parameter, size_t seed = 0);
size_t qHash(const Scope& scope, size_t seed = 0);
size_t qHash(const Validation& validation, size_t seed = 0);
size_t qHash(const ActiveRecordModel& model, size_t seed = 0);

} // namespace velmora
