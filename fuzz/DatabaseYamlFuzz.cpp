/*
 * A project's database YAML as decoded text, parsed against a fixed project path.
 */
#include "FuzzInput.h"
#include "database/DatabaseConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::database::parseDatabaseYAML(velmora::fuzz::textOf(data, size), QStringLiteral("/project"));
    return 0;
}
