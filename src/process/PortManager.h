#pragma once

#include "models/SitePortAllocator.h"
#include "platform/Result.h"

#include <QString>

#include <mutex>
#include <optional>
#include <set>

namespace velmora {

enum class PortManagerErrorKind { InsufficientPorts, PortNotAvailable, NoAvailablePorts };

struct PortManagerError {
    PortManagerErrorKind kind = PortManagerErrorKind::NoAvailablePorts;
    int requested = 0;
    int available = 0;
    int port = 0;

    static PortManagerError insufficientPorts(int requested, int available) {
        return {PortManagerErrorKind::InsufficientPorts, requested, available, 0};
    }
    static PortManagerError portNotAvailable(int port) {
        return {PortManagerErrorKind::PortNotAvailable, 0, 0, port};
    }
    static PortManagerError noAvailablePorts() { return {}; }
    QString message() const;
};

// Hands out local TCP ports from 3000-3999 so that no two sites or processes of the application get
// the same port and no port another program holds is handed out. Thread-safe: each call holds the
// manager's lock for its short while (a release made before an allocation is seen by it).
class PortManager : public SitePortAllocator {
public:
    static constexpr int kFirstPort = 3000;
    static_assert(kFirstPort == kFallbackPort);
    static constexpr int kLastPort = 3999;

    // The range is fixed for the application; tests take a slice of it of their own. The
    // application makes the one instance (see AppServices).
    explicit PortManager(int firstPort = kFirstPort, int lastPort = kLastPort);

    // The lowest free port, recorded as allocated.
    Result<int, PortManagerError> allocate();
    Result<int, QString> allocateSitePort() override; // allocate(), its error as text
    void releasePort(int port);
    void releaseAllPorts();
    // Records ports already in use by stored sites, so they are not handed out again.
    void reserve(std::set<int> ports);
    bool isAllocated(int port);

private:
    static bool canBind(int port);
    std::optional<int> findAvailablePort(int first, int last); // with the lock held

    int m_firstPort;
    int m_lastPort;
    std::mutex m_mutex;
    std::set<int> m_allocatedPorts;
};

} // namespace velmora
