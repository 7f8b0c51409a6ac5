#include "FuzzInput.h"
#include "packages/EnvFile.h"
#include "process/EnvFileLoader.h"

#include <cstdlib>

// A project's .env as the process layer loads it and as the Environment tab edits it. Saving
// the variables unchanged must give back the file byte for byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = velmora::fuzz::textOf(data, size);
    (void)velmora::dotenv::parseEnvFile(text);
    const auto document = velmora::packages::EnvDocument::parse(text);
    const auto saved = document.render(document.variables());
    if (saved.ok() && saved.value().text != text)
        std::abort();
    return 0;
}
