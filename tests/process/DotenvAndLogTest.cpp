#include "platform/FreshMemory.h"
#include "platform/SystemLog.h"
#include "process/EnvFileLoader.h"
#include "process/LogStream.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include <thread>
#include <array>
#include <cstring>
#include <memory>
#include <vector>
#include <QCoreApplication>
#include <QSet>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(DotenvTest, GrammarCases) {
    const auto vars = dotenv::parseEnvFile(QStringLiteral("export FOO=bar\r\n"
                                                          "REMARK=value # note\r\n"
                                                          "QUOTED_REMARK=\"v\" # note\n"
                                                          "EQUALS=\"a=b=c\"\n"
                                                          "EMPTY=\n"
                                                          "no equals here\n"
                                                          "   # indented comment\n"
                                                          "SINGLE='hello world'\n"
                                                          "MIXED=\"abc'\n"
                                                          "ESCAPE=a\\nb\n"
                                                          "LONE=\"\n"
                                                          "  SPACED  =  padded  \n"
                                                          "DUP=first\nDUP=second\n"));
    const dotenv::Variables expected{{QStringLiteral("export FOO"), QStringLiteral("bar")},
                                     {QStringLiteral("REMARK"), QStringLiteral("value # note")},
                                     {QStringLiteral("QUOTED_REMARK"), QStringLiteral("\"v\" # note")},
                                     {QStringLiteral("EQUALS"), QStringLiteral("a=b=c")},
                                     {QStringLiteral("EMPTY"), QString()},
                                     {QStringLiteral("SINGLE"), QStringLiteral("hello world")},
                                     {QStringLiteral("MIXED"), QStringLiteral("\"abc'")},
                                     {QStringLiteral("ESCAPE"), QStringLiteral("a\\nb")},
                                     {QStringLiteral("LONE"), QString()},
                                     {QStringLiteral("SPACED"), QStringLiteral("padded")},
                                     {QStringLiteral("DUP"), QStringLiteral("second")}};
    EXPECT_EQ(vars, expected);
}

TEST(DotenvTest, LaterFilesWinAndUnreadableFilesAreSkipped) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral(".env")), "A=env\nB=env\nC=env\nSECRET=hunter2\n");
    test::writeFile(dir.filePath(QStringLiteral(".env.local")), "B=local\nC=local\n");
    test::writeFile(dir.filePath(QStringLiteral(".env.development")), "C=development\n");
    LogCapture log;
    const auto vars = dotenv::loadEnvFiles(dir.path());
    EXPECT_EQ(vars.value(QStringLiteral("A")), QStringLiteral("env"));
    EXPECT_EQ(vars.value(QStringLiteral("B")), QStringLiteral("local"));
    EXPECT_EQ(vars.value(QStringLiteral("C")), QStringLiteral("development"));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Loaded 4 variables from .env")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Loaded .env variable SECRET")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("hunter2")));

    test::writeFile(dir.filePath(QStringLiteral(".env.local")), "B=\xff\xfe\n"); // not UTF-8
    EXPECT_EQ(dotenv::loadEnvFiles(dir.path()).value(QStringLiteral("B")), QStringLiteral("env"));

    log.clear();
    EXPECT_TRUE(dotenv::loadEnvFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LogEntryTest, LevelsAndJson) {
    EXPECT_EQ(logLevelFromRaw(QStringLiteral("WARN")), LogLevel::Warning);
    EXPECT_EQ(logLevelFromRaw(QStringLiteral("warn")), std::nullopt);
    EXPECT_EQ(logLevelFromRaw(QStringLiteral("warning")), std::nullopt);

    const LogEntry entry = LogEntry::make(QStringLiteral("web"), QStringLiteral("hello"), LogLevel::Error);
    const auto read = LogEntry::fromJson(entry.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(read->id, entry.id);
    EXPECT_EQ(read->timestamp, entry.timestamp);
    EXPECT_EQ(read->message, QStringLiteral("hello"));
    EXPECT_EQ(read->level, LogLevel::Error);
    for (const QString& key : {QStringLiteral("timestamp"), QStringLiteral("processName"),
                               QStringLiteral("message"), QStringLiteral("level")}) {
        QJsonObject json = entry.toJson();
        json.remove(key);
        EXPECT_FALSE(LogEntry::fromJson(json).has_value()) << key.toStdString();
    }
}

// Entries made on several threads at once get random (version 4) ids, none twice.
TEST(LogEntryTest, IdsAreRandomAndDistinctAcrossThreads) {
    constexpr int kPerThread = 5000;
    std::array<QList<QUuid>, 3> made;
    std::vector<std::thread> threads;
    for (QList<QUuid>& ids : made)
        threads.emplace_back([&ids] {
            for (int i = 0; i < kPerThread; ++i)
                ids.append(LogEntry::make(QStringLiteral("web"), QStringLiteral("x"), LogLevel::Info).id);
        });
    for (std::thread& thread : threads)
        thread.join();
    QSet<QUuid> seen;
    for (const QList<QUuid>& ids : made)
        for (const QUuid& id : ids) {
            EXPECT_EQ(id.version(), QUuid::Random);
            EXPECT_EQ(id.variant(), QUuid::DCE);
            seen.insert(id);
        }
    EXPECT_EQ(seen.size(), qsizetype(made.size()) * kPerThread);
}

TEST(Utf8ChunkDecoderTest, KeepsACharacterSplitAcrossChunks) {
    Utf8ChunkDecoder decoder;
    const QByteArray text = QStringLiteral("a\u00e9\u20ac\U0001F600z").toUtf8();
    QString joined;
    for (qsizetype i = 0; i < text.size(); ++i)
        joined += decoder.decode(text.constData() + i, 1).value_or(QStringLiteral("?"));
    EXPECT_EQ(joined, QStringLiteral("a\u00e9\u20ac\U0001F600z"));
    EXPECT_FALSE(decoder.decode("\xff", 1).has_value());
    EXPECT_EQ(decoder.decode("ok", 2), QStringLiteral("ok"));
}

TEST(Utf8ChunkDecoderTest, APlainPieceAfterAHalfCharacterDoesNotDecode) {
    Utf8ChunkDecoder decoder;
    EXPECT_EQ(decoder.decode("ab\xc3", 3), QStringLiteral("ab"));
    EXPECT_FALSE(decoder.decode("cd", 2).has_value()); // the waiting byte makes it invalid
    EXPECT_EQ(decoder.decode("ef", 2), QStringLiteral("ef"));
    EXPECT_EQ(decoder.decode("\xc3\xa9g", 3), QStringLiteral("\u00e9g"));
}

// Whole pieces, short and long (long ones take another path), plain or with one other character
// at the start, in the middle or at the end, from every alignment of the buffer.
TEST(Utf8ChunkDecoderTest, WholePiecesOfAnyLengthDecodeAsUtf8) {
    for (const qsizetype length : {0, 1, 15, 16, 17, 100, 40000}) {
        for (const qsizetype other : {qsizetype(-1), qsizetype(0), length / 2, length - 1}) {
            QString expected;
            for (qsizetype i = 0; i < length; ++i)
                expected += i == other ? QChar(0x00e9) : QChar(u'a' + char16_t(i % 26));
            const QByteArray bytes = expected.toUtf8();
            for (const qsizetype offset : {0, 1, 7}) {
                const QByteArray shifted = QByteArray(offset, ' ') + bytes;
                Utf8ChunkDecoder decoder;
                EXPECT_EQ(decoder.decode(shifted.constData() + offset, bytes.size()), expected)
                    << length << " " << other << " " << offset;
            }
        }
    }
}

// Long pieces are widened in steps: a character that is not ASCII anywhere in a step, in the part
// before the first step or in the rest after the last gives the same text as the decoder.
TEST(Utf8ChunkDecoderTest, LongPiecesWithOneOtherCharacterAnywhereDecodeAsUtf8) {
    for (const qsizetype length : {256, 319, 16 * 1024 + 63}) {
        for (qsizetype other = 0; other < length; other += other < 200 ? 1 : 97) {
            QString expected;
            for (qsizetype i = 0; i < length; ++i)
                expected += i == other ? QChar(0x00e9) : QChar(u' ' + char16_t(i % 95));
            const QByteArray bytes = expected.toUtf8();
            for (const qsizetype offset : {0, 3}) {
                const QByteArray shifted = QByteArray(offset, ' ') + bytes;
                Utf8ChunkDecoder decoder;
                EXPECT_EQ(decoder.decode(shifted.constData() + offset, bytes.size()), expected)
                    << length << " " << other << " " << offset;
                Utf8ChunkDecoder trimming;
                EXPECT_EQ(trimming.decodeTrimmed(shifted.constData() + offset, bytes.size()), expected.trimmed())
                    << length << " " << other << " " << offset;
            }
        }
    }
}

TEST(Utf8ChunkDecoderTest, TrimmedPiecesMatchTheTrimmedDecodedText) {
    const QList<QByteArray> pieces = {"  two words \n", "\t\r\n\v\f x \x1c", "   \n", "plain",
                                      "\xc2\xa0 caf\xc3\xa9\n", " \xc3", "\xa9 ", "", "\xff "};
    Utf8ChunkDecoder plain;
    Utf8ChunkDecoder trimming;
    for (const QByteArray& piece : pieces) {
        std::optional<QString> expected = plain.decode(piece.constData(), piece.size());
        if (expected && expected->isEmpty())
            expected.reset();
        else if (expected)
            expected = expected->trimmed();
        EXPECT_EQ(trimming.decodeTrimmed(piece.constData(), piece.size()), expected) << piece.toStdString();
    }
}

// A piece becomes the same message as the trimmed text; plain ASCII keeps its bytes, anything else
// (or a piece that completes a character) its UTF-16 text.
TEST(Utf8ChunkDecoderTest, MessagesAreTheTrimmedTextsWithPlainAsciiKeptAsBytes) {
    const QByteArray longAscii = " " + QByteArray(40000, 'a') + "\n";
    const QByteArray longOther = QByteArray(40000, 'b') + "\xc3\xa9";
    struct Case {
        QByteArray piece;
        bool ascii;
    };
    const Case cases[] = {{"  two words \n", true},      {"\t\r\n\v\f x \x1c", true},
                          {"   \n", true},                 {"plain", true},
                          {"\xc2\xa0 caf\xc3\xa9\n", false}, {" \xc3", false},
                          {"\xa9 ", false},                {"", false},
                          {"\xff ", false},                {"after", true},
                          {longAscii, true},              {longOther, false}};
    Utf8ChunkDecoder reference;
    Utf8ChunkDecoder decoder;
    for (const Case& c : cases) {
        std::optional<QString> expected = reference.decode(c.piece.constData(), c.piece.size());
        if (expected && expected->isEmpty())
            expected.reset();
        else if (expected)
            expected = expected->trimmed();
        const std::optional<LogMessage> message = decoder.decodeMessage(c.piece.constData(), c.piece.size());
        ASSERT_EQ(message.has_value(), expected.has_value()) << c.piece.left(20).toStdString();
        if (!message)
            continue;
        EXPECT_EQ(*message, *expected) << c.piece.left(20).toStdString();
        EXPECT_EQ(message->isAscii(), c.ascii) << c.piece.left(20).toStdString();
    }
}

// A process that floods its output makes long pieces one after another; they are then cut one
// after another from shared regions of memory. Every message keeps its own text, after the decoder
// is gone and whichever of the others are dropped, and short pieces and pieces that are not plain
// ASCII decode as before in between.
TEST(Utf8ChunkDecoderTest, AFloodOfLongPiecesKeepsEveryMessageWhole) {
    std::vector<LogMessage> messages;
    std::vector<QString> expected;
    bool adjacent = false;
    {
        Utf8ChunkDecoder decoder;
        for (int i = 0; i < 300; ++i) {
            QByteArray piece;
            if (i % 100 == 99)
                piece = "short " + QByteArray::number(i) + "\n"; // the flood ends, and starts again
            else if (i % 37 == 36)
                piece = QByteArray(20000, 'x') + "\xc3\xa9"; // not ASCII
            else
                piece = " " + QByteArray(20000 + i * 97, char('a' + i % 26)) + QByteArray::number(i) + "\n";
            std::optional<LogMessage> message = decoder.decodeMessage(piece.constData(), piece.size());
            ASSERT_TRUE(message) << i;
            // Well into the flood, each piece starts at a boundary of its region.
            if (i >= 2 * Utf8ChunkDecoder::floodAfter && i < 99 && message->isAscii())
                EXPECT_EQ(reinterpret_cast<quintptr>(message->ascii().data()) % 64, 0u) << i;
            if (!messages.empty() && message->isAscii() && messages.back().isAscii()) {
                const char* previousEnd = messages.back().ascii().data() + messages.back().size();
                adjacent = adjacent || (message->ascii().data() >= previousEnd &&
                                        message->ascii().data() < previousEnd + 64);
            }
            messages.push_back(*message);
            expected.push_back(QString::fromUtf8(piece).trimmed());
        }
    }
    EXPECT_TRUE(adjacent);
    for (std::size_t i = 0; i < messages.size(); i += 3)
        messages[i] = LogMessage();
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (i % 3 != 0)
            EXPECT_EQ(messages[i], expected[i]) << i;
}

// The bytes of ASCII entries that left a stream are reused for the next long pieces; what other
// code still holds is never written over.
TEST(LogTextBuffersTest, AsciiPiecesReuseTheBytesOfDroppedEntries) {
    LogStreamTable table;
    const QUuid site = QUuid::createUuid();
    auto subscription = table.subscribe(site);
    subscription->setKeepNewest(1);
    const QByteArray held(30000, 'h');
    table.deliver(site, QStringLiteral("web"), LogMessage::fromAscii(held), LogLevel::Info);
    QByteArray unshared(30000, 'd');
    const char* buffer = unshared.constData();
    table.deliver(site, QStringLiteral("web"), LogMessage::fromAscii(std::move(unshared)), LogLevel::Info);
    table.deliver(site, QStringLiteral("web"), QStringLiteral("newest"), LogLevel::Info); // drops the 'd's
    Utf8ChunkDecoder decoder(table.textBuffers());
    const QByteArray piece = " " + QByteArray(29000, 'p') + "\n";
    const std::optional<LogMessage> message = decoder.decodeMessage(piece.constData(), piece.size());
    ASSERT_TRUE(message && message->isAscii());
    EXPECT_EQ(message->ascii().data(), buffer);
    EXPECT_EQ(*message, QString(29000, QLatin1Char('p')));
    EXPECT_EQ(held, QByteArray(30000, 'h'));
    const std::optional<LogMessage> next = decoder.decodeMessage(piece.constData(), piece.size());
    ASSERT_TRUE(next && next->isAscii());
    EXPECT_NE(next->ascii().data(), buffer); // each buffer goes once
}

// Mapping a block ahead of writing it leaves every byte as it was, whatever its length and place.
TEST(FreshMemoryTest, PreparingABlockLeavesItsContentsAsTheyWere) {
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(65536 + 40),
                                   std::size_t(300 * 1024)}) {
        for (const std::size_t offset : {std::size_t(0), std::size_t(24), std::size_t(4096)}) {
            std::unique_ptr<char[]> block(new char[size + offset + 1]);
            for (std::size_t i = 0; i < size + offset + 1; ++i)
                block[i] = char('a' + i % 23);
            const std::unique_ptr<char[]> copy(new char[size + offset + 1]);
            std::memcpy(copy.get(), block.get(), size + offset + 1);
            prepareForWriting(block.get() + offset, size);
            EXPECT_EQ(std::memcmp(copy.get(), block.get(), size + offset + 1), 0) << size << " " << offset;
        }
    }
}

// Long texts that leave a stream's entries are handed to the next long reads, only while a stream
// is open, only when nothing else holds them and only for a read about as long.
TEST(LogTextBuffersTest, KeepsOnlyLongUnsharedTextsForReadsOfAboutTheirLength) {
    constexpr qsizetype kLong = 32 * 1024;
    struct Case {
        const char* name;
        qsizetype length;
        bool shared;
        bool streamOpen;
        qsizetype taken;
        bool reused;
    };
    const Case cases[] = {
        {"same length", kLong, false, true, kLong, true},
        {"a little shorter", kLong, false, true, kLong - kLong / 8, true},
        {"much shorter", kLong, false, true, kLong - kLong / 8 - 1, false},
        {"longer", kLong, false, true, kLong + 1, false},
        {"held elsewhere too", kLong, true, true, kLong, false},
        {"short", LogTextBuffers::minimumLength - 1, false, true, LogTextBuffers::minimumLength - 1, false},
        {"no stream open", kLong, false, false, kLong, false},
    };
    for (const Case& c : cases) {
        LogStreamTable table;
        auto subscription = c.streamOpen ? table.subscribe(QUuid::createUuid()) : nullptr;
        QString text(c.length, QLatin1Char('x'));
        const QString other = c.shared ? text : QString();
        const char16_t* buffer = reinterpret_cast<const char16_t*>(text.constData());
        table.textBuffers()->recycle(std::move(text));
        const QString taken = table.textBuffers()->take(c.taken);
        EXPECT_EQ(!taken.isNull() && reinterpret_cast<const char16_t*>(taken.constData()) == buffer, c.reused)
            << c.name;
        if (!taken.isNull())
            EXPECT_EQ(taken.size(), c.taken) << c.name;
        if (c.shared)
            EXPECT_EQ(other, QString(c.length, QLatin1Char('x'))) << c.name;
        EXPECT_TRUE(table.textBuffers()->take(c.taken).isNull()) << c.name; // each buffer goes once
    }
}

TEST(LogTextBuffersTest, TheLastStreamToCloseFreesTheKeptBuffers) {
    LogStreamTable table;
    auto first = table.subscribe(QUuid::createUuid());
    auto second = table.subscribe(QUuid::createUuid());
    table.textBuffers()->recycle(QString(20000, QLatin1Char('a')));
    first.reset();
    table.textBuffers()->recycle(QString(20000, QLatin1Char('b')));
    second->cancel();
    EXPECT_TRUE(table.textBuffers()->take(20000).isNull());
    table.textBuffers()->recycle(QString(20000, QLatin1Char('c'))); // nothing is open any more
    EXPECT_TRUE(table.textBuffers()->take(20000).isNull());
}

// A piece decoded into the buffer of an entry that left the stream reads as if decoded afresh, and
// the texts that other code still holds are never written over.
TEST(LogTextBuffersTest, PiecesDecodedIntoKeptBuffersMatchFreshOnesAndHeldTextsStayIntact) {
    LogStreamTable table;
    const QUuid site = QUuid::createUuid();
    auto subscription = table.subscribe(site);
    subscription->setKeepNewest(1);
    QStringList held;
    for (int i = 0; i < 4; ++i) {
        held << QString(30000, QChar(u'0' + char16_t(i)));
        table.deliver(site, QStringLiteral("web"), held.last(), LogLevel::Info); // dropped while held here
    }
    for (int i = 0; i < 3; ++i) // dropped with no one else holding them: kept
        table.deliver(site, QStringLiteral("web"), QString(30000, QChar(u'a' + char16_t(i))), LogLevel::Info);
    Utf8ChunkDecoder decoder(table.textBuffers());
    for (const qsizetype length : {30000, 29000, 27000}) {
        QByteArray piece(length + 2, 'z');
        piece[0] = ' ';
        piece[length] = 'y';
        piece[length + 1] = '\n';
        const std::optional<QString> expected = QString::fromLatin1(piece).trimmed();
        EXPECT_EQ(decoder.decodeTrimmed(piece.constData(), piece.size()), expected) << length;
        EXPECT_EQ(decoder.decode(piece.constData(), piece.size()), QString::fromLatin1(piece)) << length;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(held.at(i), QString(30000, QChar(u'0' + char16_t(i)))) << i;
    const QList<LogEntry> newest = subscription->takeEntries();
    ASSERT_EQ(newest.size(), 1);
    EXPECT_EQ(newest[0].message, QString(30000, QLatin1Char('c')));
}

class LogStreamTableTest : public ::testing::Test {
protected:
    LogStreamTable table;
    QUuid site = QUuid::createUuid();

    static QStringList messages(LogSubscription& s) {
        QStringList result;
        for (const LogEntry& e : s.takeEntries(100000))
            result << e.message;
        return result;
    }
};

TEST_F(LogStreamTableTest, OutputWithoutAStreamIsDropped) {
    table.deliver(site, QStringLiteral("web"), QStringLiteral("early"), LogLevel::Info);
    auto subscription = table.subscribe(site);
    table.deliver(site, QStringLiteral("web"), QStringLiteral("late"), LogLevel::Error);
    table.deliver(QUuid::createUuid(), QStringLiteral("web"), QStringLiteral("other site"), LogLevel::Info);
    const auto entries = subscription->takeEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].message, QStringLiteral("late"));
    EXPECT_EQ(entries[0].processName, QStringLiteral("web"));
    EXPECT_EQ(entries[0].level, LogLevel::Error);
}

TEST_F(LogStreamTableTest, ASecondSubscriberTakesOverTheSlot) {
    auto first = table.subscribe(site);
    auto second = table.subscribe(site);
    table.deliver(site, QStringLiteral("web"), QStringLiteral("x"), LogLevel::Info);
    EXPECT_TRUE(messages(*first).isEmpty());
    EXPECT_EQ(messages(*second), QStringList{QStringLiteral("x")});
    first.reset(); // the older one ending leaves the newer one registered
    EXPECT_TRUE(table.hasStream(site));
    table.remove(site);
    EXPECT_FALSE(table.hasStream(site));
    table.deliver(site, QStringLiteral("web"), QStringLiteral("y"), LogLevel::Info);
    EXPECT_TRUE(messages(*second).isEmpty());
}

TEST_F(LogStreamTableTest, EntriesAfterAnEmptyingTakeAreAnnouncedAgain) {
    auto subscription = table.subscribe(site);
    QStringList received;
    QObject::connect(subscription.get(), &LogSubscription::entriesAvailable, subscription.get(),
                     [&] { received += messages(*subscription); });
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        table.deliver(site, QStringLiteral("web"), text, LogLevel::Info);
        ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty() && received.last() == text; }));
    }
    EXPECT_EQ(received, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(LogStreamTableTest, TheEndOfAProcesssOutputHandsOverWhatWaitsAtOnce) {
    auto subscription = table.subscribe(site);
    subscription->setHandOverInterval(std::chrono::hours(1));
    QStringList received;
    int ends = 0;
    QObject::connect(subscription.get(), &LogSubscription::entriesAvailable, subscription.get(),
                     [&] { received += messages(*subscription); });
    QObject::connect(subscription.get(), &LogSubscription::outputEnded, subscription.get(), [&] { ++ends; });
    table.deliver(site, QStringLiteral("web"), QStringLiteral("first"), LogLevel::Info);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
    std::thread process([&] {
        table.deliver(site, QStringLiteral("web"), QStringLiteral("last"), LogLevel::Info);
        table.outputEnded(site);
        table.outputEnded(QUuid::createUuid()); // a site without a stream
    });
    process.join();
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), QStringLiteral("last"));
    EXPECT_EQ(ends, 1);
    // Once cancelled, an end reaches no one.
    subscription->cancel();
    table.outputEnded(site);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}

TEST_F(LogStreamTableTest, AConsumerKeepingTheNewestEntriesGetsOnlyThoseWhenItFallsBehind) {
    auto subscription = table.subscribe(site);
    subscription->setKeepNewest(3);
    for (int i = 0; i < 10; ++i)
        table.deliver(site, QStringLiteral("web"), QString::number(i), LogLevel::Info);
    EXPECT_EQ(messages(*subscription), (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
}

TEST_F(LogStreamTableTest, EntriesArriveInOrderOnTheSubscribersThreadFromAnyThread) {
    auto subscription = table.subscribe(site);
    QStringList received;
    QObject::connect(subscription.get(), &LogSubscription::entriesAvailable, subscription.get(),
                     [&] { received += messages(*subscription); });
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            table.deliver(site, QStringLiteral("web"), QString::number(i), LogLevel::Info);
    });
    writer.join();
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2000; }));
    EXPECT_EQ(received.first(), QStringLiteral("0"));
    EXPECT_EQ(received.last(), QStringLiteral("1999"));
    subscription->cancel();
    EXPECT_FALSE(table.hasStream(site));
}

} // namespace
