#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace velmora::database::querybuilder {

// The right pane of the page: the generated ActiveRecord code, SQL and analysis in three tabs,
// with buttons that copy the code and the SQL.
class QueryOutputPane : public QWidget {
    Q_OBJECT
public:
    explicit QueryOutputPane(QWidget* parent = nullptr);
    void display(const QString& code, const QString& sql, const std::optional<QueryAnalysis>& analysis);
    QTabWidget* tabs() const { return m_tabs; }

private:
    struct TextTab {
        QLabel* lines = nullptr;
        QLabel* text = nullptr;
        QLabel* empty = nullptr;
    };
    TextTab addTextTab(const QString& symbol, const QString& title, const QString& emptyText);
    void addAnalysisTab();
    static void showText(const TextTab& tab, const QString& text);

    QPushButton* m_copyCode;
    QPushButton* m_copySQL;
    QTabWidget* m_tabs;
    TextTab m_codeTab;
    TextTab m_sqlTab;
    QVBoxLayout* m_analysis = nullptr;
    QString m_code;
    QString m_sql;
};

// Clears the clipboard, then puts the text on it as plain text.
void copyText(const QString& text);

} // namespace velmora::database::querybuilder
