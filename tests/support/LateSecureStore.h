#pragma once

#include "platform/SecureStore.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace velmora::test {

// A secure store that answers only once the test opens it, like a keychain that waits for the
// person to unlock it. Calls made while it is closed wait (at most a minute, so a faulty test
// ends); what they then answer is the wrapped store's.
class LateSecureStore : public SecureStore {
public:
    explicit LateSecureStore(SecureStore& inner, bool open = false)
        : m_inner(inner)
        , m_open(open) {}

    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Opens the store once `thread` (of this process) waits on a futex in the kernel, as one that
    // waits for the work this store holds up does (a destructor joining its worker), or after 20 s.
    void openWhenWaiting(pid_t thread) {
        const QByteArray futex = QByteArray::number(SYS_futex) + ' ';
        const QString file = QStringLiteral("/proc/self/task/%1/syscall").arg(thread);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < bound) {
            QFile syscall(file);
            if (syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith(futex))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        open();
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    // Calls that wait for the store to open now.
    int waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    Result<std::optional<QString>, QString> read(const QString& service, const QString& account) override {
        waitUntilOpen();
        return m_inner.read(service, account);
    }
    Result<void, QString> write(const QString& service, const QString& account, const QString& secret) override {
        waitUntilOpen();
        return m_inner.write(service, account, secret);
    }
    Result<void, QString> remove(const QString& service, const QString& account) override {
        waitUntilOpen();
        return m_inner.remove(service, account);
    }

private:
    void waitUntilOpen() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
        --m_waiting;
    }

    SecureStore& m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    int m_waiting = 0;
};

} // namespace velmora::test
