#include "FuzzInput.h"
#include "packages/Bundler.h"
#include "packages/GemList.h"
#include "packages/NodePackages.h"

// A project's Gemfile and Gemfile.lock, and the outdated reports of Bundler and npm.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora::packages;
    const QString text = velmora::fuzz::textOf(data, size);
    (void)parseGemfileLock(text);
    (void)gemfileLockProblem(text);
    (void)parseGemfile(text);
    (void)parseBundleOutdatedOutput(text);
    (void)parseOutdatedJson(text);
    return 0;
}
