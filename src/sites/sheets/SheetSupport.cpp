/*
 * Gives the site sheets shared rules for names, domains, runtimes and certificates. The name and
 * domain helpers change nothing and return a value or a message to show. applyCertificateChoice()
 * is the one that alters a site, either at once or through SiteManager with a save afterwards.
 */
#include "sites/sheets/SheetSupport.h"

#include "models/DomainAlias.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteDomains.h"
#include "sites/lifecycle/SiteManager.h"

#include <QDebug>
#include <QPointer>

namespace velmora::sites::sheets {

// A line break at either end stays, unlike with QString::trimmed(). For a text of two spaces,
// begin reaches 2, the second loop stops at once and the result is empty.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString generatedDomain(const QString& name) {
    if (trimSpacesAndTabs(name).isEmpty())
        return QStringLiteral("mysite.test");
    // A name that domainFromName() rejects gives an empty string.
    return domainFromName(name).valueOr(QString());
}

Result<QString, QString> chosenDomain(const QString& trimmedName, bool useCustom,
                                      const QString& customDomain) {
    if (!useCustom)
        return domainFromName(trimmedName);
    const QString domain = trimSpacesAndTabs(customDomain);
    if (const ValidationResult checked = DomainAlias::validate(domain); !checked.isValid)
        return Result<QString, QString>::failure(checked.error.value_or(QStringLiteral("Invalid domain")));
    return domain;
}

Result<void, QString> checkDuplicateName(const ModelContext& context, const QString& trimmedName,
                                         std::optional<QUuid> except) {
    // The comparison is exact, so Blog and blog are different names. `except` leaves out one site
    // by id, so that an edited site does not clash with itself.
    const auto matches = context.fetch<ProjectSite>({[&](const ProjectSite& site) {
                                                         return site.name() == trimmedName &&
                                                                (!except || site.id() != *except);
                                                     },
                                                     {}});
    if (!matches.isEmpty())
        return Result<void, QString>::failure(QStringLiteral("A site with this name already exists"));
    return {};
}

Result<void, QString> checkDuplicateDomain(const ModelContext& context, const QString& domain,
                                           std::optional<QUuid> except) {
    if (const ProjectSite* owner = siteUsingDomain(context, domain, except))
        return Result<void, QString>::failure(domainTakenMessage(domain, *owner));
    return {};
}

QList<RuntimeEnvironment*> runtimesOfType(const ModelContext& context, RuntimeType type) {
    return context.fetch<RuntimeEnvironment>(
        {[type](const RuntimeEnvironment& environment) { return environment.runtimeType() == type; }, {}});
}

void applyCertificateChoice(SiteManager& siteManager, ModelContext& context, ProjectSite& site, bool enable,
                            std::function<void()> done) {
    // Outside .test only the flag changes: SiteManager is not involved, nothing is saved here and
    // `done` runs before this function returns.
    if (!site.domain().endsWith(QStringLiteral(".test"))) {
        site.setHasSSL(enable);
        if (done)
            done();
        return;
    }
    // The site may be gone before SiteManager answers, so it is watched through a QPointer and the
    // save is skipped in that case. `context` is held by reference and must live until then. The
    // result is not read, so `done` tells only that the attempt has ended, not that it worked.
    QPointer<ProjectSite> guarded(&site);
    auto saveAfter = [guarded, &context, done = std::move(done)](const Result<void, QString>&) {
        if (guarded) {
            if (auto saved = context.save(); !saved)
                qWarning().noquote() << "Failed to save the site's SSL state:" << saved.error().message;
        }
        if (done)
            done();
    };
    if (enable)
        siteManager.enableSSL(&site, std::move(saveAfter));
    else
        siteManager.disableSSL(&site, std::move(saveAfter));
}

} // namespace velmora::sites::sheets
