#pragma once

#include "ui/Theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMargins>
#include <QSize>
#include <QWidget>

#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora::sites::sheets {

// A sheet's error line: a warning triangle and the text in red. Hidden while the text is empty.
class ErrorRow : public QWidget {
    Q_OBJECT
public:
    explicit ErrorRow(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_text;
};

// The frame the sheets share: a header bar with the title and a "Cancel" button (Escape) that
// rejects the sheet, a scrolled column for the content and a footer bar, divided by rules. The
// sheet gets its fixed size and closes window-modally and for good.
struct SheetFrame {
    QVBoxLayout* content; // inside the scroll area
    QHBoxLayout* footer;
};
SheetFrame buildSheetFrame(QDialog& sheet, const QString& title, QSize size, QMargins contentMargins);

// Fills a picker whose first entry stands for none and selects `selected` (or that entry). The
// entries are only rebuilt when they changed, so an open list is not disturbed by other updates.
template <typename T, typename Title>
void fillPicker(QComboBox* picker, const QString& none, const QList<T*>& records, T* selected, Title title) {
    const QSignalBlocker blocker(picker);
    QStringList entries{none};
    for (T* record : records)
        entries.append(title(*record));
    bool same = picker->count() == entries.size();
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == entries.at(i);
    if (!same) {
        picker->clear();
        picker->addItems(entries);
    }
    const qsizetype index = selected ? records.indexOf(selected) : -1;
    picker->setCurrentIndex(index < 0 ? 0 : int(index) + 1);
}

// A symbol drawn in one of the named colours, `size` points square.
QLabel* symbolLabel(const QString& symbol, ui::NamedColor color, int size, QWidget* parent);

// A one-line field whose placeholder is also its accessible name.
QLineEdit* namedField(const QString& placeholder, QWidget* parent);

// Where a Ruby environment is picked and there is none: says that a Ruby version is needed and,
// when `install` is given, offers to install one; `installed` runs after the installation started
// (the new environment can be picked while it installs).
QWidget* rubyNeededHint(const std::function<void()>& install, const std::function<void()>& installed, QWidget* parent);

} // namespace velmora::sites::sheets
