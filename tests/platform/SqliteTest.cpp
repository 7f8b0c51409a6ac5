/*
 * Exercises the SQLite wrapper against real databases, either a file in a temporary home or one in
 * memory. The usual path is to open a database, prepare a statement, bind its parameters, step to
 * a row and read the columns, with each result checked before its value is used. Parameters count
 * from 1 and columns from 0, as in SQLite itself. Much of the weight lies on ids kept as text:
 * they must read as QUuid would parse them, and unreadable text must give a null id.
 */
#include "platform/Sqlite.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Sqlite, RoundTripsEveryTypeThroughBoundParameters) {
    test::TempHome home;
    auto db = SqliteDatabase::open(home.file(QStringLiteral("t.db")));
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(
        db.value().exec(QStringLiteral("CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)")).ok());
    auto ins = db.value().prepare(QStringLiteral("INSERT INTO t VALUES(?,?,?,?,?)"));
    ASSERT_TRUE(ins.ok());
    // Quotes, a semicolon and a comment marker would end or change the statement if the text were
    // pasted into the SQL; bound, they must come back unchanged, as must the non-ASCII letter.
    const QString tricky = QStringLiteral("it's \"quoted\"; DROP TABLE t; -- ü");
    // The blob's length is given because its first byte is zero: without it, QByteArray would stop
    // there and be empty.
    ins.value()
        .bind(1, int64_t(1) << 40)
        .bind(2, 2.5)
        .bind(3, tricky)
        .bindBlob(4, QByteArray("\0\1\2", 3))
        .bindNull(5);
    ASSERT_TRUE(ins.value().run().ok());

    auto sel = db.value().prepare(QStringLiteral("SELECT i, r, s, b, n FROM t"));
    ASSERT_TRUE(sel.ok());
    auto& st = sel.value();
    ASSERT_EQ(st.step().value(), SqliteStatement::Step::Row);
    EXPECT_EQ(st.int64(0), int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(st.real(1), 2.5);
    EXPECT_EQ(st.text(2), tricky);
    EXPECT_EQ(st.blob(3), QByteArray("\0\1\2", 3));
    EXPECT_TRUE(st.isNull(4));
    EXPECT_FALSE(st.value(4).isValid());
    EXPECT_EQ(st.columnName(2), QStringLiteral("s"));
    // The one inserted row has been read, so the next step must report the end rather than another
    // row.
    EXPECT_EQ(st.step().value(), SqliteStatement::Step::Done);
}

// UTF-8 bound as it stands is stored as the same text a QString is, an empty or null one too.
TEST(Sqlite, BindsUtf8TextAsTheSameTextAsAString) {
    test::TempHome home;
    auto db = SqliteDatabase::open(home.file(QStringLiteral("t.db")));
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().exec(QStringLiteral("CREATE TABLE t(a TEXT, b TEXT)")).ok());
    for (const QString& text : {QString(), QStringLiteral(""), QStringLiteral("plain"), QStringLiteral("été ✓")}) {
        auto ins = db.value().prepare(QStringLiteral("INSERT INTO t VALUES(?,?)"));
        ASSERT_TRUE(ins.ok());
        const QByteArray utf8 = text.toUtf8();
        ASSERT_TRUE(ins.value().bind(1, text).bindText(2, utf8).run().ok());
    }
    // The types tell empty text from NULL: a null QString stored as NULL would give "null" here,
    // not "text".
    auto sel = db.value().prepare(QStringLiteral("SELECT a, b, typeof(a), typeof(b) FROM t"));
    ASSERT_TRUE(sel.ok());
    int rows = 0;
    while (sel.value().step().value() == SqliteStatement::Step::Row) {
        EXPECT_EQ(sel.value().text(1), sel.value().text(0));
        EXPECT_EQ(sel.value().text(3), QStringLiteral("text"));
        EXPECT_EQ(sel.value().text(3), sel.value().text(2));
        ++rows;
    }
    // One row for each of the four inputs; without the count, a loop that read no rows would pass.
    EXPECT_EQ(rows, 4);
}

TEST(Sqlite, ErrorsCarryReadableMessages) {
    test::TempHome home;
    auto db = SqliteDatabase::open(home.file(QStringLiteral("t.db")));
    ASSERT_TRUE(db.ok());
    auto bad = db.value().prepare(QStringLiteral("SELEC nonsense"));
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message.contains(QStringLiteral("syntax error")));

    // The folder "nope" does not exist and SQLite creates no folders, so opening must fail.
    auto missing =
        SqliteDatabase::open(home.file(QStringLiteral("nope/none.db")), SqliteDatabase::Mode::ReadWrite);
    EXPECT_FALSE(missing.ok());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    test::TempHome home;
    auto opened = SqliteDatabase::open(home.file(QStringLiteral("t.db")));
    ASSERT_TRUE(opened.ok());
    auto& db = opened.value();
    ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE t(x)")).ok());
    {
        // No commit before the scope ends, so the transaction's destructor has to undo the insert
        // and the count below stays 0.
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO t VALUES(1)")).ok());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")).value().toInt(), 0);
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO t VALUES(1)")).ok());
        ASSERT_TRUE(tx.commit().ok());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")).value().toInt(), 1);
}

// A null id stands for text that is no id, so a failed parse is told by its value and not by an
// error.
TEST(Sqlite, ReadsIdsInEveryCaseAndRejectsOtherText) {
    auto db = SqliteDatabase::open(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.ok());
    const QUuid id = QUuid::createUuid();
    const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
    struct Case {
        QString text;
        QUuid expected;
    };
    // The fourth text keeps the full 36 characters and spoils only the last digit, so a check of
    // the length alone would not reject it.
    const QList<Case> cases{{upper, id},
                            {upper.toLower(), id},
                            {id.toString(), id}, // with braces: the general parser
                            {upper.left(35) + QLatin1Char('G'), QUuid()},
                            {QStringLiteral("not an id"), QUuid()},
                            {QString(), QUuid()}};
    for (const Case& c : cases) {
        auto stmt = db.value().prepare(QStringLiteral("SELECT ?"));
        ASSERT_TRUE(stmt.ok());
        stmt.value().bind(1, c.text);
        ASSERT_EQ(stmt.value().step().value(), SqliteStatement::Step::Row);
        EXPECT_EQ(stmt.value().uuid(0), c.expected) << c.text.toStdString();
    }
}

// Every position of the stored form, spoilt in turn, reads as QUuid's own parser reads it.
TEST(Sqlite, ReadsIdsAsQUuidParsesThem) {
    auto db = SqliteDatabase::open(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.ok());
    auto stmt = db.value().prepare(QStringLiteral("SELECT ?"));
    ASSERT_TRUE(stmt.ok());
    const QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList inputs{text, text.toUpper()};
    for (int at = 0; at < text.size(); ++at) {
        // These are mostly the neighbours of the hex digit ranges: '/' and ':' around 0-9, '@' and
        // 'G' around A-F, '`' and 'g' around a-f. 'F' is valid in a digit's place but not in a
        // dash's, and '-' the other way round.
        for (char c : {'g', 'G', '-', 'F', ' ', '/', ':', '@', '`'}) {
            QString spoilt = text;
            spoilt[at] = QLatin1Char(c);
            inputs.append(spoilt);
        }
        // One character replaces two: the text has 35 characters but still 36 bytes in UTF-8.
        if (at + 1 < text.size()) // two bytes in the stored text, so it keeps its length
            inputs.append(text.left(at) + QChar(0xe9) + text.mid(at + 2));
    }
    for (const QString& input : std::as_const(inputs)) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first.
        stmt.value().reset();
        stmt.value().bind(1, input);
        ASSERT_EQ(stmt.value().step().value(), SqliteStatement::Step::Row);
        EXPECT_EQ(stmt.value().uuid(0), QUuid::fromString(input)) << input.toStdString();
    }
}

// Ids are stored without braces and in upper case; text comparisons in SQL are case-sensitive by
// default, so the case matters.
TEST(Sqlite, BindsIdsAsTheirUpperCaseText) {
    auto db = SqliteDatabase::open(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.ok());
    auto stmt = db.value().prepare(QStringLiteral("SELECT ?"));
    ASSERT_TRUE(stmt.ok());
    const QUuid id = QUuid::createUuid();
    stmt.value().bind(1, id);
    ASSERT_EQ(stmt.value().step().value(), SqliteStatement::Step::Row);
    EXPECT_EQ(stmt.value().text(0), id.toString(QUuid::WithoutBraces).toUpper());
}

// A connection without its own lock reads a column's text through the column's value in one call;
// every kind of stored value reads as it does on a connection with the lock.
TEST(Sqlite, ReadsTextAlikeWithOrWithoutTheConnectionsLock) {
    test::TempHome home;
    struct Case {
        const char* sql; // the value as an SQL expression
        QString text;
        bool isNull;
        QUuid uuid;
    };
    // Empty text and NULL both compare equal to an empty QString, so isNull tells them apart. The
    // blob X'6869' holds the bytes of "hi" and reads as that text.
    const QList<Case> cases{
        {"'plain'", QStringLiteral("plain"), false, QUuid()},
        {"''", QString(QLatin1String("")), false, QUuid()},
        {"NULL", QString(), true, QUuid()},
        {"'grüße'", QStringLiteral("grüße"), false, QUuid()},
        {"42", QStringLiteral("42"), false, QUuid()},
        {"2.5", QStringLiteral("2.5"), false, QUuid()},
        {"X'6869'", QStringLiteral("hi"), false, QUuid()},
        {"'00000000-0000-0000-0000-00000000000A'", QStringLiteral("00000000-0000-0000-0000-00000000000A"),
         false, QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000a"))},
    };
    for (const auto threading : {SqliteDatabase::Threading::Shared, SqliteDatabase::Threading::OneThread}) {
        auto db = SqliteDatabase::open(home.file(QStringLiteral("t.db")),
                                       SqliteDatabase::Mode::ReadWriteCreate, threading);
        ASSERT_TRUE(db.ok());
        for (const Case& c : cases) {
            // arg() fills in all three places. Each accessor gets a column of its own, because
            // SQLite may convert a value in place when it is read as text, and a second read would
            // then not meet the original type.
            auto stmt = db.value().prepare(QStringLiteral("SELECT %1, %1, %1").arg(QString::fromUtf8(c.sql)));
            ASSERT_TRUE(stmt.ok());
            ASSERT_EQ(stmt.value().step().value(), SqliteStatement::Step::Row);
            const QString text = stmt.value().text(0);
            EXPECT_EQ(text, c.text) << c.sql;
            EXPECT_EQ(text.isNull(), c.isNull) << c.sql;
            // The view is used up before the statement steps again or goes away, since SQLite's
            // column text does not outlast either.
            const QByteArrayView view = stmt.value().textView(1);
            EXPECT_EQ(view.isNull(), c.isNull) << c.sql;
            EXPECT_EQ(QString::fromUtf8(view), c.text) << c.sql;
            EXPECT_EQ(stmt.value().uuid(2), c.uuid) << c.sql;
        }
    }
}
