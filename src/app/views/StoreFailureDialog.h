#pragma once

#include "app/StoreBootstrap.h"

class QWidget;

namespace velmora {

// Asks with a message box whether to quit or to go on with the fallback store. It is asked at
// start, before the main window exists.
class StoreFailureDialog : public StoreFailurePrompt {
public:
    StoreFailureDialog() = default;
    StoreChoice storeUnavailable(const QString& path, const QString& reason) override;
};

} // namespace velmora
