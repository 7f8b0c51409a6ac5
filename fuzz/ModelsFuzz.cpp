#include "FuzzInput.h"
#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaParser.h"

// A schema.rb as model discovery sees it: parsed, then turned into models with their
// associations, scopes and validations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    SchemaParseResult parsed = SchemaParser::parse(fuzz::textOf(data, size));
    SchemaFile file;
    file.name = QStringLiteral("schema.rb");
    file.path = QStringLiteral("/project/db/schema.rb");
    file.relativePath = QStringLiteral("db/schema.rb");
    file.tables = std::move(parsed.tables);
    file.schemaVersion = parsed.schemaVersion;
    for (const ActiveRecordModel& model : ModelDiscovery::discoverModels({file})) {
        (void)ModelDiscovery::suggestScopes(model);
        (void)ModelDiscovery::suggestValidations(model);
    }
    return 0;
}
