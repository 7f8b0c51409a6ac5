#pragma once

#include "platform/PrivilegedRunner.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// What the administrator script is made from: the fixed targets, and the programs it may run with
// the exact argument lists each accepts. Constants of the application, never outside input.
struct PrivilegedScriptInputs {
    SystemPaths paths;
    QHash<QString, QString> programs;
    QHash<QString, QList<QStringList>> exactArguments;
    QString setcap = QStringLiteral("/usr/sbin/setcap");
};

// The script that PrivilegedRunner runs (through pkexec unless already root) as
// `sh -c SCRIPT velmora-steps <step>...`, the texts to install on standard input. Steps:
// "install <target> <size>" (the next <size> bytes of standard input), "remove <target>",
// "run <program> <count> <argument>...", "grant-low-ports". It checks every step's inputs itself,
// as the account it runs as, before it writes anything, and stops with status 3 and a line
// beginning "Refused:" on a step that is not allowed.
QString privilegedScript(const PrivilegedScriptInputs& inputs);

} // namespace velmora
