// The context's secure-store work off the main thread: reading a site's tokens and writing the
// edited ones before a save. The keychain may take many seconds to answer; the window goes on.
#include "models/ModelContext.h"
#include "platform/MainThread.h"
#include "platform/SecureStore.h"
#include "platform/SystemLog.h"

namespace velmora {

namespace {
template <typename Job> Job secretJob(ProjectSite* site, bool deploy, QString account, QString value = {}) {
    Job job;
    job.site = site;
    job.deploy = deploy;
    job.account = std::move(account);
    job.value = std::move(value);
    return job;
}
} // namespace

void ModelContext::loadSecretsInBackground(ProjectSite& site, QObject* receiver, SecretsCompletion done) {
    std::vector<SecretJob> jobs;
    if (site.m_deployToken.state != SecretState::Known)
        jobs.push_back(secretJob<SecretJob>(&site, true, site.deployTokenAccount()));
    if (site.m_bearerToken.state != SecretState::Known)
        jobs.push_back(secretJob<SecretJob>(&site, false, site.bearerTokenAccount()));
    QPointer<QObject> guard(receiver);
    if (jobs.empty()) {
        postToMain(guard, [done] { done({}); });
        return;
    }
    const QUuid id = site.id();
    ++m_secretsLoading[id];
    SecureStore& store = m_secureStore; // outlives the context; the worker is waited for
    m_secretWork.async([self = QPointer<ModelContext>(this), &store, jobs, id, guard, done]() mutable {
        for (SecretJob& job : jobs) {
            auto value = store.read(ProjectSite::secretService(), job.account);
            if (!value) {
                job.error = value.error();
                continue;
            }
            job.found = value.value().has_value();
            job.value = value.value().value_or(QString());
        }
        postTo(self, [jobs, id, guard, done](ModelContext& context) {
            context.applyLoadedSecrets(id, jobs, guard, done);
        });
    });
}

void ModelContext::applyLoadedSecrets(const QUuid& siteId, const std::vector<SecretJob>& jobs,
                                      const QPointer<QObject>& receiver, const SecretsCompletion& done) {
    if (--m_secretsLoading[siteId] <= 0)
        m_secretsLoading.remove(siteId);
    QString failure;
    for (const SecretJob& job : jobs) {
        ProjectSite* site = job.site.data();
        if (!site)
            return;
        ProjectSite::Secret& secret = job.deploy ? site->m_deployToken : site->m_bearerToken;
        if (secret.state == SecretState::Known)
            continue; // edited or read meanwhile: that value stands
        if (job.error) {
            secret.state = SecretState::Unknown;
            failure = *job.error;
            continue;
        }
        secret.state = SecretState::Known;
        secret.value = job.value;
    }
    if (!failure.isEmpty())
        SystemLog::log(QStringLiteral("Could not read a Hatchbox token from the secure store: ") + failure);
    if (receiver && done)
        done(failure.isEmpty() ? Result<void, QString>() : Result<void, QString>::failure(failure));
}

void ModelContext::saveInBackground(QObject* receiver, SaveCompletion done) {
    std::vector<SecretJob> jobs;
    for (PersistentModel* object : std::as_const(m_changed)) {
        auto* site = qobject_cast<ProjectSite*>(object);
        if (!site)
            continue;
        for (const bool deploy : {true, false}) {
            const ProjectSite::Secret& secret = deploy ? site->m_deployToken : site->m_bearerToken;
            // As in save(): an unknown token is never written, so a failed read cannot delete it.
            if (secret.changed && secret.state == SecretState::Known)
                jobs.push_back(secretJob<SecretJob>(
                    site, deploy, deploy ? site->deployTokenAccount() : site->bearerTokenAccount(), secret.value));
        }
    }
    QPointer<QObject> guard(receiver);
    SecureStore& store = m_secureStore;
    m_secretWork.async([self = QPointer<ModelContext>(this), &store, jobs, guard, done]() mutable {
        for (SecretJob& job : jobs) {
            auto written = job.value.isEmpty() ? store.remove(ProjectSite::secretService(), job.account)
                                               : store.write(ProjectSite::secretService(), job.account, job.value);
            if (!written)
                job.error = written.error();
        }
        postTo(self, [jobs, guard, done](ModelContext& context) { context.finishBackgroundSave(jobs, guard, done); });
    });
}

// The tokens the secure store took are no longer edits (unless edited again meanwhile); save()
// then writes the rest, and the store file last.
void ModelContext::finishBackgroundSave(const std::vector<SecretJob>& jobs, const QPointer<QObject>& receiver,
                                        const SaveCompletion& done) {
    QString failure;
    for (const SecretJob& job : jobs) {
        ProjectSite* site = job.site.data();
        if (!site)
            continue;
        if (job.error) {
            failure = *job.error;
            continue;
        }
        ProjectSite::Secret& secret = job.deploy ? site->m_deployToken : site->m_bearerToken;
        if (!secret.changed || secret.value != job.value)
            continue;
        secret.changed = false;
        if (auto blanked = blankOldColumn(*site, secret, job.deploy ? "hatchbox_deploy_token"
                                                                    : "hatchbox_bearer_token");
            !blanked)
            failure = blanked.error();
    }
    auto saved = saveStoreFile(false); // a token the secure store refused is not tried again here
    if (saved && !failure.isEmpty()) {
        const QString message = QStringLiteral("Could not store Hatchbox tokens in the secure store: ") + failure;
        SystemLog::log(message);
        saved = Result<void, StoreError>::failure(StoreError{StoreError::Kind::SecretsFailed, message});
    }
    if (receiver && done)
        done(saved);
}

} // namespace velmora
