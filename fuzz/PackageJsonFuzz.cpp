/*
 * A package.json as raw bytes; scripts are filtered only after a successful parse, which alone
 * yields a value.
 */
#include "FuzzInput.h"
#include "node/PackageScripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scripts = velmora::node::parsePackageScripts(velmora::fuzz::bytesOf(data, size));
    if (scripts.ok())
        (void)velmora::node::filterScripts(scripts.value(), QStringLiteral("dev"));
    return 0;
}
