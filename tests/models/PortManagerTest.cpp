#include "process/PortManager.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velmora;

// Other test processes allocate from the bottom of the range at the same time, so each test here
// works in a slice at the top of it that nothing else uses.
TEST(PortManager, HandsOutTheLowestFreePortAndTakesReleasesBack) {
    PortManager ports(3990, 3999);
    const int first = ports.allocate().value();
    const int second = ports.allocate().value();
    EXPECT_GE(first, 3990);
    EXPECT_GT(second, first);
    EXPECT_TRUE(ports.isAllocated(first));

    ports.releasePort(first);
    EXPECT_FALSE(ports.isAllocated(first));
    EXPECT_EQ(ports.allocate().value(), first);
    ports.releasePort(4242); // never handed out: nothing happens
    ports.releaseAllPorts();
    EXPECT_FALSE(ports.isAllocated(second));
    EXPECT_EQ(ports.allocate().value(), first);
}

TEST(PortManager, SkipsPortsOtherProgramsListenOn) {
    PortManager ports(3980, 3989);
    const int free = ports.allocate().value();
    ports.releasePort(free);
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::AnyIPv4, quint16(free)));
    EXPECT_GT(ports.allocate().value(), free);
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
