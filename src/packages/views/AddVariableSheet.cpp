/*
 * Builds a modal form for one environment variable and checks the name before handing both texts
 * on. The constructor lays out header, form and footer, with buildForm creating the fields and the
 * hidden error row. Each edit is written straight into the caller's two strings, and submit reads
 * from those strings, not from the fields. A bad name shows the error row and keeps the sheet
 * open; a good one goes to the callback.
 */
#include "packages/views/AddVariableSheet.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::packages::views {

namespace {

// Strips spaces and tabs only. Other blanks, such as a no-break space, stay in the text and then
// fail the name pattern. Text made only of blanks ends with begin equal to end and gives an empty
// string.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Makes an icon with a wrapping text beside it. The icon label is created before the text label,
// and buildForm relies on that order to find the text label of the error row.
QWidget* infoLine(const QString& symbol, ui::NamedColor color, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = ui::makeLabel(text, ui::TextStyle::Subheadline, row, true);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QString addVariableNameError(const QString& name) {
    // Static, so the expression is built once and reused by later checks. "DB_2" passes, while
    // "db_2" and "2_DB" fail on their first character.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    const QString trimmed = trimSpacesAndTabs(name);
    if (trimmed.isEmpty())
        return QStringLiteral("Variable name is required");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("Variable name should be uppercase letters, numbers, and underscores only (e.g., "
                              "DATABASE_URL)");
    return {};
}

// Keeps references to both strings, so they must outlive the sheet: the fields write to them on
// every edit.
AddVariableSheet::AddVariableSheet(QString& name, QString& value,
                                   std::function<void(const QString&, const QString&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_nameText(name)
    , m_valueText(value)
    , m_onSave(std::move(onSave)) {
    setWindowTitle(QStringLiteral("Add Environment Variable"));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    setFixedSize(450, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(ui::makeLabel(QStringLiteral("Add Environment Variable"), ui::TextStyle::Title2, header));
    headerRow->addStretch();
    m_cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, header);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
    headerRow->addWidget(m_cancel);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Creates m_name before the focus call below. The form's handlers use m_add, which does not
    // exist yet; that works because they run only on later input, and the starting texts are set
    // before the signals are connected.
    scroll->setWidget(buildForm());
    layout->addWidget(scroll, 1);
    layout->addWidget(ui::makeDivider(this));
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("HeaderBar"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->addStretch();
    m_add = ui::makeButton(QStringLiteral("Add Variable"), ui::ButtonKind::Prominent, footer);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &AddVariableSheet::submit);
    footerRow->addWidget(m_add);
    layout->addWidget(footer);
    // The starting text sends no textChanged, so the button's first state is worked out here by
    // the same rule the edit handler uses.
    m_add->setEnabled(!trimSpacesAndTabs(m_nameText).isEmpty());
    m_name->setFocus();
}

QWidget* AddVariableSheet::buildForm() {
    // Made without a parent; the scroll area takes ownership in setWidget.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(ui::makeLabel(QStringLiteral("Variable Details"), ui::TextStyle::Headline, form));
    column->addWidget(ui::makeLabel(QStringLiteral("Name"), ui::TextStyle::Subheadline, form, true));
    m_name = new QLineEdit(m_nameText, form);
    m_name->setPlaceholderText(QStringLiteral("Variable name (e.g., DATABASE_URL)"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setFont(QFont(QStringLiteral("monospace")));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_nameText = text;
        // Only a blank name disables the button. A name of the wrong form leaves it enabled, so
        // that submit can show why it is refused.
        m_add->setEnabled(!trimSpacesAndTabs(text).isEmpty());
    });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_add->isEnabled())
            submit();
    });
    column->addWidget(m_name);
    column->addWidget(ui::makeLabel(QStringLiteral("Value"), ui::TextStyle::Subheadline, form, true));
    m_value = new QPlainTextEdit(m_valueText, form);
    m_value->setPlaceholderText(QStringLiteral("Variable value"));
    m_value->setAccessibleName(QStringLiteral("Value"));
    // Tab moves on to the next control instead of putting a tab character into the value.
    m_value->setTabChangesFocus(true);
    m_value->setFont(QFont(QStringLiteral("monospace")));
    // Room for four lines plus 12 pixels: a line spacing of 17 gives a height of 80. Longer values
    // scroll inside the field.
    m_value->setFixedHeight(QFontMetrics(m_value->font()).lineSpacing() * 4 + 12);
    connect(m_value, &QPlainTextEdit::textChanged, this, [this] { m_valueText = m_value->toPlainText(); });
    column->addWidget(m_value);
    column->addWidget(ui::makeDivider(form));
    column->addWidget(ui::makeLabel(QStringLiteral("Information"), ui::TextStyle::Headline, form));
    column->addWidget(infoLine(QStringLiteral("info.circle"), ui::NamedColor::Blue,
                               QStringLiteral("Environment variables will be available to your Rails application when "
                                              "it starts."),
                               form));
    column->addWidget(infoLine(QStringLiteral("doc.text"), ui::NamedColor::Green,
                               QStringLiteral("Variables are saved to the .env file in your project directory."), form));
    column->addWidget(infoLine(QStringLiteral("exclamationmark.triangle"), ui::NamedColor::Orange,
                               QStringLiteral("Restart your site after adding variables for changes to take effect."),
                               form));
    m_errorRow = infoLine(QStringLiteral("exclamationmark.triangle"), ui::NamedColor::Red, QString(), form);
    // The row holds two labels, the icon and then the text, so the last one is the text label.
    m_error = m_errorRow->findChildren<QLabel*>().last();
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Red).name()));
    m_errorRow->hide();
    column->addWidget(m_errorRow);
    column->addStretch();
    return form;
}

// Asks isHidden, which reflects the row's own hide and show calls. isVisible would also be false
// while the sheet itself is not on screen, and the message would be lost.
QString AddVariableSheet::errorMessage() const {
    return m_errorRow->isHidden() ? QString() : m_error->text();
}

void AddVariableSheet::submit() {
    // Clears the result of an earlier attempt first, so a name that now passes leaves no old
    // message behind.
    m_errorRow->hide();
    const QString error = addVariableNameError(m_nameText);
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_errorRow->show();
        return;
    }
    // Reached only with a valid name. The value is passed on unchecked, so it may be empty or span
    // several lines. The caller's strings are not cleared here.
    m_onSave(trimSpacesAndTabs(m_nameText), m_valueText);
}

} // namespace velmora::packages::views
