#pragma once

#include "sites/rails/ModelRecords.h"
#include "sites/rails/SchemaRecords.h"

#include <vector>

namespace velmora {

namespace modelnames {
class ColumnFactsCache;
}

// Derives ActiveRecord model descriptions from a project's parsed schema files: one model per
// table of the main schema file, with attributes from its columns, the associations the schema's
// foreign keys and column names imply, and suggested scopes and validations. Pure computation over
// values: it reads no file, keeps no state and cannot fail.
class ModelDiscovery {
public:
    // Sorted by model name (code-point order, stable).
    static std::vector<ActiveRecordModel> discoverModels(const std::vector<SchemaFile>& files);
    static std::vector<ModelAttribute> buildAttributes(const std::vector<TableColumn>& columns);

    // The same models in the same order, each rebuilt with its associations.
    static std::vector<ActiveRecordModel> discoverAssociations(const std::vector<ActiveRecordModel>& models,
                                                               const SchemaFile& schema);

    static std::vector<Scope> suggestScopes(const ActiveRecordModel& model);
    static std::vector<Validation> suggestValidations(const ActiveRecordModel& model);

    // The file the models come from: db/schema.rb when present, else the first file.
    static const SchemaFile* mainSchemaFile(const std::vector<SchemaFile>& files);
    // The class a table or table-like name stands for: singular, then upper camel case.
    static QString classNameOf(const QString& tableName);

private:
    struct ReferenceMap;
    struct SuggestionTexts;
    struct SuggestionSources;
    static std::vector<Scope> suggestScopes(const SuggestionSources& sources, SuggestionTexts& texts);
    static std::vector<Validation> suggestValidations(const SuggestionSources& sources,
                                                      SuggestionTexts& texts);
    // The attributes, each also added to the sources when they are given.
    static std::vector<ModelAttribute> buildAttributes(const std::vector<TableColumn>& columns,
                                                       modelnames::ColumnFactsCache& facts,
                                                       SuggestionSources* sources);
    static std::vector<ActiveRecordModel> sortedByName(std::vector<ActiveRecordModel> models);
    static void attachAssociations(std::vector<ActiveRecordModel>& models, const ReferenceMap& references);
    static std::vector<Association> associationsOf(const DatabaseTable& table,
                                                   const ReferenceMap& references);
    // A table's associations kind by kind, in their order in its list.
    static size_t usualAssociationCount(const DatabaseTable& table, const ReferenceMap& references);
    static void addBelongsTo(const DatabaseTable& table, const ReferenceMap& references,
                             std::vector<Association>& associations);
    static void addReferring(const DatabaseTable& table, const ReferenceMap& references,
                             std::vector<Association>& associations);
    static void addPolymorphic(const DatabaseTable& table, std::vector<Association>& associations);
    static void addJoined(const DatabaseTable& table, const ReferenceMap& references,
                          std::vector<Association>& associations);
};

} // namespace velmora
