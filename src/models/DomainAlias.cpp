/*
 * Checks domains typed by the user and makes new ones from free text. validate() normalises its
 * input, takes off a wildcard prefix and then tests length, form and reserved names in that order;
 * the DomainAlias constructor stores its verdict beside the normalised text. domainFromName() goes
 * the other way and builds a single label plus ".test", a form that validate() accepts.
 */
#include "models/DomainAlias.h"

#include <QStringList>

#include <algorithm>

namespace velmora {

namespace {
constexpr qsizetype kMaxDomainLength = 253; // the longest name DNS can carry

const QStringList& reservedNames() {
    static const QStringList names{QStringLiteral("localhost"),   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("0.0.0.0"),     QStringLiteral("::1"),
                                   QStringLiteral("example.com"), QStringLiteral("example.org"),
                                   QStringLiteral("example.net")};
    return names;
}

// ASCII only, unlike QChar's own letter test, which would also let accented letters through.
bool isLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// One label of a host name: 1 to 63 letters, digits and dashes, with no dash at either end.
bool isHostLabel(QStringView label) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) { return isLetterOrDigit(c) || c == u'-'; });
}

// Dot-separated labels, checked in one pass (a backtracking pattern gives up on long names).
bool isHostName(QStringView name) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype dot = name.indexOf(u'.', start);
        // For "a.b" the labels are "a" and "b". A leading, trailing or double dot yields an empty
        // label, which isHostLabel() refuses.
        if (!isHostLabel(name.sliced(start, (dot < 0 ? name.size() : dot) - start)))
            return false;
        if (dot < 0)
            return true;
        start = dot + 1;
    }
}
} // namespace

ValidationResult DomainAlias::validate(const QString& input) {
    QString name = input.trimmed().toLower();
    if (name.isEmpty())
        return ValidationResult::invalid(QStringLiteral("Domain cannot be empty"));
    // The prefix comes off before the other checks, so the length limit counts the bare name and
    // "*.example.com" is still caught as reserved.
    const bool wildcard = name.startsWith(QStringLiteral("*."));
    if (wildcard)
        name = name.mid(2);
    if (name.size() > kMaxDomainLength)
        return ValidationResult::invalid(QStringLiteral("Domain must not be longer than %1 characters")
                                             .arg(kMaxDomainLength));
    if (!isHostName(name))
        return ValidationResult::invalid(QStringLiteral("Invalid domain format"));
    // The added dot limits the suffix match to real subdomains: "shop.example.com" is refused,
    // "myexample.com" is not.
    for (const QString& reserved : reservedNames())
        if (name == reserved || name.endsWith(QLatin1Char('.') + reserved))
            return ValidationResult::invalid(QStringLiteral("Cannot use reserved domain"));
    // "*.test" is refused here, while "*.shop.test" passes.
    if (wildcard && !name.contains(QLatin1Char('.')))
        return ValidationResult::invalid(
            QStringLiteral("Wildcard domain must have at least one subdomain level"));
    return ValidationResult::valid();
}

Result<QString, QString> domainFromName(const QString& name) {
    constexpr qsizetype kMaxLabel = 63;
    QString label;
    bool pendingDash = false;
    // Decomposition splits "é" into "e" and its accent; the accent is then dropped like any other
    // character that is not an ASCII letter or digit.
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        // Skipped without touching pendingDash; otherwise the accent in "éa" would count as a
        // separator and give "e-a".
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const QChar lower = c.toLower();
        const bool usable = lower.unicode() < 128 && (lower.isDigit() || (lower >= u'a' && lower <= u'z'));
        if (!usable) {
            // The dash is only noted here and written before the next usable character, so a run
            // gives one dash and the ends give none: " Café & Bar!" becomes "cafe-bar.test".
            pendingDash = !label.isEmpty();
            continue;
        }
        if (pendingDash)
            label += QLatin1Char('-');
        pendingDash = false;
        label += lower;
    }
    // The cut can land just after a dash: 62 letters, a dash and one more letter are cut to 63
    // characters ending in "-", and the loop brings that down to 62.
    label.truncate(kMaxLabel);
    while (label.endsWith(QLatin1Char('-')))
        label.chop(1);
    if (label.isEmpty())
        return Result<QString, QString>::failure(
            QStringLiteral("“") + name.trimmed() +
            QStringLiteral("” has no letters or digits to make a domain from. Use a name with letters or "
                           "digits, or enter a domain."));
    return QString(label + QStringLiteral(".test"));
}

DomainAlias::DomainAlias(const QString& input)
    : domain(input.trimmed().toLower()) {
    // Set from the prefix alone, so a domain that fails validation can still be marked as a
    // wildcard; domain itself keeps the "*.".
    isWildcard = domain.startsWith(QStringLiteral("*."));
    const ValidationResult result = validate(domain);
    isValid = result.isValid;
    validationError = result.error;
}

} // namespace velmora
