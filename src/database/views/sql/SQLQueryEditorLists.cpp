// The SQL editor's History, Saved and Templates tabs, and the export of its result.
#include "database/views/sql/SQLQueryEditorView.h"

#include "database/QueryHistoryService.h"
#include "database/views/sql/QueryListModels.h"
#include "database/views/sql/QueryListPage.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace velmora::database::views {

// Creates the three list pages and connects them to the editor. The models and the page stack must
// already exist, since they are passed to the pages here. The pages join the stack in the order
// History, Saved, Templates, the order of the tabs.
void SQLQueryEditorView::makeListPages() {
    m_historyPage = new QueryListPage(
        {QStringLiteral("Query History"), QStringLiteral("Clear History"), QStringLiteral("clock"),
         QStringLiteral("No Query History"), QStringLiteral("Execute queries to see them appear here"),
         QStringLiteral("Query History List"), QueryRowDelegate::Kind::History},
        m_historyModel, m_pages);
    m_savedPage = new QueryListPage(
        {QStringLiteral("Saved Queries"), QStringLiteral("New Query"), QStringLiteral("bookmark"),
         QStringLiteral("No Saved Queries"), QStringLiteral("Save frequently used queries for quick access"),
         QStringLiteral("Saved Query List"), QueryRowDelegate::Kind::Saved},
        m_savedModel, m_pages);
    m_templatesPage = new QueryListPage({QStringLiteral("Query Templates"), QString(), QString(), QString(), QString(),
                                         QStringLiteral("Query Template List"), QueryRowDelegate::Kind::Template},
                                        m_templateModel, m_pages);
    m_pages->addWidget(m_historyPage);
    m_pages->addWidget(m_savedPage);
    m_pages->addWidget(m_templatesPage);
    wireHistoryPage();
    wireSavedPage();
    // One function serves both a chosen row and the "Use Template" action, so the two cannot drift
    // apart. An index without a template does nothing.
    auto useTemplate = [this](const QModelIndex& index) {
        if (const QueryTemplate* entry = m_templateModel->templateAt(index))
            setQueryText(entry->query); // placeholders stay for the user to fill in
    };
    connect(m_templatesPage, &QueryListPage::rowChosen, this, useTemplate);
    m_templatesPage->addRowAction(QStringLiteral("Use Template"), useTemplate);
}

// Connects the history page's header button, row clicks, trash symbols and row actions. Rows are
// deleted by the item's id and not by their position, so the service needs no knowledge of the
// list's order.
void SQLQueryEditorView::wireHistoryPage() {
    connect(m_historyPage->headerButton(), &QPushButton::clicked, m_history, &QueryHistoryService::clearHistory);
    auto use = [this](const QModelIndex& index) {
        if (const QueryHistoryItem* item = m_historyModel->itemAt(index))
            setQueryText(item->query);
    };
    auto remove = [this](const QModelIndex& index) {
        if (const QueryHistoryItem* item = m_historyModel->itemAt(index))
            m_history->removeHistoryItem(item->id);
    };
    connect(m_historyPage, &QueryListPage::rowChosen, this, use);
    connect(m_historyPage->delegate(), &QueryRowDelegate::buttonClicked, this,
            [remove](const QModelIndex& index, QueryRowDelegate::Button) { remove(index); });
    // The same functions as for the mouse, here on real buttons that act on the current row.
    m_historyPage->addRowAction(QStringLiteral("Use Query"), use);
    m_historyPage->addRowAction(QStringLiteral("Delete"), remove);
    // The rows' "5 min. ago" stays current while they are shown.
    auto* ticker = new QTimer(m_historyPage);
    ticker->setInterval(30000);
    connect(ticker, &QTimer::timeout, m_historyPage->list()->viewport(), qOverload<>(&QWidget::update));
    ticker->start();
}

void SQLQueryEditorView::wireSavedPage() {
    connect(m_savedPage->headerButton(), &QPushButton::clicked, this, &SQLQueryEditorView::openSaveDialog);
    auto remove = [this](const QModelIndex& index) {
        // The query is copied because the pointer comes from the model, and refreshSaved gives the
        // model a new list. The copy stays valid if the deletion leads to such a refresh.
        if (const SavedQuery* query = m_savedModel->queryAt(index))
            m_history->deleteSavedQuery(SavedQuery(*query));
    };
    connect(m_savedPage, &QueryListPage::rowChosen, this, &SQLQueryEditorView::chooseSavedQuery);
    connect(m_savedPage->delegate(), &QueryRowDelegate::buttonClicked, this,
            [this, remove](const QModelIndex& index, QueryRowDelegate::Button button) {
                // Saved rows have two symbols, so the button has to be told apart here, unlike on
                // the history page.
                if (button == QueryRowDelegate::Button::Favorite)
                    toggleFavorite(index);
                else
                    remove(index);
            });
    m_savedPage->addRowAction(QStringLiteral("Use Query"), [this](const QModelIndex& i) { chooseSavedQuery(i); });
    // The handle is kept so that refreshFavoriteAction can change the label later.
    m_favoriteAction =
        m_savedPage->addRowAction(QStringLiteral("Favorite"), [this](const QModelIndex& i) { toggleFavorite(i); });
    m_savedPage->addRowAction(QStringLiteral("Delete"), remove);
    // The label depends on the current row, so it is worked out anew whenever that row changes.
    connect(m_savedPage, &QueryListPage::currentRowChanged, this, &SQLQueryEditorView::refreshFavoriteAction);
}

void SQLQueryEditorView::refreshFavoriteAction() {
    const bool favorite = m_savedModel->isFavorite(m_savedPage->list()->currentIndex());
    m_savedPage->setRowActionLabel(m_favoriteAction, favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"));
}

// Puts the query into the editor and records the time of use. It works on a copy, since the
// model's entry is const and may be replaced when the service stores the update.
void SQLQueryEditorView::chooseSavedQuery(const QModelIndex& index) {
    const SavedQuery* query = m_savedModel->queryAt(index);
    if (!query)
        return;
    SavedQuery used = *query;
    setQueryText(used.query);
    // Stored in UTC, so times stay comparable when the local time zone changes.
    used.lastUsed = QDateTime::currentDateTimeUtc();
    m_history->updateSavedQuery(used);
}

// The model's favourite state decides the direction: a favourite is removed by its id, any other
// query is added as a copy.
void SQLQueryEditorView::toggleFavorite(const QModelIndex& index) {
    const SavedQuery* query = m_savedModel->queryAt(index);
    if (!query)
        return;
    if (m_savedModel->isFavorite(index))
        m_history->removeFavorite(query->id);
    else
        m_history->addToFavorites(SavedQuery(*query));
}

void SQLQueryEditorView::refreshHistory() {
    m_historyModel->setItems(m_history->queryHistory());
    m_tabBar->button(QueryTab::History)->setBadge(badgeCount(QueryTab::History));
}

// Reloads the saved queries and favourites, then sets the current row again by position. If row 1
// of 3 is deleted, the query that moves up becomes current; if row 2, the last one, is deleted,
// only 2 rows remain and none is set.
void SQLQueryEditorView::refreshSaved() {
    // The page may not exist yet when this runs before makeListPages, and -1 then means there is
    // no row to restore.
    const int row = m_savedPage ? m_savedPage->list()->currentIndex().row() : -1;
    m_savedModel->setQueries(m_history->savedQueries(), m_history->favoriteQueries());
    if (row >= 0 && row < m_savedModel->rowCount())
        m_savedPage->list()->setCurrentIndex(m_savedModel->index(row));
    // Renewed here as well, because the favourite state can change while the current row stays the
    // same.
    if (m_favoriteAction)
        refreshFavoriteAction();
    m_tabBar->button(QueryTab::Saved)->setBadge(badgeCount(QueryTab::Saved));
}

void SQLQueryEditorView::exportResult() {
    if (!m_result)
        return;
    // The result is captured as the dialog opens, so a query run meanwhile does not change what is
    // saved. The guarded pointer covers the view being destroyed before the user answers.
    ui::FileDialog::saveFile(
        this, QStringLiteral("Export Results"), QDir::home().filePath(QStringLiteral("query-results.csv")),
        QStringLiteral("CSV (*.csv)"), [guard = QPointer(this), result = m_result](const QString& path) {
            // An empty path means that the dialog was cancelled.
            if (path.isEmpty() || !guard)
                return;
            // Building and writing the file run in a task, and postTo hands the outcome back to
            // the view, where the message box can be shown.
            guard->m_tasks.async([guard, result, path] {
                const auto written = writeFileAtomically(path, resultCsv(*result));
                const QString error = written ? QString() : written.error();
                postTo(guard, [error](SQLQueryEditorView& view) {
                    if (!error.isEmpty())
                        ui::MessageBox::warn(&view, QStringLiteral("Export Failed"), error);
                    // Emitted on success too, with an empty error; after a failure it follows the
                    // warning.
                    emit view.exportFinished(error);
                });
            });
        });
}

namespace {

// Adds one field, quoted only if it holds a comma, a quote or a line break. Quotes inside are
// doubled, so a"b becomes "a""b". Going byte by byte is sound for UTF-8, whose multi-byte
// characters never contain these ASCII values.
void appendCsvField(QByteArray& out, QByteArrayView text) {
    const bool quoted = text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (!quoted) {
        out.append(text);
        return;
    }
    out.append('"');
    for (char c : text) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

// Writes a line of column names and then one line for each row. The line feed comes before a row,
// so the text does not end with one, and a result without rows gives the names alone.
QByteArray resultCsv(const CompactResult& result) {
    QByteArray out;
    for (int column = 0; column < result.columnCount(); ++column) {
        if (column > 0)
            out.append(',');
        appendCsvField(out, result.columns[size_t(column)].name.toUtf8());
    }
    for (size_t row = 0; row < result.rowCount(); ++row) {
        out.append('\n');
        for (int column = 0; column < result.columnCount(); ++column) {
            if (column > 0)
                out.append(',');
            // Text cells are written from their stored bytes and other values as the grid displays
            // them. A null adds nothing between its commas: the cells 1, null and "a,b" give
            // 1,,"a,b".
            const CellKind kind = result.kind(row, column);
            if (kind == CellKind::Text)
                appendCsvField(out, result.bytes(row, column));
            else if (kind != CellKind::Null)
                appendCsvField(out, result.displayText(row, column).toUtf8());
        }
    }
    return out;
}

} // namespace velmora::database::views
