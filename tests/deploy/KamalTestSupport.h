#pragma once

#include "deploy/DeploymentRecords.h"
#include "support/TempHome.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace velmora::test {

// A project with a real git repository and a fake `bundle` early on the Kamal runs' PATH (in
// ~/.velmora/bin of the temporary home). The fake records each call's arguments ("calls"), folder
// ("folders") and environment ("env-<subcommand>") in fakeDir(), then plays the script
// "<subcommand>.sh" from there when one is given (its output, its exit status).
class KamalProject {
public:
    explicit KamalProject(TempHome& home);

    QString folder() const { return m_folder; }
    QString fakeDir() const { return m_fake; }
    // The application's environment for the runs: the current one plus where the fake keeps its files.
    QMap<QString, QString> processEnvironment() const;
    void script(const QString& subcommand, const QByteArray& body) const;
    QStringList calls() const;
    QStringList folders() const;
    QMap<QString, QString> environmentOf(const QString& subcommand) const;
    QString head() const;
    // The commit checked out by a deploy: the one before the newest.
    deploy::GitCommit previousCommit() const;
    deploy::GitRepository repository() const;

private:
    QString m_folder;
    QString m_fake;
    QString m_previous;
};

deploy::DeploymentTarget kamalTarget(QVariantMap configuration = {});

} // namespace velmora::test
