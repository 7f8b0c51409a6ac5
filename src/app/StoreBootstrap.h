#pragma once

#include "models/ModelStore.h"
#include "platform/HomePaths.h"
#include "platform/Result.h"

#include <memory>

namespace velmora {

class PortManager;
class SecureStore;

// What the person chooses when the store cannot be opened.
enum class StoreChoice { Quit, UseFallback };

// Asks the person what to do when the store at `path` cannot be opened for `reason`. The
// application answers with a message box (StoreFailureDialog); tests answer in advance.
class StoreFailurePrompt {
public:
    virtual ~StoreFailurePrompt() = default;
    virtual StoreChoice storeUnavailable(const QString& path, const QString& reason) = 0;
};

struct StoreOpenError {
    enum class Kind { Quit, Failed };
    Kind kind = Kind::Failed;
    QString message;
};

// Opens the persistent store at ~/.velmora/data/velmora.store. When that fails, nothing happens
// silently: the prompt names the file and the reason, and the store in the platform's default
// data folder is opened only when the person chooses to go on with it (so new data never lands in
// a second file unnoticed). The error names both failures when neither opens. The ports of the
// stored sites are recorded with the port manager so no new site takes one of them.
Result<std::unique_ptr<ModelStore>, StoreOpenError> openApplicationStore(const HomePaths& paths,
                                                                         SecureStore& secureStore,
                                                                         PortManager& ports,
                                                                         StoreFailurePrompt& prompt);

} // namespace velmora
