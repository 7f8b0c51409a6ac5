#pragma once

#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/ModelDiscoveryFacts.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

// The parts of the suggested scopes and validations that the discovery of models and the
// suggestions for one model share. Internal to the discovery.
namespace velmora {

inline bool isTextual(const ModelAttribute& attribute) {
    return attribute.dataType == AttributeDataType::String || attribute.dataType == AttributeDataType::Text;
}

// The texts and name lists of suggestions that recur from model to model (a flag column of the
// same name, the same searchable or required columns), made once and shared by every model.
struct ModelDiscovery::SuggestionTexts {
    struct Flag {
        QString column;
        Scope scope;
    };
    using Names = std::span<const QString* const>;

    const Flag& flag(const QString& column);
    // The list of the names, the last one made when it names the same.
    const QStringList& requiredOf(Names names);
    const QStringList& listOf(const QString& name);
    // The search scope of the names, made again only when they differ from the last ones.
    void search(Names names);

    std::vector<Flag> flags; // the few flag names of a schema; a few dozen at most are kept
    QStringList searchColumns;
    Scope searchScope;
    QStringList required;
    std::vector<QStringList> single; // lists of one name; a few dozen at most are kept
};

// What a model's scopes and validations come from, gathered from its attributes one by one, so
// that each list is made at its size once. The attributes stay where they are while it is used.
struct ModelDiscovery::SuggestionSources {
    SuggestionSources() = default;
    SuggestionSources(const ActiveRecordModel& model, modelnames::ColumnFactsCache& columns) {
        for (const ModelAttribute& attribute : model.attributes)
            add(attribute, columns.of(attribute.name));
    }

    // The attribute, with the facts of its name.
    void add(const ModelAttribute& attribute, modelnames::NameFacts& name) {
        const bool textual = isTextual(attribute);
        created = created || name.isCreatedAt();
        if (attribute.dataType == AttributeDataType::Boolean && name.hasFlagWord())
            flags << &attribute;
        if (textual && name.hasSearchWord())
            searchable << &attribute.name;
        if (!attribute.nullable && !attribute.isPrimaryKey && !name.isCreatedAt() && !name.isUpdatedAt())
            requiredNames << &attribute.name;
        if (attribute.isUnique && !attribute.isPrimaryKey)
            unique << &attribute;
        if (name.hasEmailWord())
            emails << &attribute;
        // Only the constraint texts are looked at, and the maximum is the usual column size,
        // whatever the constraint says.
        if (textual &&
            std::any_of(attribute.constraints.begin(), attribute.constraints.end(),
                        [](const QString& c) { return modelnames::containsAny(c, modelnames::lengthWords); }))
            limited << &attribute;
    }

    bool created = false;
    QVarLengthArray<const ModelAttribute*, 8> flags;
    QVarLengthArray<const QString*, 8> searchable;
    QVarLengthArray<const QString*, 16> requiredNames;
    QVarLengthArray<const ModelAttribute*, 4> unique;
    QVarLengthArray<const ModelAttribute*, 4> emails;
    QVarLengthArray<const ModelAttribute*, 4> limited;
};

} // namespace velmora
