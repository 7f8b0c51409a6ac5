#pragma once

#include <QString>

class QColor;
class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora::sites::sheets {

// The frame the edit and script sheets share: a header bar with the title and "Cancel" (Escape),
// a divider, a scrolling body, a divider and a footer bar with one prominent button (Return).
struct EditSheetFrame {
    QVBoxLayout* body = nullptr; // the scrolling body's column
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;
    QScrollArea* scroll = nullptr;
};

// Lays the frame into `dialog` (fixed to width x height); "Cancel" rejects the dialog.
EditSheetFrame buildEditSheetFrame(QDialog& dialog, const QString& title, const QString& confirmText,
                                   int width, int height);

// A leading-aligned section column with a headline title, spaced as the sheets' sections are.
QVBoxLayout* addSection(QVBoxLayout* body, const QString& title, int spacing = 12);
// A divider with the sheet's side margins; hide the returned holder to hide it.
QWidget* addDivider(QVBoxLayout* body);
// `content` full width with the sheet's side margins; returns its holder.
QWidget* addRow(QVBoxLayout* body, QWidget* content);

// A colour with its opacity as stylesheet text.
QString cssColor(const QColor& color);

} // namespace velmora::sites::sheets
