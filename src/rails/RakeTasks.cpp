/*
 * Parses the output of `rake -T` into sorted RakeTask records, sorts tasks into system and
 * application ones, and builds the argument that runs a task. Each listed line is split into name
 * and description, and RakeTask::make adds the type and the argument names. Later,
 * buildRakeTaskCommand combines such a task with the user's values, and refusedTaskArgument is the
 * check runRakeTask makes before it starts anything.
 */
#include "rails/RakeTasks.h"

#include "rails/RailsCommand.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::rails {

const QList<TaskType>& allTaskTypes() {
    static const QList<TaskType> types{TaskType::System, TaskType::App, TaskType::All};
    return types;
}

QString rawValue(TaskType type) {
    switch (type) {
    case TaskType::System:
        return QStringLiteral("System");
    case TaskType::App:
        return QStringLiteral("App");
    case TaskType::All:
        break;
    }
    return QStringLiteral("All Tasks");
}

const QStringList& systemNamespaces() {
    // Entries must be in lower case, since classifyTaskType lowers the namespace before looking it
    // up.
    static const QStringList names =
        QStringLiteral(
            "db assets routes middleware tmp log notes stats railties active_record action_cable "
            "action_mailbox "
            "action_mailer action_text stimulus turbo importmap yarn webpacker zeitwerk test spec cucumber "
            "active_storage app cache_digests solid_cable solid_queue solid_cache tailwindcss time")
            .split(QLatin1Char(' '));
    return names;
}

TaskType classifyTaskType(const QString& fullName, const std::optional<QString>& nameSpace) {
    // With a namespace, nothing else counts, and it must equal a whole entry: "db:seed" is System
    // in spite of "seed", and "users:import" is App because "users" is not listed.
    if (nameSpace)
        return systemNamespaces().contains(nameSpace->toLower()) ? TaskType::System : TaskType::App;
    const QString lower = fullName.toLower();
    // Comes before the application words, so "user_routes" is System although it contains "user".
    if (lower.contains(QStringLiteral("routes")) || lower.contains(QStringLiteral("middleware")))
        return TaskType::System;
    static const QStringList appWords{
        QStringLiteral("seed"),   QStringLiteral("deploy"), QStringLiteral("setup"), QStringLiteral("import"),
        QStringLiteral("export"), QStringLiteral("email"),  QStringLiteral("user"),  QStringLiteral("admin")};
    // Matches anywhere in the name: "deploy_now" is App. A name without any of these words, such
    // as "about", falls through to System.
    for (const QString& word : appWords)
        if (lower.contains(word))
            return TaskType::App;
    return TaskType::System;
}

RakeTask RakeTask::make(const QString& name, const QString& fullName, const std::optional<QString>& nameSpace,
                        const QString& description) {
    RakeTask task{QUuid::createUuid(), name,  fullName, nameSpace,
                  description,         false, {},       classifyTaskType(fullName, nameSpace)};
    if (fullName.contains(QLatin1Char('[')) && fullName.contains(QLatin1Char(']'))) {
        task.hasArguments = true;
        // "import[file, mode]" gives the names "file" and "mode". The pattern needs at least one
        // character between the brackets, so "import[]" has hasArguments set but no names.
        static const QRegularExpression list(QStringLiteral("\\[([^\\]]+)\\]"));
        if (const auto match = list.match(fullName); match.hasMatch())
            for (const QString& piece : match.captured(1).split(QLatin1Char(',')))
                task.argumentNames.append(trimSpaces(piece));
    }
    return task;
}

QList<RakeTask> parseRakeTasksOutput(const QString& output) {
    QList<RakeTask> tasks;
    for (const QString& line : splitLines(output)) {
        const QString trimmed = trimSpaces(line);
        if (!trimmed.startsWith(QStringLiteral("rake ")))
            continue;
        // Skips the five characters of "rake ", which the test above has just confirmed.
        const QString text = trimmed.mid(5);
        // The first "#" separates the name from the description; later ones stay in the
        // description.
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        const QString namePart = trimSpaces(hash < 0 ? text : text.left(hash));
        const QString description = hash < 0 ? QString() : trimSpaces(text.mid(hash + 1));
        if (namePart.isEmpty())
            continue;
        // "db:schema:load" gives the namespace "db" and the name "schema:load", with the whole
        // text kept as the full name. A name without a colon has no namespace and serves as both.
        const QStringList pieces = namePart.split(QLatin1Char(':'));
        if (pieces.size() < 2)
            tasks.append(RakeTask::make(namePart, namePart, std::nullopt, description));
        else
            tasks.append(
                RakeTask::make(pieces.mid(1).join(QLatin1Char(':')), namePart, pieces.first(), description));
    }
    // Compares code units, so names beginning with a capital come before those in lower case;
    // equal names keep their printed order.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const RakeTask& a, const RakeTask& b) { return a.fullName < b.fullName; });
    return tasks;
}

QString buildRakeTaskCommand(const RakeTask& task, const QStringList& values) {
    if (!task.hasArguments || values.isEmpty())
        return task.fullName;
    // Unlike the pattern in RakeTask::make, this one also matches empty brackets. For
    // "import[file,mode]" and the values "a.csv" and "fast", the bracket part is removed and the
    // result is "import[a.csv,fast]".
    static const QRegularExpression list(QStringLiteral("\\[[^\\]]*\\]"));
    QString name = task.fullName;
    name.remove(list);
    return name + QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
}

std::optional<QString> refusedTaskArgument(const QString& argument) {
    // Only the first character matters: "-T" is refused, "db:migrate" is not, and neither is an
    // empty argument.
    if (argument.startsWith(QLatin1Char('-')))
        return QStringLiteral(
                   "The task \"%1\" begins with \"-\", which rake would read as an option; it is not run.")
            .arg(argument);
    return std::nullopt;
}

} // namespace velmora::rails
