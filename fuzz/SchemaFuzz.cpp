/*
 * Schema text through the parser alone, without model discovery.
 */
#include "FuzzInput.h"
#include "sites/rails/SchemaParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::SchemaParser::parse(velmora::fuzz::textOf(data, size));
    return 0;
}
