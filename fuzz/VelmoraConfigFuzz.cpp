/*
 * Configuration text parsed and, separately, converted from YAML to JSON; neither call gets the
 * other's result.
 */
#include "FuzzInput.h"
#include "settings/VelmoraConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = velmora::fuzz::textOf(data, size);
    (void)velmora::VelmoraConfigParser::parseText(text);
    (void)velmora::VelmoraConfigParser::yamlToJSON(text);
    return 0;
}
