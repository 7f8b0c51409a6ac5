#include "DebugTestSupport.h"

#include "debug/DebugManager.h"
#include "debug/DebugSessionListModel.h"
#include "debug/views/DebugCommandView.h"
#include "debug/views/DebugHelpView.h"
#include "debug/views/DebugOverviewView.h"
#include "debug/views/DebugSessionTabs.h"
#include "debug/views/DebugSessionView.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::debug;
using views::DebugCommandView;
using views::DebugOverviewView;
using views::DebugSessionView;

namespace {

class DebugViewsTest : public ::testing::Test {
protected:
    NotificationCenter notifications;
    DebugManager manager{notifications};
    LogCapture log;
    QList<int> readers;

    ~DebugViewsTest() override {
        for (int fd : readers)
            ::close(fd);
    }
    SessionPtr live(const QString& name, qint32 pid) {
        const auto [read, write] = test::makePipe();
        readers.append(read);
        SessionPtr session =
            manager.registerSession({name, QStringLiteral("Shop"), pid, QStringLiteral("/srv/shop")}, write);
        test::waitUntil([&] { return manager.activeSessions().contains(session); });
        return session;
    }
    QPushButton* button(QWidget* root, const QString& text) {
        for (QPushButton* candidate : root->findChildren<QPushButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(root))
                return candidate;
        return nullptr;
    }
};

TEST_F(DebugViewsTest, TheCommandBarSendsOnlyTrimmedTextAndTheQuickMenuOnlyFillsTheField) {
    const SessionPtr session = live(QStringLiteral("web"), 501);
    DebugSessionView view(manager, session);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.tabs()->count(), 4);
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("Console"));
    EXPECT_EQ(view.tabs()->tabText(3), QStringLiteral("Context"));

    QTest::keyClicks(view.commandField(), QStringLiteral("   "));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    QTest::keyClick(view.commandField(), Qt::Key_Return);
    EXPECT_EQ(view.commandField()->text(), QStringLiteral("   "));
    EXPECT_FALSE(log.containsPart(QStringLiteral("Debug command sent")));

    view.commandField()->clear();
    QTest::keyClicks(view.commandField(), QStringLiteral("  next  "));
    ASSERT_TRUE(view.sendButton()->isEnabled());
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(log.contains(QStringLiteral("Debug command sent: next")));
    EXPECT_TRUE(view.commandField()->text().isEmpty());
    EXPECT_TRUE(view.commandField()->hasFocus());
    EXPECT_EQ(test::readAvailable(readers.first()), QByteArray("next\n"));
    ASSERT_TRUE(test::waitUntil([&] { return view.console()->entries().size() == 1; }));

    QMenu* quick = view.quickMenuButton()->menu();
    QStringList titles;
    for (QAction* action : quick->actions())
        titles << action->text();
    EXPECT_EQ(titles, DebugSessionView::quickCommands());
    QTest::keyClicks(view.commandField(), QStringLiteral("whatever"));
    quick->actions()[5]->trigger();
    EXPECT_EQ(view.commandField()->text(), QStringLiteral("ls"));
    EXPECT_EQ(test::readAvailable(readers.first(), 100), QByteArray());

    QTest::mouseClick(button(&view, QStringLiteral("End Session")), Qt::LeftButton);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(view.stateText(), QStringLiteral("Inactive"));
}

TEST_F(DebugViewsTest, AConsoleEntryOffersWhatItsResponseAllows) {
    DebugCommand sent{QUuid::createUuid(), QStringLiteral("ls"), QDateTime::currentDateTime(), std::nullopt};
    DebugCommandView entry(sent);
    entry.show();
    EXPECT_EQ(entry.contextMenuEntries(), QStringList{QStringLiteral("Copy Command")});
    auto visibleButtons = [&] {
        QStringList names;
        for (QToolButton* b : entry.findChildren<QToolButton*>())
            if (b->isVisibleTo(&entry))
                names << b->accessibleName();
        return names;
    };
    EXPECT_EQ(visibleButtons(), QStringList{QStringLiteral("Copy command")});

    sent.response = QString(); // an empty answer is an answer
    entry.setCommand(sent);
    EXPECT_EQ(entry.contextMenuEntries().size(), 4);
    EXPECT_EQ(visibleButtons().size(), 3);

    sent.response = QStringLiteral("foo");
    entry.setCommand(sent);
    for (QToolButton* b : entry.findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Copy command and response"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ls\n\nfoo"));
    EXPECT_TRUE(entry.isCopyAlertShown());
    // Without anyone pressing OK, the notice goes by itself.
    EXPECT_TRUE(test::waitUntil([&] { return !entry.isCopyAlertShown(); }, std::chrono::seconds(3)));
}

TEST_F(DebugViewsTest, TheOverviewListsLiveSessionsAndKeepsAnEndedSelectionOnScreen) {
    DebugSessionListModel model(manager);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DebugOverviewView overview(manager, notifications);
    overview.resize(1000, 650);
    overview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overview));
    EXPECT_TRUE(overview.showsEmptyList());
    EXPECT_TRUE(button(&overview, QStringLiteral("Show Debug Help")));

    const SessionPtr web = live(QStringLiteral("web"), 601);
    const SessionPtr worker = live(QStringLiteral("worker"), 602);
    EXPECT_FALSE(overview.showsEmptyList());
    QListView* list = overview.sessionList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("worker"));
    EXPECT_EQ(list->model()->index(1, 0).data(DebugSessionListModel::PidRole).toInt(), 602);
    EXPECT_EQ(DebugSessionListModel::commandCountText(0), QString());
    EXPECT_EQ(DebugSessionListModel::commandCountText(1), QStringLiteral("1 commands"));

    // Each new session was announced, and the screen selected it.
    EXPECT_EQ(overview.selectedSession(), worker);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(overview.selectedSession(), web);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(overview.selectedSession(), worker);
    ASSERT_TRUE(overview.sessionView());
    EXPECT_EQ(overview.sessionView()->session(), worker);

    overview.copyPidAt(1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("602"));
    overview.endSessionAt(1);
    ASSERT_TRUE(test::waitUntil([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(overview.selectedSession(), worker);
    EXPECT_EQ(overview.sessionView()->stateText(), QStringLiteral("Inactive"));

    // The breakpoint notification selects the session it carries; anything else changes nothing.
    QTest::keyClick(list, Qt::Key_Escape);
    notifications.post(debugBreakpointHitNotification(), QVariant::fromValue<QObject*>(web.get()));
    EXPECT_EQ(overview.selectedSession(), web);
    notifications.post(debugBreakpointHitNotification(), QVariant::fromValue<QObject*>(&manager));
    notifications.post(debugBreakpointHitNotification());
    EXPECT_EQ(overview.selectedSession(), web);
}

TEST_F(DebugViewsTest, TheHelpSheetKeepsItsSizeAndDoneClosesIt) {
    DebugOverviewView overview(manager, notifications);
    overview.show();
    QTest::mouseClick(button(&overview, QStringLiteral("Show Debug Help")), Qt::LeftButton);
    auto* sheet = overview.findChild<views::DebugHelpView*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(600, 500));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Debug Help"));
    QPointer<views::DebugHelpView> guard(sheet);
    QTest::mouseClick(button(sheet, QStringLiteral("Done")), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

} // namespace
