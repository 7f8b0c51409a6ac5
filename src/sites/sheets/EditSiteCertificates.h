#pragma once

#include "sites/sheets/EditSiteModel.h"

#include <QObject>

#include <memory>

namespace velmora {
class TaskOwner;
class ModelContext;
class ProjectSite;
namespace serving {
class SSLCertificateGenerator;
}
} // namespace velmora

namespace velmora::sites {
class SiteManager;
}

namespace velmora::sites::sheets {

// The certificate work of a saved edit: the site manager makes the new domain's certificate (or
// removes it), the previous domain's certificate goes when SSL stays on under a new domain, and the
// store is saved last. It belongs to the application, so it outlives the sheet that started it;
// a site deleted meanwhile is left alone.
class EditSiteCertificates : public QObject {
    Q_OBJECT
public:
    EditSiteCertificates(ModelContext& context, SiteManager& siteManager,
                         serving::SSLCertificateGenerator& certificates, QObject* parent = nullptr);
    ~EditSiteCertificates() override;

    // `done` (optional) runs on the main thread when the work has ended: after the final save, or
    // at once when the site was deleted meanwhile.
    void apply(ProjectSite& site, const SslChange& change, std::function<void()> done = {});
    EditSiteModel::CertificateWork work();

private:
    void removePrevious(const QString& domain, std::function<void()> then);
    void saveStatus(std::function<void()> done);

    ModelContext& m_context;
    SiteManager& m_siteManager;
    serving::SSLCertificateGenerator& m_certificates;
    std::unique_ptr<TaskOwner> m_queue; // last member: waited for, bounded, before the rest goes
};

} // namespace velmora::sites::sheets
