#include "GitTestSupport.h"

#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace velmora::test {

namespace {

QString runGit(const QString& folder, const QStringList& arguments, const QString& authorDate) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ada Tester"));
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ada@example.test"));
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ada Tester"));
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ada@example.test"));
    if (!authorDate.isEmpty()) {
        env.insert(QStringLiteral("GIT_AUTHOR_DATE"), authorDate);
        env.insert(QStringLiteral("GIT_COMMITTER_DATE"), authorDate);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return out;
}

} // namespace

QString git(const QString& folder, const QStringList& arguments) {
    return runGit(folder, arguments, {});
}

void makeRepository(const QString& folder) {
    QDir().mkpath(folder);
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    commitFile(folder, QStringLiteral("README"), QStringLiteral("First commit"));
}

void commitFile(const QString& folder, const QString& file, const QString& subject, qint64 authorTime) {
    writeFile(folder + QLatin1Char('/') + file, subject.toUtf8() + "\n");
    git(folder, {QStringLiteral("add"), QStringLiteral("--"), file});
    runGit(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), subject},
           QStringLiteral("@") + QString::number(authorTime) + QStringLiteral(" +0000"));
}

} // namespace velmora::test
