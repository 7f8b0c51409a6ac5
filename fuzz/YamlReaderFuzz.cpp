/*
 * Decoded text through the YAML reader; the result is dropped.
 */
#include "FuzzInput.h"
#include "platform/YamlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::YamlReader::read(velmora::fuzz::textOf(data, size));
    return 0;
}
