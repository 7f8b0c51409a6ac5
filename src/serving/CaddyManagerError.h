/*
 * Gives the Caddy code one error value, a code with optional text, and the outcome type its
 * operations hand to their completions.
 */
#pragma once

#include "platform/Result.h"

#include <QString>

namespace velmora::serving {

struct CaddyManagerError {
    enum class Code {
        ConfigReloadFailed,
        ConfigValidationFailed,
        SiteAlreadyExists,
        SiteNotFound,
        CaddyInstallationFailed,
        CaddyNotFound,
        CaddyStartFailed,
        CaddyNotRunning,
        ConfigGenerationFailed,
    };
    // An error built without a code reads as ConfigGenerationFailed, so creators should name one.
    Code code = Code::ConfigGenerationFailed;
    QString detail; // the message or site name of the cases that carry one

    QString message() const;
    static CaddyManagerError of(Code code, QString detail = {}) { return {code, std::move(detail)}; }
};

using CaddyOutcome = Result<void, CaddyManagerError>;

} // namespace velmora::serving
