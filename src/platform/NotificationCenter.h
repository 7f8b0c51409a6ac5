#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace velmora {

// One posted notification: its name, the object it is about and optional extra information.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// The process's in-process notification centre. Notifications are addressed by name
// ("showSettings", "emailReceived", ...). Anyone may post from any thread; an observer is tied to
// a context object and is called on that object's thread: at once when the poster is on that
// thread (so a post on the main thread has reached main-thread observers when it returns), else
// through the context's event loop. An observer goes away by itself when its context is destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const Notification&)>;
    using ObserverId = quint64;

    NotificationCenter();
    ~NotificationCenter() override;

    // Calls `callback` for every later post of `name`; returns an id for removeObserver().
    ObserverId addObserver(const QString& name, QObject* context, Callback callback);
    // After removal no further call is made, also for posts still queued to the context's thread.
    void removeObserver(ObserverId id);
    void removeObservers(QObject* context);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    int observerCount(const QString& name) const;

private:
    struct Registration;
    struct State;
    std::shared_ptr<State> d;
};

} // namespace velmora
