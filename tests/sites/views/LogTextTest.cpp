/*
 * Checks how log lines are cleaned of escape codes, coloured, filtered, exported, kept in a list
 * model and painted. The text functions are compared with slower but simpler references over
 * random texts from fixed seeds, and with tables of worked cases. The model tests follow lines as
 * they arrive, push out older ones and pass through the filter proxy. The painting tests draw rows
 * into images and compare pixels, including rows that the delegate prepared ahead of time; those
 * depend on a known row size and on waiting until the drawing has finished.
 */
#include "sites/views/LogText.h"
#include "sites/views/LogListModel.h"
#include "sites/views/LogRowDelegate.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTimeZone>

#include <random>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using namespace velmora::sites::views;

namespace {

// Tests that compare times set the timestamp themselves afterwards.
LogEntry entry(const QString& process, const QString& message, LogLevel level = LogLevel::Info) {
    return LogEntry::make(process, message, level);
}

} // namespace

// Codes count with or without their escape character, as in "failed [31mhere". "array[0] stays"
// keeps its brackets because no m follows the digits. Where two colours occur, the later one does
// not simply win: see the test of the fixed order below.
TEST(LogText, ColoursAndStripsEscapeCodes) {
    struct Case {
        QString message;
        QString text;
        LogColor color;
    };
    const QString esc(QChar(0x1b));
    const std::vector<Case> cases{
        {esc + u"[1m"_s + esc + u"[32mStarted"_s + esc + u"[0m"_s, u"Started"_s, LogColor::Green},
        {u"failed [31mhere"_s, u"failed here"_s, LogColor::Red},
        {u"plain error"_s, u"plain error"_s, LogColor::White},
        {u"[34mblue then [32mgreen"_s, u"blue then green"_s, LogColor::Green},
        {esc + u"[36mGET /"_s + esc + u"[K"_s, u"GET /"_s, LogColor::Cyan},
        {u"[1m[33mwarn[0m"_s, u"warn"_s, LogColor::Yellow},
        {u"x[35my"_s, u"xy"_s, LogColor::Purple},
        {u"array[0] stays"_s, u"array[0] stays"_s, LogColor::White},
    };
    for (const Case& c : cases) {
        const ParsedMessage parsed = parseAnsiColors(c.message);
        EXPECT_EQ(parsed.text, c.text) << c.message.toStdString();
        EXPECT_EQ(parsed.color, c.color) << c.message.toStdString();
    }
}

TEST(LogText, StrippingRemovesWhatTheEscapeCodePatternMatches) {
    // The codes are removed by hand for speed; the pattern is the reference, over random texts
    // made of the characters that matter (an Arabic-Indic digit, which \d does not match, too).
    static const QRegularExpression pattern(u"\\x1B\\[[0-9;]*[mK]|\\[\\d+m|\\[0m"_s);
    // The bracket, the semicolon, m and K are repeated to raise their odds; with an even choice,
    // complete codes would be rarer in such short texts.
    const QString alphabet = QChar(0x1b) + u"[[[01239;;mmKKx \u0663"_s;
    // A fixed seed makes every run produce the same texts, so the index printed on a failure leads
    // back to the same one.
    std::mt19937 random(1234);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // Lengths run from 0 to 23, so empty text is tried as well.
        for (int length = int(random() % 24); length > 0; --length)
            text.append(alphabet.at(qsizetype(random() % alphabet.size())));
        QString expected = text;
        // Removes the matches of a single pass and does not look at the result again: "[[0m0m"
        // loses its inner code and becomes "[0m", which stays. The code under test has to stop
        // there too.
        expected.remove(pattern);
        ASSERT_EQ(stripAnsiCodes(text), expected) << i;
        // The bounded form gives the start of the same text, also when it stops inside a code.
        const qsizetype limit = qsizetype(random() % 12);
        // The limit counts characters that remain after stripping, not characters read: with a
        // limit of 3, "ab[0mcd" gives "abc". A limit beyond the end gives the whole text, and a
        // limit of 0 gives none.
        ASSERT_EQ(stripAnsiCodes(text, limit), expected.left(limit)) << i;
    }
}

TEST(LogText, TheColourIsTheFirstOfTheFixedOrderFound) {
    // One pass finds the codes; searching for each code in turn is the reference.
    const auto reference = [](const QString& text) {
        // The order of this table decides, not the position in the text: "[31mx[32my" is green,
        // because green is looked for before red. Changing the order changes the colour of lines
        // that carry several codes.
        const std::vector<std::pair<QString, LogColor>> order{
            {u"[32m"_s, LogColor::Green},  {u"[36m"_s, LogColor::Cyan},   {u"[33m"_s, LogColor::Yellow},
            {u"[31m"_s, LogColor::Red},    {u"[35m"_s, LogColor::Purple}, {u"[34m"_s, LogColor::Blue}};
        for (const auto& [code, color] : order)
            if (text.contains(code))
                return color;
        // Also reached by codes that are not in the table, such as "[37m".
        return LogColor::White;
    };
    // Weighted towards the bracket, 3 and m so that whole colour codes, often more than one to a
    // text, come up by chance.
    const QString alphabet = u"[[[3331234567mmx"_s;
    std::mt19937 random(4321);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int length = int(random() % 20); length > 0; --length)
            text.append(alphabet.at(qsizetype(random() % alphabet.size())));
        ASSERT_EQ(messageColor(text), reference(text)) << text.toStdString();
    }
}

// A message kept as its ASCII bytes reads, strips and colours exactly as the same text in UTF-16.
TEST(LogText, AnAsciiMessageReadsAsTheSameTextInEitherForm) {
    // Only ASCII characters, so the conversion to bytes below loses nothing. The line break is
    // there for split(), the letters in both cases for the search that ignores case.
    const QString alphabet = u"[[3312m;K\x1b xAbc\n"_s;
    std::mt19937 random(777);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        for (int length = int(random() % 24); length > 0; --length)
            text.append(alphabet.at(qsizetype(random() % alphabet.size())));
        // The same text in both stored forms. Each is checked against QString's own answers, so
        // neither form serves as the measure of the other.
        const LogMessage bytes = LogMessage::fromAscii(text.toLatin1());
        const LogMessage wide(text);
        ASSERT_TRUE(bytes.isAscii());
        ASSERT_FALSE(wide.isAscii());
        const qsizetype limit = qsizetype(random() % 12);
        for (const LogMessage* message : {&bytes, &wide}) {
            ASSERT_EQ(*message, text) << i;
            ASSERT_EQ(message->toString(), text) << i;
            ASSERT_EQ(message->size(), text.size()) << i;
            ASSERT_EQ(stripAnsiCodes(*message), stripAnsiCodes(text)) << i;
            ASSERT_EQ(stripAnsiCodes(*message, limit), stripAnsiCodes(text, limit)) << i;
            ASSERT_EQ(messageColor(*message), messageColor(text)) << i;
            ASSERT_EQ(message->right(limit), text.right(limit)) << i;
            ASSERT_EQ(message->left(limit), text.left(limit)) << i;
            ASSERT_EQ(message->split(u'\n'), text.split(u'\n')) << i;
            // Up to three characters from a random place. The "+ 1" allows a start at the very
            // end, which gives an empty part, and avoids a remainder by zero for empty text.
            // Upper-casing makes contains() fold case, while endsWith() must still tell "ABC" from
            // "Abc".
            const QString part = text.mid(qsizetype(random() % (text.size() + 1)), 3).toUpper();
            ASSERT_EQ(message->contains(part, Qt::CaseInsensitive), text.contains(part, Qt::CaseInsensitive)) << i;
            ASSERT_EQ(message->endsWith(part), text.endsWith(part)) << i;
        }
        // Compared in both directions, as each has a different form on its left side.
        ASSERT_EQ(bytes, wide) << i;
        ASSERT_EQ(wide, bytes) << i;
    }
    EXPECT_NE(LogMessage::fromAscii("abc"), LogMessage(u"abd"_s));
    // Both have four characters, so only the last one, which has no ASCII form, can tell them
    // apart.
    EXPECT_NE(LogMessage(u"caf\u00e9"_s), LogMessage::fromAscii("cafe"));
    EXPECT_TRUE(LogMessage().isEmpty());
}

// "web2" must not take the colour of "web" by its beginning: it is green where "Web" is cyan.
TEST(LogText, ProcessColourComparesTheWholeNameInAnyCase) {
    EXPECT_EQ(processColor(u"Web"_s), LogColor::Cyan);
    EXPECT_EQ(processColor(u"web2"_s), LogColor::Green);
    EXPECT_EQ(processColor(u"WORKER"_s), LogColor::Orange);
    EXPECT_EQ(processColor(u"scheduler"_s), LogColor::Purple);
    EXPECT_EQ(processColor(u"css"_s), LogColor::Green);
}

TEST(LogText, FilterMatchesLevelProcessAndSearchInAnyCase) {
    LogFilter filter;
    EXPECT_FALSE(filter.isFiltered());
    // The search looks at the process name as well as the message, so the first line below is
    // accepted although its message does not contain the word.
    filter.searchText = u"WEB"_s;
    EXPECT_TRUE(filter.accepts(entry(u"web"_s, u"nothing here"_s)));
    EXPECT_FALSE(filter.accepts(entry(u"worker"_s, u"nothing here"_s)));
    EXPECT_TRUE(filter.accepts(entry(u"worker"_s, u"GET /web/page"_s)));
    // Back to the defaults before each new condition; otherwise the search text would still reject
    // lines and hide what the process test does.
    filter = {};
    filter.process = u"worker"_s;
    EXPECT_FALSE(filter.accepts(entry(u"web"_s, u"x"_s)));
    filter = {};
    // A set of wanted levels, not a lowest level: Warning is turned away simply because it is not
    // in the set.
    filter.levels = {LogLevel::Error};
    EXPECT_TRUE(filter.isFiltered());
    EXPECT_FALSE(filter.accepts(entry(u"web"_s, u"x"_s, LogLevel::Warning)));
    EXPECT_TRUE(filter.accepts(entry(u"web"_s, u"x"_s, LogLevel::Error)));
}

TEST(LogText, ExportWritesUtcLinesAndAHeaderOnlyWhenFiltered) {
    LogEntry first = entry(u"web"_s, u"[32mready"_s, LogLevel::Info);
    // Given in UTC so that the expected text does not depend on the machine's time zone. The 678
    // milliseconds are there to show that the export leaves them out.
    first.timestamp = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc());
    LogEntry second = entry(u"worker"_s, u"boom"_s, LogLevel::Error);
    second.timestamp = QDateTime(QDate(2024, 1, 2), QTime(23, 59, 59), QTimeZone::utc());
    EXPECT_EQ(exportLine(first), u"2024-01-02 03:04:05 +0000: [web] [INFO] ready"_s);

    LogFilter none;
    // Without the filtered flag there is no header, so the total of 2 appears nowhere. Lines are
    // joined by line breaks, with none after the last.
    EXPECT_EQ(
        exportText(u"shop"_s, none, false, {first, second}, 2),
        u"2024-01-02 03:04:05 +0000: [web] [INFO] ready\n2024-01-02 23:59:59 +0000: [worker] [ERROR] boom"_s);
    EXPECT_EQ(exportFileName(u"shop"_s, false), u"shop-logs.txt"_s);
    EXPECT_EQ(exportFileName(u"shop"_s, true), u"shop-logs-filtered.txt"_s);

    LogFilter search;
    search.searchText = u"ready"_s;
    EXPECT_EQ(exportText(u"shop"_s, search, true, {first}, 2),
              u"# Filtered logs for shop\n# Search: \"ready\"\n# Showing 1 of 2 total logs\n\n"_s
              u"2024-01-02 03:04:05 +0000: [web] [INFO] ready"_s);

    LogFilter all;
    all.process = u"worker"_s;
    // The header lists ERROR before WARN although the warning level is written first here.
    all.levels = {LogLevel::Warning, LogLevel::Error};
    EXPECT_EQ(exportText(u"shop"_s, all, true, {second}, 2),
              u"# Filtered logs for shop\n# Process: worker\n# Log Levels: ERROR, WARN\n"_s
              u"# Showing 1 of 2 total logs\n\n2024-01-02 23:59:59 +0000: [worker] [ERROR] boom"_s);

    LogFilter nothing;
    // No level at all is a restriction too, unlike the default: the header keeps its level line
    // with nothing after the colon, and ends in a blank line even though no entries follow.
    nothing.levels = {};
    EXPECT_EQ(exportText(u"shop"_s, nothing, true, {}, 2),
              u"# Filtered logs for shop\n# Log Levels: \n# Showing 0 of 2 total logs\n\n"_s);
}

TEST(LogListModel, KeepsTheNewestLinesAndTracksProcesses) {
    // Room for three lines, so that a fourth already pushes out the oldest.
    LogListModel model(nullptr, 3);
    // Watches the model's signals during every change below and aborts on an inconsistent one,
    // such as rows removed without notice.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int processChanges = 0;
    QObject::connect(&model, &LogListModel::processesChanged, [&] { ++processChanges; });
    model.append({entry(u"web"_s, u"1"_s), entry(u"worker"_s, u"2"_s), entry(u"web"_s, u"3"_s)});
    EXPECT_EQ(model.availableProcesses(), QStringList({u"All Processes"_s, u"web"_s, u"worker"_s}));
    model.addLog(entry(u"Zeta"_s, u"4"_s));
    model.addLog(entry(u"web"_s, u"5"_s)); // the worker's only line leaves
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.entries().front().message, u"3"_s);
    // Names are sorted with regard to case, so "Zeta" comes before "web"; the entry for all
    // processes stays first.
    EXPECT_EQ(model.availableProcesses(), QStringList({u"All Processes"_s, u"Zeta"_s, u"web"_s}));
    // One signal for each call so far: web and worker appear, Zeta appears, worker disappears.
    EXPECT_EQ(processChanges, 3);
    // A batch larger than the model's room: of five lines only the last three remain, and nothing
    // of the earlier content.
    model.append({entry(u"a"_s, u"6"_s), entry(u"a"_s, u"7"_s), entry(u"a"_s, u"8"_s), entry(u"a"_s, u"9"_s),
                  entry(u"a"_s, u"10"_s)});
    EXPECT_EQ(model.entries().front().message, u"8"_s);
    EXPECT_EQ(model.index(2).data(LogListModel::MessageTextRole).toString(), u"10"_s);
    // A line as long as a whole pipe read: rows keep only the start they can show.
    const QString esc(QChar(0x1b));
    // The code in the middle must vanish from the full text, while the colour stays green because
    // green comes before red in the fixed order.
    const QString longText = QString(3000, u'a') + u"[31m"_s + QString(3000, u'b');
    model.addLog(entry(u"a"_s, esc + u"[32m"_s + longText));
    EXPECT_EQ(model.index(2).data(LogListModel::MessageTextRole).toString(),
              QString(3000, u'a') + QString(3000, u'b'));
    // The lead falls wholly within the first 3000 characters, after the code at the start has been
    // taken out.
    EXPECT_EQ(model.index(2).data(LogListModel::MessageLeadRole).toString(),
              QString(LogListModel::leadLength, u'a'));
    EXPECT_EQ(model.index(2).data(LogListModel::MessageColorRole).value<QColor>(),
              colorValue(LogColor::Green));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.availableProcesses(), QStringList({u"All Processes"_s}));
}

TEST(LogListModel, ProxyFiltersRowsAsTheyArrive) {
    LogListModel model;
    LogFilterProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    LogFilter filter;
    filter.levels = {LogLevel::Error};
    // Set before any line arrives, so rows must be judged on insertion and not only when the
    // filter changes.
    proxy.setFilter(filter);
    model.append({entry(u"web"_s, u"ok"_s), entry(u"web"_s, u"bad"_s, LogLevel::Error)});
    model.addLog(entry(u"worker"_s, u"worse"_s, LogLevel::Error));
    ASSERT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(proxy.shownEntries().at(1).message, u"worse"_s);
    // The default filter brings back the line that was held back, since the proxy hides rows
    // without removing them from the model.
    proxy.setFilter({});
    EXPECT_EQ(proxy.rowCount(), 3);
}

// Plain ASCII and text that has to be shaped are cut to what the row can show in different ways.
TEST(LogRowDelegate, AVeryLongLineDrawsAsItsVisibleStartDoes) {
    for (const QString& words : {u"GET /products/42 200 OK in 12ms "_s, u"Grüße aus Köln – café ünïcödé "_s}) {
        LogListModel model;
        const QString text = words.repeated(2000);
        LogEntry whole = entry(u"web"_s, text);
        // A copy, so the message is the only difference between the rows and any difference in the
        // pictures must come from it.
        LogEntry start = whole;
        start.message = text.left(400); // wider than the row
        model.append({whole, start});
        LogRowDelegate delegate;
        auto draw = [&](int row) {
            QImage image(900, 20, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            delegate.paint(&painter, option, model.index(row));
            return image;
        };
        // The full text has 2000 repeats; the other row has its first 400 characters, which still
        // reach past the 900 pixels of the row. Cutting must not shift or reshape a single glyph.
        const QImage drawn = draw(0);
        EXPECT_EQ(drawn, draw(1)) << words.toStdString();
        // The line runs to the end of the row.
        bool inkAtTheEnd = false;
        // Looks for any pixel that is not black in the last 100 columns. Without this, a delegate
        // that cut the text too early in both rows, or drew nothing, would pass the comparison
        // above.
        for (int x = drawn.width() - 100; x < drawn.width() && !inkAtTheEnd; ++x)
            for (int y = 0; y < drawn.height() && !inkAtTheEnd; ++y)
                inkAtTheEnd = drawn.pixel(x, y) != QColor(Qt::black).rgb();
        EXPECT_TRUE(inkAtTheEnd) << words.toStdString();
    }
}

TEST(LogListModel, TimeTextIsTheLocalTimeToTheMillisecond) {
    // Rows of one second share its local time; the milliseconds are each row's own. In a zone whose
    // clocks go forward an hour within the lines (01:00 UTC that day).
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    LogListModel model;
    // One second before the change: 00:59:59 UTC is 01:59:59 in Berlin, and 1000 milliseconds
    // later the clock there shows 03:00:00.
    const qint64 base = QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QList<LogEntry> entries;
    // Neighbours within a second, on both sides of the change and an hour later, plus a repeated
    // time. The negative values lie before 1970, where seconds must be rounded down: -1 is
    // millisecond 999 of the second before, not a millisecond of -1. The last value goes back 200
    // days, into the previous summer time.
    for (const qint64 msecs : {base, base + 7, base + 999, base + 1000, base + 1001, base + 3'600'000 + 45,
                               base + 3'600'000 + 45, qint64(0), qint64(-1), qint64(-999), qint64(-1000),
                               qint64(-1001), base - 86'400'000 * qint64(200) + 5}) {
        LogEntry line = entry(u"web"_s, u"x"_s);
        line.timestamp = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
        entries.append(line);
    }
    LogEntry local = entry(u"web"_s, u"x"_s);
    local.timestamp = QDateTime(QDate(2023, 7, 4), QTime(12, 0, 0, 250)); // local time, not UTC
    entries.append(local);
    model.append(entries);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row).data(LogListModel::TimeTextRole).toString(),
                  entries.at(row).timestamp.toLocalTime().toString(u"HH:mm:ss.zzz"_s))
            << entries.at(row).timestamp.toMSecsSinceEpoch();
    // The loop compares two conversions that would agree in any zone. This fixed text shows that
    // the Berlin setting really took effect.
    EXPECT_EQ(model.index(3).data(LogListModel::TimeTextRole).toString(), u"03:00:00.000"_s);
    // A null value means the variable was not set, so it is removed instead of being left empty.
    // The checks above are all EXPECT, which do not leave the test early, so this point is reached
    // and later tests see the old zone.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

TEST(LogRowDelegate, RowsDrawnAheadLookAsRowsDrawnWhenPainted) {
    const QString esc(QChar(0x1b));
    LogListModel model;
    // Lines that differ in how they are drawn: codes with and without the escape character, a long
    // process name, accents, other scripts and an emoji, text far wider than the row, a tab, and
    // an empty message.
    model.append({entry(u"web"_s, esc + u"[1m"_s + esc + u"[32mStarted GET \"/\"\x1b[0m for 127.0.0.1"_s),
                  entry(u"worker"_s, u"[31mJob failed: timeout"_s, LogLevel::Error),
                  entry(u"scheduler"_s, u"tick"_s, LogLevel::Warning),
                  entry(u"a-rather-long-process-name"_s, u"\x1b[36mRebuilding...\x1b[0m"_s),
                  entry(u"css"_s, u"caf\u00e9 \u2713 \u65e5\u672c\u8a9e \U0001F600 done"_s),
                  entry(u"web"_s, u"GET /products/42 200 OK in 12ms "_s.repeated(400)),
                  entry(u"web"_s, u"tab\there"_s),
                  entry(u"web"_s, QString())});
    // The colour put under the row tells whether the delegate covered the background or only drew
    // on top of it.
    const auto draw = [&](const LogRowDelegate& delegate, int row, const QColor& under) {
        QImage image(900, delegate.sizeHint({}, {}).height(), QImage::Format_RGB32);
        image.fill(under);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, model.index(row));
        return image;
    };
    // Never asked to draw ahead, so it gives the reference picture for each row.
    LogRowDelegate inPlace;
    LogRowDelegate ahead;
    draw(ahead, 0, Qt::black); // rows are drawn ahead at the size they were last painted in
    ahead.drawAhead(model.entries());
    // Without waiting, a row might not be ready and would be drawn in place, and the comparison
    // below would then prove nothing.
    ASSERT_TRUE(ahead.waitForDrawnAhead(std::chrono::seconds(10)));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(draw(ahead, row, Qt::black), draw(inPlace, row, Qt::black)) << row;
        // The row drawn ahead was copied whole, with its pane.
        EXPECT_EQ(draw(ahead, row, Qt::red).pixelColor(895, 0), QColor(Qt::black)) << row;
    }
    // A row drawn at another size is drawn in place.
    QImage wider(1000, inPlace.sizeHint({}, {}).height(), QImage::Format_RGB32);
    // Rows were prepared 900 pixels wide and this one is 1000. Drawing in place leaves the
    // background alone, so the red near the right edge shows that no prepared picture was used.
    wider.fill(Qt::red);
    QPainter painter(&wider);
    QStyleOptionViewItem option;
    option.rect = wider.rect();
    ahead.paint(&painter, option, model.index(1));
    EXPECT_EQ(wider.pixelColor(995, 0), QColor(Qt::red));
}

TEST(LogRowDelegate, TheMainThreadHearsWhenTheLinesHandedOverAreDrawn) {
    LogListModel model;
    QList<LogEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.append(entry(u"web"_s, u"line "_s + QString::number(i)));
    model.append(entries);
    LogRowDelegate delegate;
    QObject receiver;
    int calls = 0;
    // Nothing is drawn ahead before the size of a row is known.
    EXPECT_FALSE(delegate.drawAhead(model.entries(), &receiver, [&] { ++calls; }));

    // Gives the size directly, where the test above let a first painting supply it.
    delegate.setRowSize(QSize(900, delegate.sizeHint({}, {}).height()));
    // True promises a call to come; false, as before the size was known, means that none will.
    ASSERT_TRUE(delegate.drawAhead(model.entries(), &receiver, [&] { ++calls; }));
    // The wait lets events run, which the call needs to reach this thread. The count of exactly 1
    // also shows that the refused request above left nothing behind.
    EXPECT_TRUE(velmora::test::waitUntil([&] { return calls == 1; }));
    // Each row is copied as drawn: the pane under it is the row's own black, not the red below.
    const auto copied = [&](int row) {
        QImage image(900, delegate.sizeHint({}, {}).height(), QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, model.index(row));
        return image.pixelColor(895, 0) == QColor(Qt::black);
    };
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(copied(row)) << row;
    // Lines drawn before are not drawn again, and nothing is announced for them.
    EXPECT_FALSE(delegate.drawAhead(model.entries(), &receiver, [&] { ++calls; }));

    // A receiver that is gone by then hears nothing.
    QList<LogEntry> more{entry(u"web"_s, u"one more"_s)};
    // Held by pointer so that it can be destroyed between the request and the announcement.
    auto gone = std::make_unique<QObject>();
    bool heard = false;
    ASSERT_TRUE(delegate.drawAhead(more, gone.get(), [&] { heard = true; }));
    gone.reset();
    // The drawing itself must finish even though its receiver is gone. Only then does running the
    // events below give a wrong announcement its chance to arrive, which makes the check on
    // "heard" meaningful.
    ASSERT_TRUE(delegate.waitForDrawnAhead(std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
    // Still 1: neither the repeated request nor the one for the lost receiver reached this
    // counter.
    EXPECT_EQ(calls, 1);
    // That one line did not push out the screen of lines drawn before it.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(copied(row)) << row;
}
