/*
 * Carries the deployment and Caddy settings between a site and the draft edited on screen, and
 * words the messages around them. SiteSettingsDraft::from() reads the site, and applyDraft()
 * writes the edited values back. To be able to undo that, SiteSettingsBackup::of() must run before
 * applyDraft(), and restore() afterwards. Both writers take care not to replace a token that could
 * not be read with empty text. The remaining functions work on plain text and results and touch no
 * site.
 */
#include "sites/views/SiteSettingsForm.h"

#include "models/ProjectSite.h"
#include "platform/TokenText.h"
#include "process/ProcessResolution.h"

namespace velmora::sites::views {

// The values are matched to the fields by position. Six of the seven are strings, so a swapped
// pair would still compile and put, say, one token into the other's field.
SiteSettingsDraft SiteSettingsDraft::from(const ProjectSite& site) {
    return {site.deploymentType(),      site.hatchboxAppId(),       site.hatchboxAccountId(),
            site.hatchboxDeployToken(), site.hatchboxBearerToken(), site.customCaddyConfig(),
            site.useCustomCaddyConfig()};
}

// Looks only at the four texts as typed, whatever deployment type is chosen.
bool SiteSettingsDraft::hatchboxComplete() const {
    return !hatchboxAppId.isEmpty() && !hatchboxAccountId.isEmpty() && !hatchboxDeployToken.isEmpty() &&
           !hatchboxBearerToken.isEmpty();
}

// Trims before it looks, so "abc" with a line break at the end passes, while a break between "ab"
// and "cd" is reported. When both tokens are bad, the deploy token is the one named.
QString SiteSettingsDraft::tokenProblem() const {
    const std::pair<const QString*, QString> tokens[] = {{&hatchboxDeployToken, QStringLiteral("Deploy Token")},
                                                         {&hatchboxBearerToken, QStringLiteral("Bearer Token")}};
    for (const auto& [token, name] : tokens)
        if (hasControlCharacter(trimmedToken(*token)))
            return QStringLiteral("The ") + name +
                   QStringLiteral(" contains a line break or another control character. Paste it again without it.");
    return {};
}

// Control characters inside a token are not looked for here; tokenProblem() does that.
void applyDraft(const SiteSettingsDraft& draft, ProjectSite& site, const QDateTime& now) {
    site.setDeploymentType(draft.deploymentType);
    site.setHatchboxAppId(resolution::trimBlanks(draft.hatchboxAppId));
    site.setHatchboxAccountId(resolution::trimBlanks(draft.hatchboxAccountId));
    // An unreadable token showed as empty: leaving the field empty must not wipe the stored one.
    const QString deployToken = trimmedToken(draft.hatchboxDeployToken);
    // A known token may be cleared: an empty field then stores empty text. With any other state an
    // empty field changes nothing, and a typed "abc" is stored.
    if (site.deployTokenState() == SecretState::Known || !deployToken.isEmpty())
        site.setHatchboxDeployToken(deployToken);
    const QString bearerToken = trimmedToken(draft.hatchboxBearerToken);
    if (site.bearerTokenState() == SecretState::Known || !bearerToken.isEmpty())
        site.setHatchboxBearerToken(bearerToken);
    site.setCustomCaddyConfig(draft.customCaddyConfig);
    site.setUseCustomCaddyConfig(draft.useCustomCaddyConfig);
    site.setUpdatedAt(now);
    // The two flags follow from the type and can't both be true: "kamal" sets only the second,
    // "none" clears both. The Hatchbox texts stay stored either way.
    site.setHatchboxEnabled(draft.deploymentType == QStringLiteral("hatchbox"));
    site.setKamalEnabled(draft.deploymentType == QStringLiteral("kamal"));
}

// Flags and time are kept as found instead of being worked out from the type, so restore() can
// return them exactly.
SiteSettingsBackup SiteSettingsBackup::of(const ProjectSite& site) {
    return {SiteSettingsDraft::from(site),
            site.updatedAt(),
            site.hatchboxEnabled(),
            site.kamalEnabled(),
            site.deployTokenState() == SecretState::Known,
            site.bearerTokenState() == SecretState::Known};
}

// Uses the setters directly, since applyDraft() would trim the texts, derive the flags anew and
// need a new time.
void SiteSettingsBackup::restore(ProjectSite& site) const {
    site.setDeploymentType(values.deploymentType);
    site.setHatchboxAppId(values.hatchboxAppId);
    site.setHatchboxAccountId(values.hatchboxAccountId);
    // Asks for the state noted at backup time, as a token written since then may no longer report
    // the same one.
    if (deployTokenKnown)
        site.setHatchboxDeployToken(values.hatchboxDeployToken);
    if (bearerTokenKnown)
        site.setHatchboxBearerToken(values.hatchboxBearerToken);
    site.setCustomCaddyConfig(values.customCaddyConfig);
    site.setUseCustomCaddyConfig(values.useCustomCaddyConfig);
    site.setUpdatedAt(updatedAt);
    site.setHatchboxEnabled(hatchboxEnabled);
    site.setKamalEnabled(kamalEnabled);
}

// Text of only white space counts as text, so it is kept and the example follows it.
QString withExample(const QString& text, const QString& example) {
    return text.isEmpty() ? example : text + QStringLiteral("\n\n") + example;
}

// The text after "$2a$14$" stands for a password hash the person puts in.
QString basicAuthExample() {
    // {{port}} stays in the text as a template variable. The snippet ends with its own
    // reverse_proxy line because a custom configuration overrides the default one.
    return QStringLiteral("basicauth {\n"
                          "    user $2a$14$filler_digest_value9\n"
                          "}\n"
                          "reverse_proxy localhost:{{port}}");
}

QString customHeadersExample() {
    return QStringLiteral("header {\n"
                          "    X-Frame-Options \"DENY\"\n"
                          "    X-Content-Type-Options \"nosniff\"\n"
                          "    Referrer-Policy \"strict-origin-when-cross-origin\"\n"
                          "    Access-Control-Allow-Origin \"*\"\n"
                          "}\n"
                          "reverse_proxy localhost:{{port}}");
}

// Requests under /api/ go to a second local server on the sample port 3001; /admin/ asks for a
// password first, and it and the rest go to the site's own port.
QString pathRoutingExample() {
    return QStringLiteral("route /api/* {\n"
                          "    reverse_proxy localhost:3001\n"
                          "}\n"
                          "route /admin/* {\n"
                          "    basicauth {\n"
                          "        admin $2a$14$filler_digest_value9\n"
                          "    }\n"
                          "    reverse_proxy localhost:{{port}}\n"
                          "}\n"
                          "route /* {\n"
                          "    reverse_proxy localhost:{{port}}\n"
                          "}");
}

// Success of the call and its answer are separate: an outcome can succeed and still hold false, so
// value() must be tested too.
QString hatchboxCheckMessage(const Result<bool, QString>& outcome) {
    if (!outcome)
        return QStringLiteral("⚠️ Validation failed: ") + outcome.error();
    return outcome.value() ? QStringLiteral("✓ Hatchbox configuration is valid")
                           : QStringLiteral("⚠️ Unable to validate Hatchbox configuration");
}

QString caddyCheckMessage(const Result<void, QString>& outcome) {
    return outcome ? QStringLiteral("✓ Configuration is valid") : QStringLiteral("❌ ") + outcome.error();
}

} // namespace velmora::sites::views
