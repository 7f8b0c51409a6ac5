#include "support/TempHome.h"

#include "platform/SystemLog.h"

#include <QApplication>

#include <gtest/gtest.h>

// The main of test programs that build widgets: a QApplication on the offscreen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test does may reach the real home folder, even before its own fixture runs.
    velmora::test::TempHome processHome;
    if (!qEnvironmentVariableIsSet("VELMORA_TEST_ECHO"))
        velmora::SystemLog::setEcho(false);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
