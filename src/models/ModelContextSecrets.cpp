// The context's secure-store work: the tokens written before a save's commit and removed after a
// deletion's, tokens moved out of the store file's old columns, and the work off the main thread
// (reading a site's tokens, writing the edited ones before a save), since the keychain may take
// many seconds to answer.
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

Result<void, QString> ModelContext::writeSecret(ProjectSite& site, ProjectSite::Secret& secret,
                                                const QString& account, const char* oldColumn) {
    // Only a token that was edited is written, and an unknown one never is: a failed read must not
    // turn into a deletion.
    if (!secret.changed || secret.state != SecretState::Known)
        return {};
    auto written = secret.value.isEmpty()
                       ? m_secureStore.remove(ProjectSite::secretService(), account)
                       : m_secureStore.write(ProjectSite::secretService(), account, secret.value);
    if (!written)
        return Result<void, QString>::failure(written.error());
    secret.changed = false;
    return blankOldColumn(site, secret, oldColumn);
}

// The old column is cleared only once the secure store holds the token.
Result<void, QString> ModelContext::blankOldColumn(ProjectSite& site, ProjectSite::Secret& secret,
                                                   const char* oldColumn) {
    if (!secret.inOldColumn)
        return {};
    auto blank = m_db->prepare(QStringLiteral("UPDATE project_sites SET ") + QLatin1StringView(oldColumn) +
                               QStringLiteral(" = '' WHERE id = ?"));
    if (!blank || !blank.value().bind(1, uuidString(site.m_id)).run())
        return Result<void, QString>::failure(QStringLiteral("Could not clear the old token column"));
    secret.inOldColumn = false;
    return {};
}

Result<void, QString> ModelContext::removeDeletedSecrets() {
    QString failure;
    for (const QUuid& id : std::as_const(m_sitesWithSecretsToRemove)) {
        for (const QString& suffix : {QStringLiteral(".deployToken"), QStringLiteral(".bearerToken")}) {
            auto removed = m_secureStore.remove(ProjectSite::secretService(), uuidString(id) + suffix);
            if (!removed)
                failure = removed.error();
        }
    }
    if (failure.isEmpty())
        m_sitesWithSecretsToRemove.clear();
    if (!failure.isEmpty())
        return Result<void, QString>::failure(failure);
    return {};
}

Result<void, QString> ModelContext::writeChangedSecrets() {
    QString failure;
    for (PersistentModel* object : QList<PersistentModel*>(m_changed)) {
        auto* p = qobject_cast<ProjectSite*>(object);
        if (!p)
            continue;
        auto deploy = writeSecret(*p, p->m_deployToken, p->deployTokenAccount(), "hatchbox_deploy_token");
        auto bearer = writeSecret(*p, p->m_bearerToken, p->bearerTokenAccount(), "hatchbox_bearer_token");
        if (!deploy || !bearer)
            failure = deploy ? bearer.error() : deploy.error();
    }
    if (!failure.isEmpty())
        return Result<void, QString>::failure(failure);
    return {};
}

void ModelContext::moveOldColumnTokens() {
    for (ProjectSite* p : std::as_const(m_sites)) {
        for (auto* secret : {&p->m_deployToken, &p->m_bearerToken}) {
            if (!secret->inOldColumn)
                continue;
            // Moving it is writing it once; while the secure store fails it stays in its column
            // and reads as before.
            secret->changed = true;
            const bool deploy = secret == &p->m_deployToken;
            auto moved = writeSecret(*p, *secret, deploy ? p->deployTokenAccount() : p->bearerTokenAccount(),
                                     deploy ? "hatchbox_deploy_token" : "hatchbox_bearer_token");
            secret->changed = false;
            if (!moved)
                SystemLog::log(QStringLiteral("Could not move a Hatchbox token of site ") +
                               uuidString(p->m_id) + QStringLiteral(" to the secure store: ") +
                               moved.error());
        }
    }
}

} // namespace velmora
