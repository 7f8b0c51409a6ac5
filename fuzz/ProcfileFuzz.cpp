/*
 * Procfile text through its parser; the parsed result is dropped.
 */
#include "FuzzInput.h"
#include "process/ProcessResolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::resolution::parseProcfile(velmora::fuzz::textOf(data, size));
    return 0;
}
