/*
 * Checks how byte chunks become bounded text. LineAssembler joins the chunks into lines and hands
 * each one to a sink, with finish() giving out the unfinished rest, while DeploymentLog keeps only
 * the newest lines within two limits and counts what it dropped.
 */
#include "deploy/DeploymentLog.h"

#include <gtest/gtest.h>

using namespace velmora::deploy;

namespace {

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

QStringList assemble(const QList<QByteArray>& chunks) {
    LineAssembler assembler;
    QStringList lines;
    const auto sink = [&lines](QString line) { lines.append(line); };
    for (const QByteArray& chunk : chunks)
        assembler.feed(chunk, sink);
    assembler.finish(sink);
    return lines;
}

} // namespace

TEST(LineAssembler, WholeLinesAcrossChunksAndNoEmptyLines) {
    EXPECT_EQ(assemble({"a\n\nb\n"}), list({"a", "b"}));
    EXPECT_EQ(assemble({"a", "b\n"}), list({"ab"}));
    // The \r and \n of one line break come in different chunks here, and "three" has no line break
    // at all, so finish() has to deliver it.
    EXPECT_EQ(assemble({"one\r\ntwo\r", "\nthree"}), list({"one", "two", "three"}));
    // A character cut between two chunks is whole again.
    const QByteArray e = QStringLiteral("é\n").toUtf8();
    EXPECT_EQ(assemble({e.left(1), e.mid(1)}), (QStringList{QStringLiteral("é")}));
}

TEST(LineAssembler, EndlessLineIsCutIntoBoundedPieces) {
    const QByteArray big(LineAssembler::kMaxLineBytes * 2 + 10, 'x');
    const QStringList lines = assemble({big});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), LineAssembler::kMaxLineBytes);
    EXPECT_EQ(lines[2].size(), 10);
}

TEST(DeploymentLog, KeepsTheNewestLinesAndSaysHowManyWentMissing) {
    DeploymentLog log(3, 1000);
    for (int i = 1; i <= 5; ++i)
        log.append(QString::number(i));
    EXPECT_EQ(log.lines(), list({"… 2 earlier lines not kept", "3", "4", "5"}));
    EXPECT_EQ(log.lastLines(2), list({"4", "5"}));

    // The limit of 100 lines is out of reach, so the second limit does the dropping: the texts add
    // up to 13 against 10, and letting the oldest go leaves 8.
    DeploymentLog bytes(100, 10);
    bytes.append(QStringLiteral("12345"));
    bytes.append(QStringLiteral("67890"));
    bytes.append(QStringLiteral("abc"));
    EXPECT_EQ(bytes.lastLines(5), list({"67890", "abc"}));
    EXPECT_EQ(bytes.droppedLines(), 1);
}
