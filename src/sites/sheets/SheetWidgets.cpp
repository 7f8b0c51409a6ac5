/*
 * Builds the widgets that site sheets share: the common frame, an error line, symbol labels, named
 * fields and the hint for a missing Ruby. A sheet passes itself to buildSheetFrame once, then
 * fills the returned content column and puts its own buttons into the returned footer. The widgets
 * are parented to the sheet or to the parent passed in, so Qt's object tree frees them.
 */
#include "sites/sheets/SheetWidgets.h"

#include "ui/Theme.h"
#include "platform/views/SymbolIcons.h"

#include "ui/Widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace velmora::sites::sheets {

ErrorRow::ErrorRow(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("errorRow"));
    const QColor red = ui::namedColor(ui::NamedColor::Red);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle"), red).pixmap(14, 14));
    icon->setAccessibleName(tr("Error"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // Qt remembers an explicit hide, so showing the parent sheet does not bring up the empty row;
    // that takes a setMessage with text.
    setVisible(false);
}

void ErrorRow::setMessage(const QString& message) {
    m_text->setText(message);
    m_text->setAccessibleName(message);
    setVisible(!message.isEmpty());
}

QString ErrorRow::message() const {
    return m_text->text();
}

namespace {

// The bar belongs to the sheet and the layout to the bar, so neither needs deleting. The bar goes
// to the end of `root`, so the moment of the call decides its place.
QHBoxLayout* addBar(QDialog& sheet, QVBoxLayout* root) {
    auto* bar = new QFrame(&sheet);
    bar->setObjectName(QStringLiteral("HeaderBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    root->addWidget(bar);
    return layout;
}

} // namespace

SheetFrame buildSheetFrame(QDialog& sheet, const QString& title, QSize size, QMargins contentMargins) {
    // The sheet is deleted once it closes, so it must be created with new, and the returned
    // layouts must not be used afterwards.
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setWindowTitle(title);
    sheet.setFixedSize(size);
    auto* root = new QVBoxLayout(&sheet);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QHBoxLayout* header = addBar(sheet, root);
    QLabel* heading = ui::makeLabel(title, ui::TextStyle::Title2, &sheet);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    header->addWidget(heading);
    header->addStretch(1);
    QPushButton* cancel = ui::makeButton(QDialog::tr("Cancel"), ui::ButtonKind::Bordered, &sheet);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    header->addWidget(cancel);
    root->addWidget(ui::makeDivider(&sheet));

    auto* scroll = new QScrollArea(&sheet);
    // The content follows the viewport's width, so long text can wrap; with the horizontal bar
    // off, anything wider is cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(contentMargins);
    column->setSpacing(20);
    // The column layout has to be set on `content` before this call, as QScrollArea requires; the
    // scroll area then owns `content`.
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    root->addWidget(ui::makeDivider(&sheet));
    // The footer bar is appended here, after the second divider, which puts it at the bottom.
    return {column, addBar(sheet, root)};
}

QLabel* symbolLabel(const QString& symbol, ui::NamedColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(size, size));
    label->setAccessibleName(symbol);
    return label;
}

QLineEdit* namedField(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

QWidget* rubyNeededHint(const std::function<void()>& install, const std::function<void()>& installed,
                        QWidget* parent) {
    auto* hint = new QWidget(parent);
    hint->setObjectName(QStringLiteral("rubyNeeded"));
    auto* line = new QHBoxLayout(hint);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), ui::NamedColor::Orange, 12, hint));
    QLabel* text = ui::makeLabel(QObject::tr("A Ruby version is needed to create a site, and none is installed yet."),
                                 ui::TextStyle::Caption, hint, true);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    if (install) {
        QPushButton* button = ui::makeButton(QObject::tr("Install Ruby"), ui::ButtonKind::Bordered, hint);
        // The callbacks are copied into the lambda because the references may be gone by the time
        // of the click. The button is disabled before install() runs, so a second click cannot
        // start another installation.
        QObject::connect(button, &QPushButton::clicked, hint, [button, install, installed] {
            button->setEnabled(false);
            button->setText(QObject::tr("Installing Ruby..."));
            button->setAccessibleName(button->text());
            install();
            if (installed)
                installed();
        });
        line->addWidget(button);
    }
    return hint;
}

} // namespace velmora::sites::sheets
