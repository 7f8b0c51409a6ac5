#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace velmora {
class ProjectSite;
}

namespace velmora::database::views {

class DataPreviewView;

enum class TableDetailTab { Columns, Indexes, Relationships, Data };
QString rawValue(TableDetailTab tab);
std::optional<TableDetailTab> tableDetailTabFromRaw(const QString& raw);
QString symbolName(TableDetailTab tab);

// One table of a parsed schema: a header with its name, badges and counts, and the Columns,
// Indexes, Relationships and Data tabs. The Data tab shows invented sample rows, made a second
// after a load starts and only while the site runs; no database is read.
class TableDetailView : public QWidget {
    Q_OBJECT
public:
    TableDetailView(DatabaseTable table, ProjectSite& site, QWidget* parent = nullptr);

    TableDetailTab selectedTab() const { return m_selectedTab; }
    void selectTab(TableDetailTab tab);
    void loadSampleData();

    const std::vector<TableRow>& sampleData() const { return m_sampleData; }
    bool isLoadingData() const { return m_isLoadingData; }
    const std::optional<QString>& dataError() const { return m_dataError; }
    const std::optional<int>& rowCount() const { return m_rowCount; }
    QToolButton* tabButton(TableDetailTab tab) const;
    QWidget* currentContent() const;
    DataPreviewView* dataPreview() const { return m_preview; }
    QStringList headerBadges() const;
    QStringList countTexts() const;

    // The wait before sample rows appear (a second); tests shorten it.
    void setSampleDelay(int milliseconds) { m_sampleDelay = milliseconds; }

signals:
    void startSiteRequested();

private:
    QWidget* makeHeader();
    QWidget* makeTabBar();
    void refreshData();
    void refreshRowCount();

    DatabaseTable m_table;
    QPointer<ProjectSite> m_site;
    TableDetailTab m_selectedTab = TableDetailTab::Columns;
    std::vector<TableRow> m_sampleData;
    bool m_isLoadingData = false;
    std::optional<QString> m_dataError;
    std::optional<int> m_rowCount;
    int m_sampleDelay = 1000;

    QWidget* m_header = nullptr;
    QLabel* m_rowCountLabel = nullptr;
    QStackedWidget* m_content = nullptr;
    DataPreviewView* m_preview = nullptr;
};

} // namespace velmora::database::views
