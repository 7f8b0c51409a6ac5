/*
 * Builds the small widgets from which the builder's sections, rows and sheets are put together.
 * The functions read theme colours at the moment of the call and fix them in a pixmap or style
 * sheet, so those parts keep their colours until they are built again. Where no parent is passed,
 * the caller's layout provides one. SegmentedPicker is the one class here: it wraps a button group
 * whose ids are the positions of the choices.
 */
#include "database/views/querybuilder/BuilderWidgets.h"

#include "platform/views/SymbolIcons.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;

QLabel* colouredLabel(const QString& text, ui::TextStyle style, const QColor& color, int weight,
                      QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent);
    // This replaces the label's whole style sheet, so setMonospaced, which appends, has to come
    // after it. name() gives the colour as #rrggbb, without its alpha.
    label->setStyleSheet(u"color: %1; font-weight: %2;"_s.arg(color.name()).arg(weight));
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    // The label is 4 pixels larger than the picture each way: a size of 16 gives a 20 by 20 box
    // with the symbol centred.
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

ui::Card* emptyCard(const QString& symbol, const QString& title, const QString& caption, QWidget* parent) {
    auto* card = new ui::Card(parent);
    QVBoxLayout* layout = card->contentLayout();
    layout->setContentsMargins(12, 20, 12, 20);
    layout->setSpacing(8);
    const QColor secondary = ui::currentColors().secondaryText;
    layout->addWidget(symbolLabel(symbol, secondary, 22, card), 0, Qt::AlignHCenter);
    QLabel* titleLabel = ui::makeLabel(title, ui::TextStyle::Subheadline, card, true);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    if (!caption.isEmpty()) {
        QLabel* captionLabel = ui::makeLabel(caption, ui::TextStyle::Caption, card, true);
        captionLabel->setAlignment(Qt::AlignCenter);
        captionLabel->setWordWrap(true);
        layout->addWidget(captionLabel);
    }
    return card;
}

// The labels and the button have no parent until the caller adds the row to a layout installed on
// a widget, as BuilderSection does. `button` is written without a check and must not be null.
QHBoxLayout* sectionHeader(const QString& symbol, const QString& title, const QString& buttonText,
                           QPushButton** button) {
    auto* row = new QHBoxLayout;
    row->addWidget(symbolLabel(symbol, ui::currentColors().text, 16));
    row->addWidget(ui::makeLabel(title, ui::TextStyle::Headline));
    row->addStretch(1);
    *button = ui::makeButton(buttonText, ui::ButtonKind::Bordered);
    (*button)->setIcon(SymbolIcons::icon(u"plus"_s, ui::currentColors().text));
    ui::setSmallControl(*button);
    row->addWidget(*button);
    return row;
}

QToolButton* removeButton(const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(u"trash"_s, ui::namedColor(ui::NamedColor::Red)));
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

void setMonospaced(QWidget* widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    widget->setFont(font);
    // The family is repeated here because a font in a style sheet takes precedence over setFont.
    // Appending keeps earlier declarations, such as a colour, but they must end in a semicolon for
    // the combined text to parse.
    widget->setStyleSheet(widget->styleSheet() + u"font-family: \"%1\";"_s.arg(font.family()));
}

QLabel* twoLineCaption(const QString& text, const QString& accessibleName) {
    QLabel* label = ui::makeLabel(text, ui::TextStyle::Caption, nullptr, true);
    label->setWordWrap(true);
    // The cap comes from the label's font at this moment: a line spacing of 15 gives 2 * 15 + 2 =
    // 32 pixels. Text beyond that is cut off.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    label->setAccessibleName(accessibleName);
    return label;
}

QLineEdit* textField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    return field;
}

QWidget* sheetFooter(QDialog* sheet, const QString& confirmText, QPushButton** confirm) {
    auto* footer = new QWidget(sheet);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* cancel = ui::makeButton(u"Cancel"_s, ui::ButtonKind::Bordered, footer);
    *confirm = ui::makeButton(confirmText, ui::ButtonKind::Prominent, footer);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(*confirm);
    // Only Cancel is connected here. The confirm button does nothing until the sheet connects it.
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return footer;
}

SegmentedPicker::SegmentedPicker(const QString& accessibleName, const std::vector<Choice>& choices,
                                 QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this)) {
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(choices[i].label);
        button->setIcon(SymbolIcons::icon(choices[i].symbol, ui::currentColors().text));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAccessibleName(choices[i].label);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The explicit id equals the index in `choices`, which lets current(), setCurrent(),
        // segment() and the signal all speak of positions. Without it the group would hand out
        // negative ids of its own.
        m_group->addButton(button, int(i));
        row->addWidget(button);
    }
    // There must be at least one choice, since the group has no button 0 otherwise and the
    // returned pointer is used unchecked.
    m_group->button(0)->setChecked(true);
    // idClicked follows presses, not setChecked, so setCurrent emits nothing. A press on the
    // segment that is already checked is passed on as well, so a listener can receive the same
    // index twice.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::currentChanged);
}

int SegmentedPicker::current() const {
    return m_group->checkedId();
}

// An index without a segment leaves the selection as it was.
void SegmentedPicker::setCurrent(int index) {
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return m_group->button(index);
}

} // namespace velmora::database::querybuilder
