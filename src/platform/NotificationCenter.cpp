#include "platform/NotificationCenter.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <map>
#include <vector>

namespace velmora {

struct NotificationCenter::Registration {
    QString name;
    QPointer<QObject> context;
    // The context's thread, read when it was added (contexts do not move between threads): a post
    // from another thread never reads the context's raw pointer, which may dangle there.
    QThread* thread = nullptr;
    Callback callback;
    // Cleared on removal; a delivery already queued to the context's thread checks it first.
    std::atomic<bool> active{true};
};

struct NotificationCenter::State {
    mutable QMutex mutex;
    std::map<ObserverId, std::shared_ptr<Registration>> observers;
    ObserverId nextId = 1;

    std::shared_ptr<Registration> take(ObserverId id) {
        QMutexLocker lock(&mutex);
        auto it = observers.find(id);
        if (it == observers.end())
            return nullptr;
        auto registration = it->second;
        observers.erase(it);
        registration->active = false;
        return registration;
    }
};

NotificationCenter::NotificationCenter()
    : d(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    QMutexLocker lock(&d->mutex);
    for (auto& [id, registration] : d->observers)
        registration->active = false;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, QObject* context,
                                                               Callback callback) {
    Q_ASSERT(context);
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->context = context;
    registration->thread = context->thread();
    registration->callback = std::move(callback);
    ObserverId id;
    {
        QMutexLocker lock(&d->mutex);
        id = d->nextId++;
        d->observers.emplace(id, registration);
    }
    // Direct, so the registration is gone before the context's memory is; the connection itself
    // ends with whichever of the two objects dies first.
    connect(
        context, &QObject::destroyed, this, [this, id] { d->take(id); }, Qt::DirectConnection);
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    d->take(id);
}

void NotificationCenter::removeObservers(QObject* context) {
    QMutexLocker lock(&d->mutex);
    for (auto it = d->observers.begin(); it != d->observers.end();) {
        if (it->second->context == context) {
            it->second->active = false;
            it = d->observers.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        QMutexLocker lock(&d->mutex);
        for (const auto& [id, registration] : d->observers)
            if (registration->name == name)
                targets.push_back(registration);
    }
    // Callbacks run without the lock so that they may add or remove observers and post again.
    const Notification notification{name, object, userInfo};
    for (const auto& registration : targets) {
        if (!registration->active)
            continue;
        auto deliver = [registration, notification] {
            if (registration->active)
                registration->callback(notification);
        };
        if (registration->thread == QThread::currentThread()) {
            if (registration->context)
                deliver();
        } else if (QCoreApplication::instance() && registration->thread == QCoreApplication::instance()->thread()) {
            postToMain(registration->context, deliver);
        } else if (QObject* context = registration->context.data()) {
            // A context on a worker thread of its own; Qt drops the queued call if it goes first.
            QMetaObject::invokeMethod(context, deliver, Qt::QueuedConnection);
        }
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    QMutexLocker lock(&d->mutex);
    int count = 0;
    for (const auto& [id, registration] : d->observers)
        count += registration->name == name ? 1 : 0;
    return count;
}

} // namespace velmora
