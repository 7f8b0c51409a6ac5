/*
 * Builds the query screen and carries a statement from the editor to the results pane. Typed SQL,
 * COMMIT and ROLLBACK share one path: runStatement refuses a second or unconnected run, a worker
 * executes the statement through the adapter, and finishExecution takes the posted Outcome into
 * the view, the results pane and the history. m_isExecuting and m_inTransaction hold the state
 * between those steps, and refreshButtons turns them into what is enabled and visible, so it has
 * to follow each change of either. The constructor creates the widgets before the first refresh,
 * because refreshConnection and refreshButtons use them without null checks.
 */
#include "database/views/sql/SQLQueryEditorView.h"

#include "database/DatabaseConnectionManager.h"
#include "database/QueryHistoryService.h"
#include "database/views/sql/QueryListModels.h"
#include "database/views/sql/QueryListPage.h"
#include "database/views/sql/ResultsPane.h"
#include "database/views/sql/SaveQueryDialog.h"
#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "ui/BusyWork.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::database::views {

// What the worker brings back from one run. The result starts as a not-connected failure, so a run
// that finds no adapter reports that error without a branch of its own.
struct SQLQueryEditorView::Outcome {
    DatabaseResult<CompactResult> result = DatabaseResult<CompactResult>::failure(DatabaseAdapterError::notConnected());
    double measuredSeconds = 0;
    bool inTransaction = false; // after the statement
};

SQLQueryEditorView::SQLQueryEditorView(ProjectSite& site, DatabaseConnectionManager& connectionManager,
                                       UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_connectionManager(connectionManager)
    , m_history(new QueryHistoryService(defaults, this))
    , m_historyModel(new QueryHistoryListModel(this))
    , m_savedModel(new SavedQueryListModel(this))
    , m_templateModel(new QueryTemplateListModel(this)) {
    setAccessibleName(QStringLiteral("SQL Query Editor"));
    setWindowTitle(QStringLiteral("SQL Query Editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(ui::makeDivider(this));
    m_tabBar = new QueryTabBar(this);
    layout->addWidget(m_tabBar);
    layout->addWidget(ui::makeDivider(this));
    m_pages = new QStackedWidget(this);
    // The editor page goes in first and so gets index 0. selectTab uses the tab's enum value as
    // the page index, so pages have to be added in the order of QueryTab.
    m_pages->addWidget(makeEditorPage());
    makeListPages();
    layout->addWidget(m_pages, 1);

    connect(m_tabBar, &QueryTabBar::tabChosen, this, &SQLQueryEditorView::selectTab);
    connect(&m_connectionManager, &DatabaseConnectionManager::databaseInfoChanged, this,
            &SQLQueryEditorView::refreshConnection);
    connect(m_history, &QueryHistoryService::queryHistoryChanged, this, &SQLQueryEditorView::refreshHistory);
    connect(m_history, &QueryHistoryService::savedQueriesChanged, this, &SQLQueryEditorView::refreshSaved);
    connect(m_history, &QueryHistoryService::favoriteQueriesChanged, this, &SQLQueryEditorView::refreshSaved);
    refreshConnection();
    // Leaving the screen with a transaction open asks what becomes of it.
    ui::setWhenLeft(this, [this](std::function<void()> goBack) { askAboutOpenTransaction(std::move(goBack)); });
    refreshHistory();
    refreshSaved();
    // Sets the first state too: with an empty editor, Execute and Save start disabled and both
    // extra rows stay hidden.
    refreshButtons();
}

// m_tasks is the last member declared, so it is destroyed first, while the other members still
// exist. Keep it last when adding members.
SQLQueryEditorView::~SQLQueryEditorView() {
    // Leaving the screen stops the statement; the worker then finishes before the members go.
    m_control.cancel();
}

QWidget* SQLQueryEditorView::makeHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* row = new QHBoxLayout(header);
    auto* titles = new QVBoxLayout;
    auto* title = ui::makeLabel(QStringLiteral("SQL Query Editor"), ui::TextStyle::Title2, header);
    titles->addWidget(title);
    m_connection = ui::makeLabel(QString(), ui::TextStyle::Subheadline, header, true);
    m_connection->setAccessibleName(QStringLiteral("Connection"));
    titles->addWidget(m_connection);
    row->addLayout(titles);
    row->addStretch();
    row->setSpacing(8);
    m_execute = ui::makeButton(QStringLiteral("Execute"), ui::ButtonKind::Prominent, header);
    m_execute->setToolTip(QStringLiteral("Runs the query (Ctrl+Return)"));
    m_save = ui::makeButton(QStringLiteral("Save Query"), ui::ButtonKind::Bordered, header);
    m_clear = ui::makeButton(QStringLiteral("Clear"), ui::ButtonKind::Bordered, header);
    for (QPushButton* button : {m_execute, m_save, m_clear}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    connect(m_execute, &QPushButton::clicked, this, &SQLQueryEditorView::executeQuery);
    // Key_Return is the main key and Key_Enter the one on the keypad, so each needs its own
    // shortcut. The context limits them to when the focus is in this view or one of its children.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut does not pass through the button, so the button's state is checked by
            // hand; a blank query or a running statement makes the keys do nothing.
            if (m_execute->isEnabled())
                executeQuery();
        });
    }
    connect(m_save, &QPushButton::clicked, this, &SQLQueryEditorView::openSaveDialog);
    connect(m_clear, &QPushButton::clicked, this, &SQLQueryEditorView::clearQuery);
    return header;
}

QWidget* SQLQueryEditorView::makeEditorPage() {
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* pane = new QWidget(split);
    pane->setMinimumWidth(300);
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(8);
    column->addWidget(ui::makeLabel(QStringLiteral("SQL Query"), ui::TextStyle::Headline, pane));
    m_editor = new QPlainTextEdit(pane);
    m_editor->setAccessibleName(QStringLiteral("SQL Query"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // get out of the editor.
    m_editor->setTabChangesFocus(true);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 8px; padding: 6px; }"));
    connect(m_editor, &QPlainTextEdit::textChanged, this, &SQLQueryEditorView::refreshButtons);
    // Key presses go to the editor and not to this view, so eventFilter has to be installed on it
    // to see them first.
    m_editor->installEventFilter(this);
    column->addWidget(m_editor, 1);

    m_executingRow = new QWidget(pane);
    auto* executing = new QHBoxLayout(m_executingRow);
    executing->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(m_executingRow);
    // An equal minimum and maximum of 0 makes the bar a moving busy indicator, since the progress
    // of a statement is not known.
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    busy->setMaximumHeight(10);
    busy->setAccessibleName(QStringLiteral("Executing query..."));
    executing->addWidget(busy);
    executing->addWidget(ui::makeLabel(QStringLiteral("Executing query..."), ui::TextStyle::Caption, m_executingRow, true));
    executing->addStretch();
    m_cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, m_executingRow);
    ui::setSmallControl(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &SQLQueryEditorView::cancelExecution);
    executing->addWidget(m_cancel);
    m_executingRow->hide();
    column->addWidget(m_executingRow);
    column->addWidget(makeTransactionBar(pane));

    m_results = new ResultsPane(split);
    connect(m_results, &ResultsPane::exportRequested, this, &SQLQueryEditorView::exportResult);
    split->addWidget(pane);
    split->addWidget(m_results);
    // Index 1 is the results pane: it takes the extra width when the window grows, while the
    // editor's factor stays 0.
    split->setStretchFactor(1, 1);
    return split;
}

// Shown while a statement's transaction is open: its changes reach the file only at Commit, and
// go at Rollback or when the connection closes, so the person sees it and chooses.
QWidget* SQLQueryEditorView::makeTransactionBar(QWidget* parent) {
    m_transactionRow = new QFrame(parent);
    m_transactionRow->setObjectName(QStringLiteral("TransactionBar"));
    m_transactionRow->setAccessibleName(QStringLiteral("Transaction Open"));
    auto* row = new QHBoxLayout(m_transactionRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = ui::makeLabel(QStringLiteral("A transaction is open. Its changes are saved only when you commit."),
                               ui::TextStyle::Caption, m_transactionRow);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    m_commit = ui::makeButton(QStringLiteral("Commit"), ui::ButtonKind::Bordered, m_transactionRow);
    m_rollback = ui::makeButton(QStringLiteral("Rollback"), ui::ButtonKind::Bordered, m_transactionRow);
    for (QPushButton* button : {m_commit, m_rollback}) {
        ui::setSmallControl(button);
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    connect(m_commit, &QPushButton::clicked, this, &SQLQueryEditorView::commitTransaction);
    connect(m_rollback, &QPushButton::clicked, this, &SQLQueryEditorView::rollbackTransaction);
    m_transactionRow->hide();
    return m_transactionRow;
}

bool SQLQueryEditorView::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Return inside the editor runs the query rather than breaking the line.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            if (m_execute->isEnabled())
                executeQuery();
            // The key is swallowed even when Execute is disabled, so Ctrl+Return does not add a
            // line break while a statement runs.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SQLQueryEditorView::queryText() const {
    return m_editor->toPlainText();
}

// Replacing the text emits textChanged, which runs refreshButtons, so callers need not refresh. It
// also clears the editor's undo history.
void SQLQueryEditorView::setQueryText(const QString& text) {
    m_editor->setPlainText(text);
}

void SQLQueryEditorView::selectTab(QueryTab tab) {
    m_selectedTab = tab;
    m_tabBar->setSelected(tab);
    m_pages->setCurrentIndex(int(tab));
}

// Only History and Saved have a count; the other tabs keep 0. Zero becomes nullopt, so 3 saved
// queries give 3 and an empty list gives no badge at all.
std::optional<qint64> SQLQueryEditorView::badgeCount(QueryTab tab) const {
    size_t count = 0;
    if (tab == QueryTab::History)
        count = m_history->queryHistory().size();
    else if (tab == QueryTab::Saved)
        count = m_history->savedQueries().size();
    return count > 0 ? std::optional(qint64(count)) : std::nullopt;
}

void SQLQueryEditorView::refreshButtons() {
    // Text of blanks and line breaks alone counts as empty: "  \n" trims to "" and disables both
    // Execute and Save. Save stays usable during a run, as it needs only the text.
    const bool hasText = !queryText().trimmed().isEmpty();
    m_execute->setEnabled(hasText && !m_isExecuting);
    m_save->setEnabled(hasText);
    m_executingRow->setVisible(m_isExecuting);
    m_transactionRow->setVisible(m_inTransaction);
    // While a statement runs, runStatement would drop a COMMIT or ROLLBACK, so the buttons are
    // disabled instead of appearing to work.
    m_commit->setEnabled(!m_isExecuting);
    m_rollback->setEnabled(!m_isExecuting);
    // An open transaction keeps the screen (and its connection) when the person leaves it, and
    // quitting asks first.
    ui::setBusyWork(this, m_inTransaction,
                    QStringLiteral("A transaction is open in the SQL editor of %1.")
                        .arg(m_site ? m_site->name() : QStringLiteral("a site")));
}

void SQLQueryEditorView::refreshConnection() {
    const auto& info = m_connectionManager.databaseInfo();
    m_connection->setVisible(info.has_value());
    m_connection->setText(info ? connectedToText(*info) : QString());
}

void SQLQueryEditorView::executeQuery() {
    // Checked here as well as in refreshButtons, because this method is public and can be called
    // without the button.
    if (queryText().trimmed().isEmpty())
        return;
    runStatement(queryText()); // sent as typed, leading and trailing blanks included
}

// Sends COMMIT like typed SQL, so it also lands in the history and replaces the shown result.
// m_inTransaction is not cleared here: finishExecution sets it from what the adapter reports, so
// the bar stays if the transaction is still open afterwards.
void SQLQueryEditorView::commitTransaction() {
    if (m_inTransaction)
        runStatement(QStringLiteral("COMMIT"));
}

void SQLQueryEditorView::rollbackTransaction() {
    if (m_inTransaction)
        runStatement(QStringLiteral("ROLLBACK"));
}

void SQLQueryEditorView::askAboutOpenTransaction(std::function<void()> goBack) {
    // Once the leaving is done, over the window the person is in; never while the application closes
    // (quitting asks on its own).
    QTimer::singleShot(0, this, [this, goBack = std::move(goBack)] {
        QWidget* window = QApplication::activeWindow();
        // By the time the timer fires the transaction may have ended or the view may be on screen
        // again; in either case there is nothing to ask. Without an active window the box would
        // have no parent.
        if (!m_inTransaction || isVisible() || !window || QCoreApplication::closingDown())
            return;
        // Standard buttons carry the answers under other labels: Save commits, Discard rolls back,
        // and any other answer calls goBack, if one was given, and leaves the transaction open.
        ui::MessageBox::ask(
            window, QStringLiteral("Transaction Open"),
            QStringLiteral("A transaction is open in the SQL editor of %1. Its changes are kept only when it "
                           "is committed.")
                .arg(m_site ? m_site->name() : QStringLiteral("a site")),
            QMessageBox::Cancel, QMessageBox::Cancel,
            [self = QPointer(this), goBack](ui::MessageBox::Button answer) {
                // The box does not block, so the view can be deleted before the answer comes; the
                // QPointer is then null.
                if (!self)
                    return;
                if (answer == QMessageBox::Save)
                    self->commitTransaction();
                else if (answer == QMessageBox::Discard)
                    self->rollbackTransaction();
                else if (goBack)
                    goBack();
            },
            QMessageBox::Discard,
            {{QMessageBox::Save, QStringLiteral("Commit")},
             {QMessageBox::Discard, QStringLiteral("Roll Back")},
             {QMessageBox::Cancel, QStringLiteral("Stay")}});
    });
}

// Starts one statement on the worker and returns at once; the result arrives later in
// finishExecution. A call during a run or without a connection is ignored, with no error and no
// history entry.
void SQLQueryEditorView::runStatement(const QString& sql) {
    if (m_isExecuting)
        return;
    if (m_connectionManager.connectionStatus().state != DatabaseConnectionManager::ConnectionStatus::State::Connected)
        return;
    // Set before the worker starts, so a second call is refused from here on. The old result and
    // error go as well, so the accessors do not report the previous run during this one.
    m_isExecuting = true;
    m_errorMessage.reset();
    m_result.reset();
    m_results->showNothing();
    refreshButtons();

    // Each run gets a new control, so a cancel meant for an earlier statement does not carry over
    // to this one.
    m_control = QueryControl{};
    // The worker holds the adapter itself, never the manager, which its host may destroy first.
    m_tasks.async([adapter = m_connectionManager.adapter(), sql, control = m_control, guard = QPointer(this)] {
        // From here the code is on the worker: it uses only its captures and touches no member of
        // the view.
        Outcome outcome;
        QElapsedTimer timer;
        timer.start();
        if (adapter)
            outcome.result = adapter->executeCompactQuery(sql, control);
        // Wall-clock time of the call in seconds: 2,500,000 ns gives 0.0025.
        outcome.measuredSeconds = double(timer.nsecsElapsed()) / 1e9;
        outcome.inTransaction = adapter && adapter->isInTransaction();
        // The shared pointer lets the posted lambda be copied without copying the rows, and lets
        // finishExecution move them out.
        auto shared = std::make_shared<Outcome>(std::move(outcome));
        postTo(guard, [sql, shared](SQLQueryEditorView& view) { view.finishExecution(sql, std::move(*shared)); });
    });
}

void SQLQueryEditorView::finishExecution(const QString& sql, Outcome outcome) {
    m_isExecuting = false;
    // Taken over after a failure too, since a failed statement can leave an earlier transaction
    // open.
    m_inTransaction = outcome.inTransaction;
    const auto& info = m_connectionManager.databaseInfo();
    const QString database = info ? info->database : QStringLiteral("Unknown");
    if (outcome.result.ok()) {
        // The rows are moved out of the outcome, so outcome.result must not be read after this;
        // m_result shares them as read-only data.
        m_result = std::make_shared<const CompactResult>(std::move(outcome.result).value());
        m_results->showResult(m_result);
        m_history->addToHistory(sql, database, outcome.measuredSeconds, int64_t(m_result->rowCount()), std::nullopt);
    } else {
        const QString message = outcome.result.error().message();
        m_errorMessage = message;
        m_results->showError(message);
        // A failed run is recorded with 0 seconds and 0 rows; the message is what marks it as
        // failed, where a success passes nullopt.
        m_history->addToHistory(sql, database, 0, 0, message);
    }
    refreshButtons();
    // Emitted last, so a listener sees the final state and may start the next statement straight
    // away.
    emit executionFinished();
}

// Only asks the statement to stop. m_isExecuting stays true until finishExecution runs, so no new
// statement can start before the old one has ended.
void SQLQueryEditorView::cancelExecution() {
    if (m_isExecuting)
        m_control.cancel();
}

// Resets the text and the shown result, but neither stops a running statement nor ends an open
// transaction.
void SQLQueryEditorView::clearQuery() {
    m_editor->clear();
    m_result.reset();
    m_errorMessage.reset();
    m_results->showNothing();
    refreshButtons();
}

// open() returns at once and the dialog deletes itself on closing, so the returned pointer is good
// only until then.
SaveQueryDialog* SQLQueryEditorView::openSaveDialog() {
    auto* dialog = new SaveQueryDialog(
        queryText(),
        [this](const QString& name, const QString& description, const QStringList& tags) {
            // The text is read from the editor at the moment of saving, not from the dialog's
            // preview.
            m_history->saveQuery(queryText(), name, description, tags);
        },
        this);
    dialog->open();
    return dialog;
}

// The lambda keeps a reference to defaults, so defaults must outlive the returned factory.
SqlEditorFactory sqlEditorFactory(UserDefaults& defaults) {
    return [&defaults](ProjectSite& site, DatabaseConnectionManager& manager, QWidget* parent) -> QWidget* {
        return new SQLQueryEditorView(site, manager, defaults, parent);
    };
}

// Section -1 is the part after the last slash: "/data/shop.db" gives "Connected to shop.db", and a
// path without a slash is used whole.
QString connectedToText(const DatabaseConnectionInfo& info) {
    const QString name = info.adapterType() == DatabaseAdapterType::Sqlite
                             ? info.database.section(QLatin1Char('/'), -1)
                             : info.database;
    return QStringLiteral("Connected to ") + name;
}

} // namespace velmora::database::views
