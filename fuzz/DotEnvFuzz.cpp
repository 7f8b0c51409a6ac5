#include "FuzzInput.h"
#include "process/EnvFileLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::dotenv::parseEnvFile(velmora::fuzz::textOf(data, size));
    return 0;
}
