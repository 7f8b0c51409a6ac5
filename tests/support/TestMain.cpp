#include "support/TempHome.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test does may reach the real home folder, even before its own fixture runs.
    velmora::test::TempHome processHome;
    if (!qEnvironmentVariableIsSet("VELMORA_TEST_ECHO"))
        velmora::SystemLog::setEcho(false);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
