#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmora::rails {

// The kind of a rake task; `All` is only the tab's filter choice meaning no filter.
enum class TaskType { System, App, All };
const QList<TaskType>& allTaskTypes();
QString rawValue(TaskType type); // "System", "App", "All Tasks"

// The namespaces of Rails, its frameworks and common tools.
const QStringList& systemNamespaces();

// One task of `rake -T`.
struct RakeTask {
    QUuid id;
    QString name;     // the full name after its namespace
    QString fullName; // as listed, bracketed argument list included
    std::optional<QString> nameSpace;
    QString description;
    bool hasArguments = false;
    QStringList argumentNames;
    TaskType taskType = TaskType::App;

    static RakeTask make(const QString& name, const QString& fullName,
                         const std::optional<QString>& nameSpace, const QString& description);
};

TaskType classifyTaskType(const QString& fullName, const std::optional<QString>& nameSpace);

// The task lines of `rake -T` ("rake " first), sorted by full name (code points, stable).
QList<RakeTask> parseRakeTasksOutput(const QString& output);

// The single rake argument of a run: the full name with its bracketed list replaced by the values
// joined with "," when the task takes arguments and values were given; else the full name.
QString buildRakeTaskCommand(const RakeTask& task, const QStringList& values);

// Why a task argument must not be run, or nothing: rake would read one beginning with "-" as an
// option of its own.
std::optional<QString> refusedTaskArgument(const QString& argument);

} // namespace velmora::rails
