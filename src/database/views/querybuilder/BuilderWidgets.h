#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"
#include "ui/Widgets.h"

#include <QWidget>

#include <vector>

class QButtonGroup;
class QDialog;
class QLineEdit;
class QHBoxLayout;
class QToolButton;

// Small parts the query builder's views share.
namespace velmora::database::querybuilder {

// A label in a colour, optionally bold or medium, in one of the text styles.
QLabel* colouredLabel(const QString& text, ui::TextStyle style, const QColor& color, int weight = 400,
                      QWidget* parent = nullptr);
// A system symbol drawn as an icon label of the given size.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);
// The rounded pane of a section that has nothing yet: a symbol, a title and an optional caption.
ui::Card* emptyCard(const QString& symbol, const QString& title, const QString& caption,
                    QWidget* parent = nullptr);
// A section header: a symbol and a semibold title, a flexible space, and a small bordered button
// with a plus symbol. The button is returned through `button`.
QHBoxLayout* sectionHeader(const QString& symbol, const QString& title, const QString& buttonText,
                           QPushButton** button);
// The red trash button that removes one row.
QToolButton* removeButton(const QString& accessibleName, QWidget* parent = nullptr);
// A label in the monospaced design.
void setMonospaced(QWidget* widget);
// A caption in the secondary colour that wraps and shows at most two lines.
QLabel* twoLineCaption(const QString& text, const QString& accessibleName);
// A text field whose placeholder is also its accessible name.
QLineEdit* textField(const QString& placeholder, QWidget* parent);
// The last row of an add sheet: "Cancel" (rejects), a flexible space and the prominent confirm
// button, returned through `confirm` for the sheet to connect and enable.
QWidget* sheetFooter(QDialog* sheet, const QString& confirmText, QPushButton** confirm);

// A row of exclusive segments, one per choice, each a checkable button named by its label.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QString& accessibleName, const std::vector<Choice>& choices,
                    QWidget* parent = nullptr);
    int current() const;
    void setCurrent(int index);
    QAbstractButton* segment(int index) const;

signals:
    void currentChanged(int index);

private:
    QButtonGroup* m_group;
};

} // namespace velmora::database::querybuilder
