/*
 * Checks that a project's .env file can be read, edited and saved without disturbing lines nobody
 * touched. Text is parsed into an EnvDocument, its variables() are copied into a working list, and
 * the add, update and delete helpers change that list. The document's render() then combines its
 * own lines with the list and gives new text plus a new document for the next save. The later
 * tests run the same path through real files, where the document from the last read or save also
 * shows whether the file has changed since.
 */
#include "packages/EnvFile.h"
#include "packages/TextLines.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::packages;

namespace {

// One edit of the working list, by name of the entry it touches.
struct Edit {
    // Change and Remove need an entry that already exists, while Add appends without looking for
    // one, so it can also produce a second entry of the same name.
    enum Kind { Change, Remove, Add } kind;
    const char* name;
    const char* value = "";
};

// Works on a copy, so the list passed in remains usable as the original. Edits apply in order, and
// a later one sees the result of an earlier one. A Change or Remove whose name is not found does
// nothing, so a misspelt name in a case shows up as a byte mismatch.
EnvironmentVariables edited(const EnvironmentVariables& read, const QList<Edit>& edits) {
    EnvironmentVariables list = read;
    for (const Edit& edit : edits) {
        const QString name = QString::fromUtf8(edit.name);
        if (edit.kind == Edit::Add) {
            addVariable(list, name, QString::fromUtf8(edit.value));
            continue;
        }
        // With "A=1\nA=2\n", changing A to 3 has to hit the second entry and give "A=1\nA=3\n", so
        // the search runs backwards.
        for (qsizetype i = list.size() - 1; i >= 0; --i) // the last entry of that name
            if (list[i].name == name) {
                if (edit.kind == Edit::Remove)
                    deleteVariable(list, list[i].id);
                else {
                    // Starting from a copy keeps the entry's id, which ties the changed value to
                    // its existing line; an entry with a new id would count as an addition.
                    EnvironmentVariable changed = list[i];
                    changed.value = QString::fromUtf8(edit.value);
                    updateVariable(list, changed);
                }
                // Stops at one match, both to leave earlier entries of that name alone and because
                // a deletion has just shortened the list being walked.
                break;
            }
    }
    return list;
}

// A file's bytes, the edits of its list and the bytes a save gives.
struct Case {
    const char* label;
    QByteArray before;
    QList<Edit> edits;
    // The whole expected file, not just the edited line, so damage anywhere else fails the case
    // too.
    QByteArray after;
};

} // namespace

// Runs entirely in memory. Two cases show how an added line gets its break: "A=1" has none, so one
// is put in before "C=3", and a file using "\r\n" gets "\r\n" after the new line as well.
TEST(EnvFile, SavingKeepsTheFileByteForByteExceptTheEditedVariables) {
    const QList<Case> cases{
        {"comments, blank and unparsed lines stay", "# shop\n\nFOO=1\nnot a variable\nBAR=2\n",
         {{Edit::Change, "BAR", "3"}}, "# shop\n\nFOO=1\nnot a variable\nBAR=3\n"},
        {"carriage-return line ends stay", "A=1\r\nB=2\r\n", {{Edit::Change, "A", "9"}}, "A=9\r\nB=2\r\n"},
        {"appended after a last line without a break", "A=1", {{Edit::Add, "C", "3"}}, "A=1\nC=3\n"},
        {"appended with the file's line end", "A=1\r\n", {{Edit::Add, "C", "3"}}, "A=1\r\nC=3\r\n"},
        {"a deleted variable takes its line along", "A=1\n# keep\nB=2\r\nC=3\n", {{Edit::Remove, "B"}},
         "A=1\n# keep\nC=3\n"},
        {"a multi-line quoted value stays whole", "KEY=\"l1\nl2 = x\"\nX=1\n", {{Edit::Change, "X", "2"}},
         "KEY=\"l1\nl2 = x\"\nX=2\n"},
        {"a deleted multi-line value goes whole", "KEY='l1\nl2'\nX=1\n", {{Edit::Remove, "KEY"}}, "X=1\n"},
        {"export, spaces and a hash in a value stay", "export TOKEN = abc # not a comment\nZ=1\n",
         {{Edit::Change, "Z", "2"}}, "export TOKEN = abc # not a comment\nZ=2\n"},
        {"indentation of a changed line stays", "  A=1  \n", {{Edit::Change, "A", "2"}}, "  A=2  \n"},
        {"a new value with a line break is quoted", "", {{Edit::Add, "PEM", "a\nb"}}, "PEM=\"a\nb\"\n"},
        {"single quotes when the value holds double ones", "", {{Edit::Add, "Q", "say \"hi\"\nnow"}},
         "Q='say \"hi\"\nnow'\n"},
        {"the second of two equal names", "A=1\nA=2\n", {{Edit::Change, "A", "3"}}, "A=1\nA=3\n"},
        {"a byte-order mark and other scripts stay", "\xEF\xBB\xBFNAME=1\nGREETING=h\xC3\xA9\n",
         {{Edit::Change, "NAME", "2"}}, "\xEF\xBB\xBFNAME=2\nGREETING=h\xC3\xA9\n"},
        {"nothing changed, nothing different", "# only\r\n\r\nA = 1\n", {}, "# only\r\n\r\nA = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Calling value() directly requires each case's bytes to be valid UTF-8. A leading
        // byte-order mark has to survive this decoding, since the expected bytes contain it again.
        const EnvDocument document = EnvDocument::parse(decodeUtf8Exact(c.before).value());
        const EnvironmentVariables working = edited(document.variables(), c.edits);
        auto rendered = document.render(working);
        // A failed render ends the test here, because value() below needs a result. The byte and
        // name checks use EXPECT, so a mismatch there still lets the remaining cases run.
        ASSERT_TRUE(rendered) << rendered.error().toStdString();
        // Comparing bytes instead of lines makes line ends, trailing spaces and the byte-order
        // mark count.
        EXPECT_EQ(rendered.value().text.toUtf8(), c.after);
        // Read back, the file gives the saved list's names in order.
        QStringList savedNames;
        // Names are compared without values, since a quoted value reads back with its quotes: a
        // PEM entry holding a, a line break and b comes back with a double quote at each end.
        for (const EnvironmentVariable& variable : working)
            savedNames.append(variable.name);
        QStringList readNames;
        const EnvDocument reread = EnvDocument::parse(rendered.value().text);
        for (const EnvironmentVariable& variable : reread.variables())
            readNames.append(variable.name);
        EXPECT_EQ(readNames, savedNames);
    }
}

// Pins down what counts as a variable and where its value begins. The value is the raw text after
// the first equals sign, with no trimming and no unquoting.
TEST(EnvFile, ReadingFollowsTheLinesAsTheyStand) {
    const EnvDocument document = EnvDocument::parse(
        QStringLiteral("# c\r\n  # indented comment\r\nA= spaced\r\nB==x=y\r\n=novalue\r\nNOEQUALS\r\nC=\r\nD=\"q\"\n"));
    const EnvironmentVariables read = document.variables();
    // A, B, C and D count. The two comments, the line with no name before its equals sign and the
    // line without an equals sign give no entry.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0].name, QStringLiteral("A"));
    EXPECT_EQ(read[0].value, QStringLiteral(" spaced"));
    // "# c" is piece 1, the empty piece between its CR and LF is 2, the indented comment is 3,
    // another empty piece is 4, and A is 5.
    EXPECT_EQ(read[0].lineNumber, 5); // CR and LF each end a piece
    // Splitting at the first equals sign turns "B==x=y" into the name B and the value "=x=y".
    EXPECT_EQ(read[1].value, QStringLiteral("=x=y"));
    // Qt treats a null and an empty QString as equal, so this asks for an empty value without
    // saying which of the two it is.
    EXPECT_EQ(read[2].value, QString());
    EXPECT_EQ(read[3].value, QStringLiteral("\"q\""));
}

TEST(EnvFile, BadNamesAndUnquotableValuesAreRefusedWithoutWriting) {
    const EnvDocument document = EnvDocument::parse(QStringLiteral("A=1\n"));
    // Several of these would change meaning once written. "A=B" with value v would read back as A
    // holding "B=v", "#X" would become a comment, and a break inside the name would split the
    // entry over two lines.
    for (const char* name : {"BAD NAME", "", "1ABC", "A=B", "#X", "LINE\nBREAK"}) {
        // A fresh copy for each name, so that a refusal can be traced to that name alone.
        EnvironmentVariables working = document.variables();
        addVariable(working, QString::fromUtf8(name), QStringLiteral("v"));
        EXPECT_FALSE(document.render(working)) << name;
    }
    EnvironmentVariables working = document.variables();
    // The line break forces quoting, but the value contains both kinds of quote, so neither can
    // enclose it without also appearing inside.
    addVariable(working, QStringLiteral("BOTH"), QStringLiteral("\"a\"\n'b'"));
    auto refused = document.render(working);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QStringLiteral("BOTH")));
}

// Counts by comparing two lists, not by recording edits: setting A to x gives 1, and setting it
// back to 1 gives 0 again.
TEST(EnvFile, ChangesAreCountedById) {
    const EnvDocument document = EnvDocument::parse(QStringLiteral("A=1\nB=2\n"));
    const EnvironmentVariables original = document.variables();
    EnvironmentVariables working = original;
    EnvironmentVariable a = working[0];
    a.value = QStringLiteral("x");
    updateVariable(working, a);
    EXPECT_EQ(changeCount(working, original), 1);
    a.value = QStringLiteral("1");
    updateVariable(working, a);
    EXPECT_EQ(changeCount(working, original), 0);
    EXPECT_FALSE(hasUnsavedChanges(working, original));
    // The working list was copied from the original, so both share ids. Removing B's old id and
    // adding B under a new one are two differences, although the text would look the same.
    deleteVariable(working, original[1].id);
    addVariable(working, QStringLiteral("B"), QStringLiteral("2"));
    EXPECT_EQ(changeCount(working, original), 2); // a new entry, even with the same name and value
    EXPECT_TRUE(hasUnsavedChanges(working, original));
}

// Follows three saves in a row, each rendering from the document the previous one returned.
TEST(EnvFile, LaterSavesAreMeasuredAgainstWhatWasSaved) {
    const EnvDocument first = EnvDocument::parse(QStringLiteral("# top\nA=1\n"));
    EnvironmentVariables saved = first.variables();
    addVariable(saved, QStringLiteral("PEM"), QStringLiteral("a\nb"));
    // The saved list holds PEM's plain value while the text holds the quoted form. The returned
    // document must link the two, or the next render would take the PEM entry for a change or an
    // addition.
    const EnvDocument second = first.render(saved).value().document;
    EnvironmentVariables working = saved;
    EnvironmentVariable a = working[0];
    a.value = QStringLiteral("2");
    updateVariable(working, a);
    // The quoted value is not rewritten again; only A's line differs.
    const auto third = second.render(working).value();
    EXPECT_EQ(third.text, QStringLiteral("# top\nA=2\nPEM=\"a\nb\"\n"));
    // The document after a save finds its variables where a fresh read does.
    QStringList reread;
    const EnvDocument fresh = EnvDocument::parse(third.text);
    for (const EnvironmentVariable& variable : fresh.variables())
        reread.append(variable.name + QLatin1Char('=') + variable.value);
    EXPECT_EQ(reread, (QStringList{QStringLiteral("A=2"), QStringLiteral("PEM=\"a\nb\"")}));
    EnvironmentVariables again = working;
    // Entry 1 is PEM, whose value spans two physical lines. Both must go, which shows that the
    // returned document knows the full extent of what it wrote.
    deleteVariable(again, again[1].id);
    EXPECT_EQ(third.document.render(again).value().text, QStringLiteral("# top\nA=2\n"));
}

TEST(EnvFile, WritingKeepsTheModeAndTheLinkAndANewFileIsPrivate) {
    test::TempHome home;
    // The test makes no folder of its own here before the first write, which has to succeed all
    // the same.
    const QString project = home.file(QStringLiteral("gone/shop"));
    ASSERT_TRUE(writeEnvFile(project, QStringLiteral("A=1\n")));
    // Qt also reports the current user's rights in separate ReadUser, WriteUser and ExeUser bits.
    // The mask drops them so that just owner, group and other are compared.
    EXPECT_EQ(QFile::permissions(project + QStringLiteral("/.env")) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Group read makes this mode differ from the one a new file gets, so keeping the mode can be
    // told apart from setting it afresh.
    QFile::setPermissions(project + QStringLiteral("/.env"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(writeEnvFile(project, QStringLiteral("A=2\n")));
    EXPECT_EQ(QFile::permissions(project + QStringLiteral("/.env")) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

    const QString linked = home.file(QStringLiteral("linked"));
    test::writeFile(home.file(QStringLiteral("shared/env")), "SHARED=1\n");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("shared/env")), linked + QStringLiteral("/.env")));
    auto read = readEnvFile(linked);
    ASSERT_TRUE(read);
    ASSERT_TRUE(writeEnvFile(linked, QStringLiteral("SHARED=2\n")));
    // Replacing the path with a new file would leave an ordinary file here and the old bytes in
    // the target. The link and the target's contents are therefore both checked.
    EXPECT_TRUE(QFileInfo(linked + QStringLiteral("/.env")).isSymLink());
    EXPECT_EQ(test::readFile(home.file(QStringLiteral("shared/env"))), QByteArray("SHARED=2\n"));
}

TEST(EnvFile, MissingUnreadableAndFolderFiles) {
    test::TempHome home;
    const QString project = home.file(QStringLiteral("shop"));
    // A missing file is a successful, empty read, and reading must not create it.
    auto missing = readEnvFile(project);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing.value().variables().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/.env")));
    // The byte 0xff cannot occur in valid UTF-8, so this file exists but cannot be decoded, which
    // is an error and not an empty list.
    test::writeFile(project + QStringLiteral("/.env"), "A=\xff\n");
    EXPECT_FALSE(readEnvFile(project));
    QFile::remove(project + QStringLiteral("/.env"));
    // Puts a folder where the file belongs, so reading and writing both have to fail.
    QDir().mkpath(project + QStringLiteral("/.env"));
    EXPECT_FALSE(readEnvFile(project));
    EXPECT_FALSE(writeEnvFile(project, QStringLiteral("A=1\n")));
}

namespace {

// Whether the file holds exactly these bytes, as the real `cmp` sees it.
bool sameBytes(const QString& path, const QByteArray& expected, const QString& scratch) {
    test::writeFile(scratch, expected);
    // cmp exits with 0 only when the contents match. A difference, an unreadable file or a cmp
    // that cannot be started gives another number, so none of these passes as equal.
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), path, scratch}) == 0;
}

} // namespace

// Takes malformed input through an actual read and save. In the first case A's quote is never
// properly closed even though C's line holds quotes further down, so A must end at its own line
// and leave B and C alone.
TEST(EnvFileOnDisk, HostileFilesKeepEveryLineThatWasNotEditedByteForByte) {
    const QList<Case> cases{
        {"an unclosed quote keeps the lines after it", "A=\"open\nB=1\nC=\"x\" y\nD=2\n",
         {{Edit::Change, "A", "fixed"}, {Edit::Change, "D", "3"}}, "A=fixed\nB=1\nC=\"x\" y\nD=3\n"},
        {"an unclosed quote's line is not taken by an edit of another", "A='open\nB=1\n",
         {{Edit::Change, "B", "2"}}, "A='open\nB=2\n"},
        {"a deleted unclosed value goes alone", "A=\"open\nB=1\n", {{Edit::Remove, "A"}}, "B=1\n"},
        {"an indented line goes whole", "ONE=1\n  DUP=two\n\tDUP=three\nEND=1\n", {{Edit::Remove, "DUP"}},
         "ONE=1\n  DUP=two\nEND=1\n"},
        {"an indented first line after a byte-order mark", "\xEF\xBB\xBF  A=1\r\nB=2\r\n", {{Edit::Remove, "A"}},
         "\xEF\xBB\xBF" "B=2\r\n"},
        {"lines that are no variables stay", "garbage line\n=novalue\n  \x01\x02 binary-ish\nA=1\n",
         {{Edit::Change, "A", "2"}, {Edit::Add, "NEW", "x"}}, "garbage line\n=novalue\n  \x01\x02 binary-ish\nA=2\nNEW=x\n"},
    };
    test::TempHome home;
    const QString project = home.file(QStringLiteral("shop"));
    const QString env = project + QStringLiteral("/.env");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::writeFile(env, c.before);
        auto read = readEnvFile(project);
        ASSERT_TRUE(read) << read.error().toStdString();
        const EnvironmentVariables working = edited(read.value().variables(), c.edits);
        // The last argument is the overwrite choice. With false, the save goes through only while
        // the file still matches the document that was read.
        auto saved = saveEnvFile(project, read.value(), working, false);
        ASSERT_TRUE(saved) << saved.error().message.toStdString();
        EXPECT_TRUE(sameBytes(env, c.after, home.file(QStringLiteral("expected")))) << test::readFile(env).toStdString();
        // A second save over the saved document needs no reload.
        EXPECT_TRUE(saveEnvFile(project, saved.value(), working, false));
    }
    // Lines that are not variables are named, so the tab can say they are kept.
    test::writeFile(env, "garbage\n# comment\n\nA=1\n=x\n");
    // With plain "\n" ends the numbers are ordinary line numbers from 1: "garbage" is 1 and "=x"
    // is 5. The comment, the blank line and A are not reported.
    EXPECT_EQ(readEnvFile(project).value().unplacedLines(), (QList<qint64>{1, 5}));
}

TEST(EnvFileOnDisk, AFileThatIsNotTextOrChangedSinceItWasReadIsNotOverwritten) {
    test::TempHome home;
    const QString project = home.file(QStringLiteral("shop"));
    const QString env = project + QStringLiteral("/.env");
    const QByteArray notText = "A=1\nB=\xff\xfe\nC=3\n";
    test::writeFile(env, notText);
    ASSERT_FALSE(readEnvFile(project));
    // What the tab holds after the failed read (nothing), plus one new variable.
    EnvironmentVariables added;
    addVariable(added, QStringLiteral("NEW"), QStringLiteral("1"));
    // Choosing to overwrite does not help here: a file that cannot be decoded is refused either
    // way and keeps its bytes.
    for (bool overwrite : {false, true}) {
        auto refused = saveEnvFile(project, EnvDocument::parse(QString()), added, overwrite);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, EnvSaveFailure::Kind::Unreadable);
        EXPECT_TRUE(sameBytes(env, notText, home.file(QStringLiteral("expected"))));
    }

    test::writeFile(env, "A=1\n");
    const EnvDocument read = readEnvFile(project).value();
    EnvironmentVariables working = edited(read.variables(), {{Edit::Change, "A", "mine"}});
    test::writeFile(env, "A=1\nTHEIRS=1\n"); // changed by someone else after the read
    auto changed = saveEnvFile(project, read, working, false);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().kind, EnvSaveFailure::Kind::ChangedOnDisk);
    EXPECT_TRUE(sameBytes(env, "A=1\nTHEIRS=1\n", home.file(QStringLiteral("expected"))));
    // Both "A=1\n" and "A=2\n" are four bytes long, so a check that looked at the size alone would
    // miss this change.
    test::writeFile(env, "A=2\n"); // the same size, other contents
    EXPECT_EQ(saveEnvFile(project, read, working, false).error().kind, EnvSaveFailure::Kind::ChangedOnDisk);
    QFile::remove(env); // deleted after the read
    EXPECT_EQ(saveEnvFile(project, read, working, false).error().kind, EnvSaveFailure::Kind::ChangedOnDisk);
    test::writeFile(env, "A=2\n");
    // Overwriting writes the text rendered from the earlier read and merges nothing from disk, so
    // A=2 is replaced by A=mine.
    ASSERT_TRUE(saveEnvFile(project, read, working, true)); // overwritten on purpose
    EXPECT_TRUE(sameBytes(env, "A=mine\n", home.file(QStringLiteral("expected"))));
}
