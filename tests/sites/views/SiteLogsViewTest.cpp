/*
 * Drives the log screen of one site through the controls a user touches. Lines go into a
 * LogStreamTable under the site's id; the view's model keeps them, its proxy holds those that pass
 * the filters, and the count label shows both numbers. Lines reach the model in batches through
 * the event loop, so the tests wait for the model to catch up before they read it. Controls are
 * found by accessible name, which makes those names part of what is tested. The last test works on
 * LogListModel alone, with a limit of three lines.
 */
#include "sites/views/SiteLogsView.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"
#include "models/ProjectSite.h"
#include "sites/views/LogListModel.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using namespace velmora::sites::views;
using velmora::test::TempHome;
using velmora::test::waitUntil;

namespace {

// Takes the first descendant of type T with exactly this accessible name. ADD_FAILURE records a
// miss without ending the test, so the message naming the control is out before the caller uses
// the null pointer.
template <typename T> T* named(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>())
        if (child->accessibleName() == name)
            return child;
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
}

// The order of the members matters: the site's folder comes from home, and the view is built on
// site and streams. Destruction runs backwards, so the view goes first, while the site and the
// stream table it was given still exist.
class SiteLogsViewTest : public ::testing::Test {
protected:
    // The view has to be shown here, since it streams only while shown. The fixed size gives the
    // list a real height, which the tests that scroll, click on rows or grab pixels depend on.
    SiteLogsViewTest()
        : site(u"shop"_s, home.file(u"shop"_s))
        , view(site, streams) {
        view.resize(900, 500);
        view.show();
    }
    // The next file name is set through static calls and so outlives the fixture; a name one test
    // left unused could answer the dialog of a later one.
    ~SiteLogsViewTest() override { ui::FileDialog::clearNextFileNames(); }

    void deliver(const QString& process, const QString& message, LogLevel level = LogLevel::Info) {
        streams.deliver(site.id(), process, message, level);
    }
    // Waits for an exact number of rows in the model, before filtering. Once the list is full at
    // 1000 the count stands still, so a test that sends more has to look at the newest message
    // instead.
    bool arrived(int count) {
        return waitUntil([&] { return view.model()->rowCount() == count; });
    }

    // Recognises the label by how its text ends, as in "2 of 3 logs": lines shown, then lines
    // kept. Without such a label the empty result fails the caller's comparison.
    QString countLabel() {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text().endsWith(u" logs"_s))
                return label->text();
        return {};
    }

    TempHome home;
    LogStreamTable streams;
    ProjectSite site;
    SiteLogsView view;
};

} // namespace

TEST_F(SiteLogsViewTest, StreamsWhileShownAndKeepsTheNewestThousand) {
    // Checks the proxy's signals and indexes at each change and aborts at the first inconsistency,
    // which covers old rows leaving while new ones come in.
    QAbstractItemModelTester tester(view.proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(streams.hasStream(site.id()));
    EXPECT_FALSE(named<QPushButton>(view, u"Clear Logs"_s)->isEnabled());
    EXPECT_FALSE(named<QPushButton>(view, u"Export Logs"_s)->isEnabled());
    // One line more than the list keeps: "1" drops out, so the oldest line left is "2" and the
    // label reads 1000 of 1000.
    for (int i = 1; i <= 1001; ++i)
        deliver(u"web"_s, QString::number(i));
    ASSERT_TRUE(arrived(1000));
    EXPECT_EQ(view.model()->entries().front().message, u"2"_s);
    EXPECT_EQ(countLabel(), u"1000 of 1000 logs"_s);
    EXPECT_TRUE(named<QPushButton>(view, u"Export Logs"_s)->isEnabled());
    // Hiding the view must remove its stream from the table; showing it again is not part of this
    // test.
    view.hide();
    EXPECT_FALSE(streams.hasStream(site.id()));
    EXPECT_FALSE(view.isStreaming());
}

TEST_F(SiteLogsViewTest, FiltersByLevelSearchAndProcessAndClearResets) {
    deliver(u"web"_s, u"GET /"_s, LogLevel::Info);
    deliver(u"worker"_s, u"job failed"_s, LogLevel::Error);
    deliver(u"worker"_s, u"slow"_s, LogLevel::Warning);
    ASSERT_TRUE(arrived(3));
    auto* process = named<QComboBox>(view, u"Process"_s);
    // Two processes make three entries, because the first entry stands for all of them.
    ASSERT_EQ(process->count(), 3);
    EXPECT_EQ(process->itemText(1), u"web"_s);

    // With no level chosen none of the 3 lines is shown, yet Export stays enabled: it depends on
    // the lines kept, not on those that pass the filters.
    named<QPushButton>(view, u"None"_s)->click();
    EXPECT_EQ(countLabel(), u"0 of 3 logs"_s);
    EXPECT_TRUE(named<QPushButton>(view, u"Export Logs"_s)->isEnabled());
    named<QToolButton>(view, u"ERROR"_s)->click();
    EXPECT_EQ(view.proxy()->rowCount(), 1);
    named<QPushButton>(view, u"All"_s)->click();

    // No message contains "web", so the one hit comes from the process name, and the capitals show
    // that case is ignored.
    named<QLineEdit>(view, u"Search logs"_s)->setText(u"WEB"_s);
    EXPECT_EQ(view.proxy()->rowCount(), 1);
    named<QLineEdit>(view, u"Search logs"_s)->clear();
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand. Entry 2 is "worker", which wrote 2 of the 3 lines.
    process->setCurrentIndex(2);
    emit process->activated(2);
    EXPECT_EQ(countLabel(), u"2 of 3 logs"_s);

    named<QPushButton>(view, u"Clear Logs"_s)->click();
    EXPECT_EQ(countLabel(), u"0 of 0 logs"_s);
    EXPECT_EQ(process->count(), 1);
    deliver(u"worker"_s, u"again"_s);
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(view.proxy()->rowCount(), 1); // the process filter was reset
}

TEST_F(SiteLogsViewTest, FollowsTheNewestLineOnlyWhileAutoScrolling) {
    for (int i = 0; i < 200; ++i)
        deliver(u"web"_s, QString::number(i));
    ASSERT_TRUE(arrived(200));
    QScrollBar* bar = view.list()->verticalScrollBar();
    // Before the rows are laid out both value and maximum are 0 and would compare equal, so the
    // range has to be positive as well.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    named<QCheckBox>(view, u"Auto-scroll"_s)->setChecked(false);
    // The bar is reached as a person with assistive technology reaches it: by name, and moved
    // through its value.
    ASSERT_EQ(bar->accessibleName(), u"Log lines scroll bar"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(accessible && accessible->valueInterface());
    accessible->valueInterface()->setCurrentValue(bar->maximum() / 2);
    EXPECT_EQ(bar->value(), bar->maximum() / 2);
    bar->setValue(0);
    deliver(u"web"_s, u"more"_s);
    ASSERT_TRUE(arrived(201));
    // A scroll still waiting in the event loop would happen here; only after that does a value of
    // 0 mean that the list did not follow the new line.
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

// While following, a batch joins the list only once its lines on screen are drawn ahead: batch
// after batch, every line still arrives once and in order.
TEST_F(SiteLogsViewTest, LinesDrawnAheadWhileFollowingArriveOnceAndInOrder) {
    QAbstractItemModelTester tester(view.proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    deliver(u"web"_s, u"0"_s);
    ASSERT_TRUE(arrived(1));
    QApplication::processEvents(); // painted: the size of a row is known from here on
    // The number of the next line to send. Line "0" is already in the list, so counting goes on
    // from 1.
    int sent = 1;
    // Looks at the last message and not at the row count, which stays at 1000 once the list is
    // full. entries() is not empty here, since line "0" has arrived.
    const auto newestIs = [&](int message) {
        return waitUntil([&] { return view.model()->entries().back().message == QString::number(message); });
    };
    // 30 rounds of 50 lines after line "0" end with sent at 1501. The list then keeps 501 to 1500,
    // and the loop below expects 501 at index 0 (1501 - 1000 + 0) and 1500 at index 999. A line
    // lost, doubled or out of place breaks that sequence.
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 50; ++i)
            deliver(u"web"_s, QString::number(sent++));
        // Every other round the next batch comes while this one may still be drawn.
        if (round % 2 == 1)
            ASSERT_TRUE(newestIs(sent - 1));
    }
    ASSERT_TRUE(newestIs(sent - 1));
    const QList<LogEntry>& kept = view.model()->entries();
    ASSERT_EQ(kept.size(), 1000);
    for (qsizetype i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept.at(i).message, QString::number(sent - 1000 + int(i))) << i;

    // Clearing while a batch waits for its drawing: what comes after still streams in.
    for (int i = 0; i < 50; ++i)
        deliver(u"web"_s, u"before"_s);
    // One pass of the event loop lets the hand-over of the "before" lines begin, so the clearing
    // below can fall into the middle of it.
    QApplication::processEvents();
    deliver(u"web"_s, u"meanwhile"_s);
    named<QPushButton>(view, u"Clear Logs"_s)->click();
    deliver(u"web"_s, u"after"_s);
    // The list may be empty after the clearing, and back() needs at least one entry, hence the row
    // count first. Only the newest line is checked; how many rows stand before it is left open.
    EXPECT_TRUE(waitUntil([&] {
        return view.model()->rowCount() > 0 && view.model()->entries().back().message == u"after"_s;
    }));
}

TEST_F(SiteLogsViewTest, TheLastLinesJoinTheListAsSoonAsTheOutputEnds) {
    deliver(u"web"_s, u"0"_s);
    ASSERT_TRUE(arrived(1));
    QApplication::processEvents(); // painted; the next hand-over waits for its interval
    for (int i = 1; i <= 50; ++i)
        deliver(u"web"_s, QString::number(i));
    deliver(u"web"_s, u"last"_s);
    // The end of the output must hand over what is still held back. sendPostedEvents runs no
    // timers, so lines left to wait for their interval would be missing from the count: 1 line
    // before, 50 in the loop and "last" make 52.
    streams.outputEnded(site.id());
    QCoreApplication::sendPostedEvents(); // what was posted, and no timer
    ASSERT_EQ(view.model()->rowCount(), 52);
    EXPECT_EQ(view.model()->entries().back().message, u"last"_s);
    EXPECT_EQ(countLabel(), u"52 of 52 logs"_s);
}

TEST_F(SiteLogsViewTest, ExportsTheShownLinesAndReportsAFailedWrite) {
    deliver(u"web"_s, u"\x1b[32mready\x1b[0m"_s);
    deliver(u"worker"_s, u"busy"_s);
    ASSERT_TRUE(arrived(2));
    // The search leaves one of the two lines, which gives "Showing 1 of 2" in the header. The file
    // ends with "ready" bare, so the colour codes of the message are not exported.
    named<QLineEdit>(view, u"Search logs"_s)->setText(u"ready"_s);
    const QString path = home.file(u"out/shop-logs-filtered.txt"_s);
    ui::FileDialog::setNextFileName(path);
    named<QPushButton>(view, u"Export Logs"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
    const QString text = QString::fromUtf8(velmora::test::readFile(path));
    EXPECT_TRUE(
        text.startsWith(u"# Filtered logs for shop\n# Search: \"ready\"\n# Showing 1 of 2 total logs\n\n"_s));
    EXPECT_TRUE(text.endsWith(u"[web] [INFO] ready"_s));

    ui::MessageBox::clearNextAnswers();
    // The answer is set before the click, so that the error box is answered without a user.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    // A plain file stands where the path needs a folder, so the write fails whatever the
    // permissions of the user running the test.
    velmora::test::writeFile(home.file(u"blocker"_s), "a file, not a folder");
    ui::FileDialog::setNextFileName(home.file(u"blocker/logs.txt"_s));
    named<QPushButton>(view, u"Export Logs"_s)->click();
    ASSERT_TRUE(waitUntil([] { return ui::MessageBox::lastTitle() == u"Export Failed"_s; }));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(u"blocker/logs.txt"_s));
}

TEST_F(SiteLogsViewTest, DrawsColouredRowsOnTheBlackPane) {
    deliver(u"web"_s, u"\x1b[1m\x1b[32mStarted GET \"/\"\x1b[0m for 127.0.0.1"_s);
    // Unlike the other messages, this colour code comes without its escape character.
    deliver(u"worker"_s, u"[31mJob failed: timeout"_s, LogLevel::Error);
    deliver(u"scheduler"_s, u"tick"_s, LogLevel::Warning);
    deliver(u"css"_s, u"\x1b[36mRebuilding...\x1b[0m"_s);
    ASSERT_TRUE(arrived(4));
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    const QRect firstRow = view.list()->visualRect(view.proxy()->index(0, 0));
    ASSERT_TRUE(firstRow.isValid());
    // The pane is black below the rows.
    const QPoint below =
        view.list()->viewport()->mapTo(&view, QPoint(5, view.list()->viewport()->height() - 5));
    EXPECT_EQ(image.pixelColor(below), QColor(Qt::black));
    // The picture is kept only when the environment names a folder for it.
    if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + u"/site-logs.png"_s);
}

TEST_F(SiteLogsViewTest, SelectedLinesAreCopiedAndTheCurrentLineIsShownWhole) {
    // The words at the end show whether a long line is cut: they follow 3000 other characters.
    const QString longLine = u"x"_s.repeated(3000) + u" end of the long line"_s;
    deliver(u"web"_s, u"\x1b[32mready\x1b[0m"_s);
    deliver(u"worker"_s, longLine);
    deliver(u"web"_s, u"third"_s);
    ASSERT_TRUE(arrived(3));
    // Keyboard shortcuts such as Ctrl+C are matched only in the active window.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QListView* list = view.list();
    EXPECT_FALSE(view.lineDetail()->isVisible());

    // A click and Shift+Down select two rows; Ctrl+C copies both, oldest first, codes removed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.proxy()->index(0, 0)).center());
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    // Emptied so that text from an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied.at(0).endsWith(u": [web] [INFO] ready"_s)) << copied.at(0).toStdString();
    EXPECT_TRUE(copied.at(1).endsWith(u": [worker] [INFO] "_s + longLine));

    // The current row, beyond what its row draws, is there whole to read and select.
    ASSERT_TRUE(view.lineDetail()->isVisible());
    // Shift+Down also moved the current row to the second line, so the detail shows the long line
    // and not the one clicked first.
    EXPECT_TRUE(view.lineDetail()->toPlainText().endsWith(longLine));

    // The context menu's Copy does the same for the row chosen alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.proxy()->index(2, 0)).center());
    // The plain click replaced the selection of two rows, so the copy below holds the third line
    // alone. With ActionsContextMenu Qt builds the menu from the list's own actions, so triggering
    // the action found here equals choosing it in the menu.
    QAction* copy = nullptr;
    for (QAction* action : list->actions())
        if (action->text() == u"Copy"_s)
            copy = action;
    ASSERT_TRUE(copy);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    copy->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(u": [web] [INFO] third"_s));
}

// Uses the sharing of QString to see whether the model still holds a line: isDetached() is true
// once the test's own string is the only user of its buffer. The strings are made with fromLatin1
// because a literal has no counted buffer to watch.
TEST(LogListModelTest, LinesThatLeaveAreReleasedAndTheKeptOnesStayWhole) {
    LogListModel model(nullptr, 3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString first = QString::fromLatin1("first line"); // allocated, so its sharing can be seen
    model.append({LogEntry::make(u"web"_s, first, LogLevel::Info)});
    ASSERT_FALSE(first.isDetached()); // shared with the list's line
    const QString last = QString::fromLatin1("4");
    model.append({LogEntry::make(u"worker"_s, u"2"_s, LogLevel::Info),
                  LogEntry::make(u"web"_s, u"3"_s, LogLevel::Info),
                  LogEntry::make(u"web"_s, last, LogLevel::Warning)});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.entries().front().message, u"2"_s);
    EXPECT_EQ(model.index(2).data(LogListModel::MessageTextRole).toString(), u"4"_s);
    EXPECT_EQ(model.availableProcesses(), QStringList({LogFilter::allProcesses(), u"web"_s, u"worker"_s}));
    // Waited for and not expected at once, so the model may let go of the line after append() has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return first.isDetached(); })); // the list no longer holds it
    EXPECT_FALSE(last.isDetached());
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.availableProcesses(), QStringList({LogFilter::allProcesses()}));
    EXPECT_TRUE(waitUntil([&] { return last.isDetached(); }));
}
