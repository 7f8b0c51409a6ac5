#pragma once

#include "platform/Result.h"

#include <QString>

#include <optional>

namespace velmora {

// The outcome of a domain or configuration check.
struct ValidationResult {
    bool isValid = true;
    std::optional<QString> error;

    static ValidationResult valid() { return {}; }
    static ValidationResult invalid(const QString& message) { return {false, message}; }
    friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

// One domain of a site as the screens show it: normalised, with its wildcard mark and validity.
struct DomainAlias {
    QString domain;
    bool isWildcard = false;
    bool isValid = false;
    std::optional<QString> validationError;

    explicit DomainAlias(const QString& domain);

    // The one domain check of the system: a plain local host name, optionally "*." prefixed.
    static ValidationResult validate(const QString& domain);

    const QString& id() const { return domain; }
    friend bool operator==(const DomainAlias&, const DomainAlias&) = default;
};

// The one way a domain is made from a name (a site's name, a folder, a repository): lower case,
// accents dropped (é becomes e), every run of other characters one "-", none at either end, at most
// 63 characters, then ".test". Fails with a message a screen can show when nothing usable is left.
Result<QString, QString> domainFromName(const QString& name);

} // namespace velmora
