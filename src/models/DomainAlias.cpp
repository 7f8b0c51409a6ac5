#include "models/DomainAlias.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora {

namespace {
const QStringList& reservedNames() {
    static const QStringList names{QStringLiteral("localhost"),   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("0.0.0.0"),     QStringLiteral("::1"),
                                   QStringLiteral("example.com"), QStringLiteral("example.org"),
                                   QStringLiteral("example.net")};
    return names;
}

const QRegularExpression& hostNamePattern() {
    static const QRegularExpression re(QStringLiteral("\\A[a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(\\.([a-"
                                                      "zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?))*\\z"));
    return re;
}
} // namespace

ValidationResult DomainAlias::validate(const QString& input) {
    QString name = input.trimmed().toLower();
    if (name.isEmpty())
        return ValidationResult::invalid(QStringLiteral("Domain cannot be empty"));
    const bool wildcard = name.startsWith(QStringLiteral("*."));
    if (wildcard)
        name = name.mid(2);
    if (!hostNamePattern().match(name).hasMatch())
        return ValidationResult::invalid(QStringLiteral("Invalid domain format"));
    for (const QString& reserved : reservedNames())
        if (name == reserved || name.endsWith(QLatin1Char('.') + reserved))
            return ValidationResult::invalid(QStringLiteral("Cannot use reserved domain"));
    if (wildcard && !name.contains(QLatin1Char('.')))
        return ValidationResult::invalid(
            QStringLiteral("Wildcard domain must have at least one subdomain level"));
    return ValidationResult::valid();
}

DomainAlias::DomainAlias(const QString& input)
    : domain(input.trimmed().toLower()) {
    isWildcard = domain.startsWith(QStringLiteral("*."));
    const ValidationResult result = validate(domain);
    isValid = result.isValid;
    validationError = result.error;
}

} // namespace velmora
