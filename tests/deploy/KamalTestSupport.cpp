/*
 * Creates a repository with at least two commits and installs an executable shell script as
 * `bundle` in the temporary home, then parses the files that script leaves behind. The script
 * finds its folder through FAKE_KAMAL_DIR, so a run has to be started with `processEnvironment()`
 * for its recordings to be found.
 */
#include "KamalTestSupport.h"

#include "sites/GitTestSupport.h"
#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velmora::test {

namespace {

// In `exec kamal deploy -d staging` the third argument is the subcommand, so the environment goes
// to `env-deploy` and `deploy.sh` is played. Being sourced, that script can use `$d` and end the
// fake with its own exit code. Calls and folders are appended, while the environment file keeps
// the latest run only.
const QByteArray kFakeBundle = R"sh(#!/bin/sh
d="$FAKE_KAMAL_DIR"
printf '%s\n' "$*" >> "$d/calls"
pwd >> "$d/folders"
env > "$d/env-$3"
if [ -f "$d/$3.sh" ]; then . "$d/$3.sh"; fi
exit 0
)sh";

QStringList readLines(const QString& path) {
    QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece, and empty content splits into one empty piece;
    // dropping it gives an empty list for no calls.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

KamalProject::KamalProject(TempHome& home)
    : m_folder(home.file(QStringLiteral("shop")))
    , m_fake(home.file(QStringLiteral("fake-kamal"))) {
    QDir().mkpath(m_folder);
    QDir().mkpath(m_fake);
    makeRepository(m_folder);
    commitFile(m_folder, QStringLiteral("app.rb"), QStringLiteral("Second"));
    // Resolved to a hash now, because `HEAD~1` would name another commit once a deploy has moved
    // HEAD.
    m_previous = git(m_folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}).trimmed();
    const QString bundle = home.paths().binDir() + QStringLiteral("/bundle");
    writeFile(bundle, kFakeBundle);
    QFile::setPermissions(bundle, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QMap<QString, QString> KamalProject::processEnvironment() const {
    QMap<QString, QString> env = currentEnvironment();
    env.insert(QStringLiteral("FAKE_KAMAL_DIR"), m_fake);
    return env;
}

void KamalProject::script(const QString& subcommand, const QByteArray& body) const {
    writeFile(m_fake + QLatin1Char('/') + subcommand + QStringLiteral(".sh"), body);
}

QStringList KamalProject::calls() const {
    return readLines(m_fake + QStringLiteral("/calls"));
}

QStringList KamalProject::folders() const {
    return readLines(m_fake + QStringLiteral("/folders"));
}

QMap<QString, QString> KamalProject::environmentOf(const QString& subcommand) const {
    QMap<QString, QString> env;
    for (const QString& line : readLines(m_fake + QStringLiteral("/env-") + subcommand)) {
        // Splits at the first equals sign, so `A=b=c` gives the value `b=c`. Lines without a name
        // before the sign are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            env.insert(line.left(equals), line.mid(equals + 1));
    }
    return env;
}

QString KamalProject::head() const {
    return git(m_folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed();
}

deploy::GitCommit KamalProject::previousCommit() const {
    return deploy::GitCommit(m_previous, QStringLiteral("Initial"), QStringLiteral("Ada Tester"), QDateTime::currentDateTimeUtc());
}

deploy::GitRepository KamalProject::repository() const {
    return deploy::GitRepository(m_folder, QStringLiteral("shop"), std::nullopt, QStringLiteral("main"), std::nullopt, true);
}

deploy::DeploymentTarget kamalTarget(QVariantMap configuration) {
    // Inserted last, so it replaces a path given by the caller. The runs are expected in the
    // repository's folder, not here.
    configuration.insert(QStringLiteral("project_path"), QStringLiteral("/ignored"));
    return deploy::DeploymentTarget{QUuid::createUuid(), QStringLiteral("Kamal (Shop)"),
                                    deploy::DeploymentType{QStringLiteral("kamal")}, configuration};
}

} // namespace velmora::test
