#include "platform/TextReading.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// The reader takes the file in parts of 64 KiB; these texts put characters of every UTF-8 length
// across the ends of the first parts.
constexpr qsizetype partSize = 64 * 1024;

QByteArray textAcrossParts() {
    QByteArray bytes;
    const QByteArray characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}; // é € 😀
    // Part p ends after the p-th byte of a character p + 1 bytes long.
    for (qsizetype part = 1; part <= 3; ++part) {
        bytes.append(QByteArray(part * partSize - part - bytes.size(), 'a'));
        bytes.append(characters[part - 1]);
        bytes.append("\nline ").append(QByteArray::number(part)).append('\n');
    }
    return bytes;
}

class TextReadingFile : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = m_dir.filePath(u"file-"_s + QString::number(++m_files) + u".txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

} // namespace

TEST_F(TextReadingFile, readsTheWholeTextWhateverPartACharacterStartsIn) {
    const QByteArray across = textAcrossParts();
    const QByteArray large = across.repeated(50); // a text of 19 MB, asked for in large pages
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"empty", QByteArray(), QString()},
        {"short", "create_table \"caf\xC3\xA9s\"\n", u"create_table \"cafés\"\n"_s},
        {"across the parts", across, QString::fromUtf8(across)},
        {"a byte order mark is dropped", "\xEF\xBB\xBFschema", u"schema"_s},
        {"exactly one part", QByteArray(partSize, 'x'), QString(partSize, u'x')},
        {"large", large, QString::fromUtf8(large)},
    };
    for (const auto& c : cases) {
        const Result<QString, QString> read = text::readUtf8File(write(c.bytes));
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().toStdString();
        EXPECT_EQ(read.value(), c.text) << c.what;
        EXPECT_EQ(read.value().size(), c.text.size()) << c.what;
    }
    // The characters really are cut by the ends of the parts.
    EXPECT_EQ(across.indexOf("\xE2\x82\xAC"), 2 * partSize - 2);
    EXPECT_EQ(across.indexOf("\xF0\x9F\x98\x80"), 3 * partSize - 3);
}

TEST_F(TextReadingFile, aBadByteInALaterPartOrAMissingFileIsAnError) {
    QByteArray bad = textAcrossParts();
    bad.insert(2 * partSize + 10, '\xFF');
    const Result<QString, QString> notUtf8 = text::readUtf8File(write(bad));
    ASSERT_FALSE(notUtf8.ok());
    EXPECT_EQ(notUtf8.error(), u"The file is not valid UTF-8 text."_s);

    const Result<QString, QString> missing = text::readUtf8File(m_dir.filePath(u"none.txt"_s));
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().isEmpty());
}

// A file whose size the system gives as 0 until it is read.
TEST(TextReading, aFileThatSaysItIsEmptyIsStillReadWhole) {
    const Result<QString, QString> status = text::readUtf8File(u"/proc/self/status"_s);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    EXPECT_TRUE(status.value().startsWith(u"Name:"));
    EXPECT_TRUE(status.value().contains(u"\nPid:"));
}
