#pragma once

#include "ui/Theme.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora::ui {
class StatusDot;
}

namespace velmora::sites::sheets {

class ErrorRow;

// A symbol in a colour followed by a text, as the edit sheet's notices and detail rows are drawn.
class NoticeRow : public QWidget {
    Q_OBJECT
public:
    explicit NoticeRow(QWidget* parent = nullptr, bool secondary = true);
    void set(const QString& symbol, ui::NamedColor color, const QString& text);
    QString text() const;
    QString symbol() const { return m_symbol; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QString m_symbol;
};

// The second line of a runtime picker entry ("Ruby 3.3.0").
inline constexpr int kSubtitleRole = Qt::UserRole + 1;

// The controls of the edit-site form that the sheet reads and refreshes.
struct EditSiteForm {
    QLineEdit* name = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* choose = nullptr;
    NoticeRow* procfile = nullptr;
    NoticeRow* rubyEmpty = nullptr;
    QComboBox* ruby = nullptr;
    NoticeRow* rubyDetails = nullptr;
    NoticeRow* nodeEmpty = nullptr;
    QComboBox* node = nullptr;
    NoticeRow* nodeDetails = nullptr;
    QWidget* summary = nullptr;
    QLabel* summaryText = nullptr;
    QComboBox* type = nullptr;
    NoticeRow* currentType = nullptr;
    QGridLayout* tabs = nullptr;
    QComboBox* organization = nullptr;
    QWidget* grouping = nullptr;
    ui::StatusDot* groupingDot = nullptr;
    QLabel* groupingText = nullptr;
    QLineEdit* domain = nullptr;
    QCheckBox* autoStart = nullptr;
    QCheckBox* ssl = nullptr;
    QWidget* runningDivider = nullptr;
    QWidget* running = nullptr;
    QWidget* errorDivider = nullptr;
    QWidget* errorHolder = nullptr;
    ErrorRow* error = nullptr;
};

// Lays the five sections, the running notice and the error row into the sheet's body.
void buildEditSiteForm(QVBoxLayout* body, EditSiteForm& form);

// The chips of the tabs a project type offers: replaces what the grid held.
void fillTabChips(QGridLayout* grid, const QList<QString>& symbols, const QStringList& titles);

} // namespace velmora::sites::sheets
