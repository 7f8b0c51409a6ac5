#pragma once

#include "DatabaseTestSupport.h"
#include "database/DatabaseConnectionManager.h"
#include "database/views/sql/QueryListPage.h"
#include "database/views/sql/SQLQueryEditorView.h"
#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "support/RunOnOwner.h"

#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace velmora::test {

// A project with a real db/development.sqlite3, its connection, and an SQL editor on it.
class SqlEditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // The editor over the connection; made anew (a new history service reading the stored lists).
    database::views::SQLQueryEditorView& makeEditor();
    void connect();

    // Types into the editor and runs with Ctrl+Return; waits for the outcome.
    void typeAndRun(const QString& sql);
    void run();
    QString cell(int row, int column) const;
    QString header(int column) const;
    // A left click in the middle of a list row, or on one of its symbol buttons.
    void clickRow(database::views::QueryListPage* page, int row);
    void clickRowButton(database::views::QueryListPage* page, int row, database::views::QueryRowDelegate::Button b);

    QString databasePath() const { return project.file(QStringLiteral("db/development.sqlite3")); }

    TempHome home;
    DatabaseProject project;
    TaskOwner queue{QStringLiteral("test.database"), TaskOwner::Kind::Concurrent};
    std::unique_ptr<ProjectSite> site;
    std::unique_ptr<database::DatabaseConnectionManager> manager;
    std::unique_ptr<database::views::SQLQueryEditorView> view;
};

} // namespace velmora::test
