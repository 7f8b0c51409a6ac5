#pragma once

#include "database/DataRecords.h"
#include "database/views/records/ExportFormats.h"
#include "platform/TaskOwner.h"

#include <QDialog>
#include <QSet>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace velmora::database::records {

// The export sheet of the loaded rows: a format, the columns, the CSV header choice, an estimate
// and a preview; "Export" asks for a file, then builds and writes it off the main thread, showing
// its progress, and can be stopped. The file is written whole or not at all.
class ExportOptionsView : public QDialog {
    Q_OBJECT
public:
    explicit ExportOptionsView(TableData tableData, QWidget* parent = nullptr);
    ~ExportOptionsView() override;

    ExportFormat selectedFormat() const { return m_format; }
    void setSelectedFormat(ExportFormat format);
    const QSet<QString>& selectedColumns() const { return m_selected; }
    ExportRequest request() const;
    QString previewText() const;
    QString estimateText() const;
    bool isExporting() const { return m_exporting; }
    QPushButton* button(const QString& accessibleName) const;
    QCheckBox* columnBox(const QString& column) const;
    QCheckBox* headersBox() const { return m_headers; }

    void exportData();
    void cancelExport();

signals:
    void exportFinished(const QString& error); // empty on success or when stopped

private:
    QWidget* buildFormats();
    QWidget* buildOptions();
    QWidget* buildColumns();
    void writeTo(const QString& path);
    void finish(const QString& error);
    void refresh();

    TableData m_data;
    ExportFormat m_format = ExportFormat::Csv;
    QSet<QString> m_selected;
    bool m_exporting = false;
    std::shared_ptr<std::atomic_bool> m_stop;

    QList<QPushButton*> m_formatCards;
    QList<QLabel*> m_formatIcons;
    QCheckBox* m_headers = nullptr;
    QList<QCheckBox*> m_columnBoxes;
    QLabel* m_estimate = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_export = nullptr;
    TaskOwner m_tasks{QStringLiteral("records.export")};
};

} // namespace velmora::database::records
