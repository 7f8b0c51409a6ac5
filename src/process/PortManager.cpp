/*
 * Picks TCP ports by walking a range upwards and taking the first one that is neither in the
 * allocated set nor refused by the system in a trial bind. Allocation, release, reservation and
 * queries share that set under one mutex, so a search and the recording of its result are a single
 * step to other threads. A port stays taken until it is released, whether or not anything listens
 * on it.
 */
#include "process/PortManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

QString PortManagerError::message() const {
    switch (kind) {
    case PortManagerErrorKind::InsufficientPorts:
        return QStringLiteral("Insufficient ports available. Requested: ") + QString::number(requested) +
               QStringLiteral(", Available: ") + QString::number(available);
    case PortManagerErrorKind::PortNotAvailable:
        return QStringLiteral("Port ") + QString::number(port) + QStringLiteral(" is not available");
    case PortManagerErrorKind::NoAvailablePorts:
        break;
    }
    return QStringLiteral("No available ports in the range 3000-3999");
}

PortManager::PortManager(int firstPort, int lastPort)
    : m_firstPort(firstPort)
    , m_lastPort(lastPort) {}

bool PortManager::canBind(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // The trial socket is closed again before returning, so the process that gets the port can
    // bind it itself.
    const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    return rc == 0;
}

std::optional<int> PortManager::findAvailablePort(int first, int last) {
    for (int port = first; port <= last; ++port) {
        // With 3000 in the set and 3001 held by another program, a search from 3000 returns 3002.
        if (m_allocatedPorts.count(port))
            continue;
        if (canBind(port))
            return port;
    }
    return std::nullopt;
}

Result<int, PortManagerError> PortManager::allocate() {
    std::lock_guard lock(m_mutex);
    const auto port = findAvailablePort(m_firstPort, m_lastPort);
    if (!port)
        return Result<int, PortManagerError>::failure(PortManagerError::noAvailablePorts());
    m_allocatedPorts.insert(*port);
    return *port;
}

Result<int, QString> PortManager::allocateSitePort() {
    // Takes no lock here: allocate() locks the mutex, which is not recursive.
    auto port = allocate();
    if (!port)
        return Result<int, QString>::failure(port.error().message());
    return port.value();
}

void PortManager::releasePort(int port) {
    std::lock_guard lock(m_mutex);
    m_allocatedPorts.erase(port);
}

void PortManager::releaseAllPorts() {
    std::lock_guard lock(m_mutex);
    m_allocatedPorts.clear();
}

void PortManager::reserve(std::set<int> ports) {
    std::lock_guard lock(m_mutex);
    // A port outside the range is never searched, so it needs no record.
    for (int p : ports)
        if (p >= m_firstPort && p <= m_lastPort)
            m_allocatedPorts.insert(p);
}

bool PortManager::isAllocated(int port) {
    std::lock_guard lock(m_mutex);
    return m_allocatedPorts.count(port) > 0;
}

} // namespace velmora
