#pragma once

#include "models/ModelContext.h"
#include "platform/HomePaths.h"
#include "platform/Result.h"

#include <memory>

namespace velmora {

// Opens the persistent store at ~/.velmora/data/velmora.store, or at the platform's default data
// folder when that fails; the error names both failures when neither opens. The ports of the stored
// sites are recorded with the port manager so no new site takes one of them.
Result<std::unique_ptr<ModelStore>, QString> openApplicationStore(const HomePaths& paths);

} // namespace velmora
