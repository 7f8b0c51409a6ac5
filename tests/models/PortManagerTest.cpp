#include "process/PortManager.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velmora;

// Other test processes may hold ports of the range at the same time, so these tests speak of the
// lowest free port rather than of 3000 itself.
TEST(PortManager, HandsOutTheLowestFreePortAndTakesReleasesBack) {
    PortManager ports;
    const int first = ports.allocate().value();
    const int second = ports.allocate().value();
    EXPECT_GT(second, first);
    EXPECT_TRUE(ports.isAllocated(first));

    ports.releasePort(first);
    EXPECT_FALSE(ports.isAllocated(first));
    const int again = ports.allocate().value();
    EXPECT_LE(again, first);
    ports.releasePort(4242); // never handed out: nothing happens
    ports.releaseAllPorts();
    EXPECT_FALSE(ports.isAllocated(second));
}

TEST(PortManager, SkipsPortsOtherProgramsListenOn) {
    PortManager ports;
    QTcpServer listener;
    // Listen on the port the manager would hand out next (another test process may probe it at
    // the same moment, so try again on a clash).
    int held = 0;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        const int free = ports.allocate().value();
        ports.releasePort(free);
        if (listener.listen(QHostAddress::AnyIPv4, quint16(free)))
            held = free;
    }
    ASSERT_NE(held, 0);
    EXPECT_NE(ports.allocate().value(), held);
}

TEST(PortManager, FailsWhenTheWholeRangeIsTaken) {
    PortManager ports;
    std::set<int> all;
    for (int p = PortManager::kFirstPort; p <= PortManager::kLastPort; ++p)
        all.insert(p);
    ports.reserve(all);
    auto r = ports.allocate();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), QStringLiteral("No available ports in the range 3000-3999"));
    EXPECT_EQ(PortManagerError::insufficientPorts(3, 1).message(),
              QStringLiteral("Insufficient ports available. Requested: 3, Available: 1"));
    EXPECT_EQ(PortManagerError::portNotAvailable(3001).message(),
              QStringLiteral("Port 3001 is not available"));
}
