/*
 * Carries out the certificate side of a site's edit as a chain of callbacks. SiteManager switches
 * SSL on or off first, then the certificate of a former domain may be removed on a task queue, and
 * the store is saved last. Each step is started by the end of the one before. The callbacks hold
 * QPointers because this object or the site can be destroyed while a step is still running.
 */
#include "sites/sheets/EditSiteCertificates.h"

#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "platform/SystemLog.h"
#include "serving/SSLCertificateGenerator.h"
#include "platform/MainThread.h"
#include "sites/lifecycle/SiteManager.h"

#include <QPointer>

namespace velmora::sites::sheets {

EditSiteCertificates::EditSiteCertificates(ModelContext& context, SiteManager& siteManager,
                                           serving::SSLCertificateGenerator& certificates, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_siteManager(siteManager)
    , m_certificates(certificates)
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("com.velmora.edit-site-certificates"))) {}

// Defined where TaskOwner is a complete type, which the unique_ptr needs to delete it.
EditSiteCertificates::~EditSiteCertificates() = default;

// The returned function may be kept longer than this object and then does nothing. It passes no
// "done", which is why later steps test "done" before calling it.
EditSiteModel::CertificateWork EditSiteCertificates::work() {
    QPointer<EditSiteCertificates> self(this);
    return [self](ProjectSite& site, const SslChange& change) {
        if (self)
            self->apply(site, change);
    };
}

void EditSiteCertificates::apply(ProjectSite& site, const SslChange& change, std::function<void()> done) {
    QPointer<EditSiteCertificates> self(this);
    QPointer<ProjectSite> guard(&site);
    auto afterSiteManager = [self, guard, change, done](const Result<void, QString>&) {
        if (!self || !guard) { // the site is gone: nothing of it is saved
            if (done)
                done();
            return;
        }
        auto save = [self, done] {
            if (self)
                self->saveStatus(done);
        };
        // Moving from "shop.test" to "store.test" with SSL on removes the certificate of
        // "shop.test" before saving. An unchanged domain, a former domain outside ".test" or SSL
        // being switched off goes straight to the save.
        if (change.enable && change.domainChanged && change.previousDomain.endsWith(QStringLiteral(".test")))
            self->removePrevious(change.previousDomain, save);
        else
            save();
    };
    if (change.enable) {
        SystemLog::log(QStringLiteral("🔐 Generating SSL certificate for edited site: ") + change.newDomain);
        m_siteManager.enableSSL(&site, afterSiteManager);
    } else {
        SystemLog::log(QStringLiteral("🔓 Removing SSL certificate for edited site: ") + change.newDomain);
        m_siteManager.disableSSL(&site, afterSiteManager);
    }
}

void EditSiteCertificates::removePrevious(const QString& domain, std::function<void()> then) {
    QPointer<EditSiteCertificates> self(this);
    // The removal runs openssl and the trust store's tools: never on the main thread. Its outcome
    // is not looked at; the certificate of the new domain is what counts.
    m_queue->async([self, domain, then, &certificates = m_certificates] {
        (void)certificates.removeCertificate(domain);
        // This lambda runs on the queue, and "then" ends in a save of the context, so it is posted
        // to the object instead of being called here.
        postTo(self, [then](EditSiteCertificates&) { then(); });
    });
}

// A failed save is only logged: "done" runs in both cases and is not told of the failure.
void EditSiteCertificates::saveStatus(std::function<void()> done) {
    if (auto saved = m_context.save(); !saved)
        SystemLog::log(QStringLiteral("Failed to save SSL status after edit: ") + saved.error().message);
    if (done)
        done();
}

} // namespace velmora::sites::sheets
