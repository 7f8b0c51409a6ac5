#include "platform/KeychainSecureStore.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include <future>
#include <memory>

#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

// How a finished job ended, copied out of the job on the keychain thread.
struct JobAnswer {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text; // the secret of a read job
};

// The keychain thread and an object living on it to post work to. One per process: QtKeychain
// queues every job through a singleton that belongs to the thread where it was first used.
class KeychainThread {
public:
    static QObject* context() {
        QMutexLocker lock(&s_mutex);
        if (!s_thread) {
            s_thread = new QThread;
            s_thread->setObjectName(QStringLiteral("com.velmora.keychain"));
            s_context = new QObject;
            s_context->moveToThread(s_thread);
            QObject::connect(s_thread, &QThread::finished, s_context, &QObject::deleteLater);
            s_thread->start();
            // Stop the thread before the application object goes away; a running QThread must not
            // be destroyed with the process.
            qAddPostRoutine(&KeychainThread::stop);
        }
        return s_context;
    }

private:
    static void stop() {
        QMutexLocker lock(&s_mutex);
        if (!s_thread)
            return;
        s_thread->quit();
        // A job stuck in the Secret Service holds the quit up for at most a few seconds; the thread
        // is then left to the process's end (a running QThread must not be destroyed).
        if (!s_thread->wait(QDeadlineTimer(std::chrono::seconds(3)))) {
            SystemLog::log(QStringLiteral("The keychain thread did not stop in time; left to the process's end"));
            s_thread = nullptr;
            s_context = nullptr;
            return;
        }
        delete s_thread;
        s_thread = nullptr;
        s_context = nullptr;
    }

    static inline QMutex s_mutex;
    static inline QThread* s_thread = nullptr;
    static inline QObject* s_context = nullptr;
};

// Starts the job made by `makeJob` on the keychain thread and waits for its answer.
template <typename MakeJob>
Result<JobAnswer, QString> runJob(MakeJob makeJob, std::chrono::milliseconds timeout) {
    if (!QCoreApplication::instance())
        return Result<JobAnswer, QString>::failure(
            QStringLiteral("The keychain needs a running application"));
    // Shared with the job's handler, which may answer after the caller has given up waiting.
    auto promise = std::make_shared<std::promise<JobAnswer>>();
    auto answer = promise->get_future();
    QObject* context = KeychainThread::context();
    QMetaObject::invokeMethod(
        context,
        [context, makeJob, promise] {
            QKeychain::Job* job = makeJob(context);
            job->setAutoDelete(true);
            // Never fall back to a plain-text settings file for secrets.
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* finished) {
                JobAnswer result{finished->error(), finished->errorString(), {}};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                    result.text = read->textData();
                promise->set_value(std::move(result));
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (answer.wait_for(timeout) != std::future_status::ready)
        return Result<JobAnswer, QString>::failure(QStringLiteral("The keychain did not answer within ") +
                                                   QString::number(timeout.count() / 1000.0) +
                                                   QStringLiteral(" seconds"));
    return answer.get();
}

QString describe(const QString& what, const JobAnswer& answer) {
    return QStringLiteral("Keychain ") + what + QStringLiteral(" failed: ") +
           (answer.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(answer.error))
                                         : answer.errorString);
}

// The result of a write or remove job; removing an entry that is not there is no error.
Result<void, QString> outcome(const QString& what, const Result<JobAnswer, QString>& answer) {
    if (!answer)
        return Result<void, QString>::failure(answer.error());
    const QKeychain::Error error = answer.value().error;
    if (error == QKeychain::NoError ||
        (error == QKeychain::EntryNotFound && what == QStringLiteral("remove")))
        return {};
    return Result<void, QString>::failure(describe(what, answer.value()));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout) {}

Result<std::optional<QString>, QString> KeychainSecureStore::read(const QString& service,
                                                                  const QString& account) {
    using R = Result<std::optional<QString>, QString>;
    auto answer = runJob(
        [service, account](QObject* parent) {
            auto* job = new QKeychain::ReadPasswordJob(service, parent);
            job->setKey(account);
            return job;
        },
        m_timeout);
    if (!answer)
        return R::failure(answer.error());
    if (answer.value().error == QKeychain::EntryNotFound)
        return std::optional<QString>();
    if (answer.value().error != QKeychain::NoError)
        return R::failure(describe(QStringLiteral("read"), answer.value()));
    return std::optional<QString>(answer.value().text);
}

Result<void, QString> KeychainSecureStore::write(const QString& service, const QString& account,
                                                 const QString& secret) {
    const auto makeJob = [service, account, secret](QObject* parent) {
        auto* job = new QKeychain::WritePasswordJob(service, parent);
        job->setKey(account);
        job->setTextData(secret);
        return job;
    };
    return outcome(QStringLiteral("write"), runJob(makeJob, m_timeout));
}

Result<void, QString> KeychainSecureStore::remove(const QString& service, const QString& account) {
    const auto makeJob = [service, account](QObject* parent) {
        auto* job = new QKeychain::DeletePasswordJob(service, parent);
        job->setKey(account);
        return job;
    };
    return outcome(QStringLiteral("remove"), runJob(makeJob, m_timeout));
}

} // namespace velmora
