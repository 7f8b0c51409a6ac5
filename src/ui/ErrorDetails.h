#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora::ui {

// An error where the person acted: its first line always in view, and the rest of a long message
// (a tool's output, a log's last lines) behind a "Show Details" disclosure, selectable for
// copying. The text is shown as plain text, never as markup.
class ErrorDetails : public QWidget {
    Q_OBJECT
public:
    explicit ErrorDetails(QWidget* parent = nullptr);
    ErrorDetails(const QString& message, QWidget* parent);

    void setMessage(const QString& message);
    QString summary() const;       // the first non-empty line
    QString details() const;       // the whole message, as the disclosure shows it
    bool hasDetails() const;       // more than the first line to show
    bool detailsShown() const;
    void setDetailsShown(bool shown);
    // Hides the first line where the owner shows it itself (an empty state's description).
    void setSummaryVisible(bool visible);

    static QString firstLine(const QString& message);

private:
    QLabel* m_summary;
    QPushButton* m_toggle;
    QPlainTextEdit* m_details;
};

} // namespace velmora::ui
