/*
 * Runs a dialog that edits one condition draft and passes the finished condition to a callback.
 * The constructor builds the inputs and connects them, and each handler writes its own part of
 * m_draft. refresh() goes the other way and sets from the draft whether a value is asked for,
 * which value input is shown and whether the add button works. That button leads to
 * addCondition(), which calls the callback and closes the dialog.
 */
#include "database/views/querybuilder/AddConditionSheet.h"
#include "ui/AccessibleRole.h"

#include "database/views/querybuilder/BuilderWidgets.h"
#include "sites/rails/ModelRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

namespace {

// Fills the menu before the caller connects to it. The first row added to an empty combo box
// becomes current and emits currentIndexChanged, which the handlers must not receive while the
// sheet is half built.
QComboBox* menuPicker(const QString& name, const QStringList& entries, QWidget* parent) {
    auto* combo = new ui::ComboBox(parent);
    combo->setAccessibleName(name);
    combo->addItems(entries);
    return combo;
}

void addSection(QVBoxLayout* form, const QString& title, QWidget* content) {
    form->addWidget(new ui::SectionHeader(title));
    form->addWidget(content);
}

} // namespace

// The model and the registry are read here and not stored, so later changes to them do not reach
// the field menu. onAddCondition must hold a callable, because addCondition() calls it without a
// check.
AddConditionSheet::AddConditionSheet(const ActiveRecordModel& baseModel, const ModelRegistry& modelRegistry,
                                     std::function<void(const Condition&)> onAddCondition, QWidget* parent)
    : QDialog(parent)
    , m_onAddCondition(std::move(onAddCondition)) {
    setWindowTitle(u"Add Condition"_s);
    setAccessibleName(u"Add Condition"_s);
    setFixedSize(500, 500);
    auto* form = new QVBoxLayout(this);

    m_field = menuPicker(
        u"Field"_s, QStringList{u"Select a field..."_s} + availableFields(baseModel, modelRegistry.models()),
        this);
    addSection(form, u"Field"_s, m_field);
    QStringList operators;
    for (ConditionOperator::Kind kind : offeredOperators())
        operators << ConditionOperator(kind).displayName();
    m_operator = menuPicker(u"Operator"_s, operators, this);
    addSection(form, u"Operator"_s, m_operator);
    m_valueSection = buildValueSection();
    form->addWidget(m_valueSection);
    QStringList logical{u"None (first condition)"_s};
    for (LogicalOperator op : allCases<LogicalOperator>())
        logical << text(op);
    m_logical = menuPicker(u"Logical Operator"_s, logical, this);
    addSection(form, u"Logical Operator"_s, m_logical);
    form->addStretch(1);
    form->addWidget(buildFooter());

    connect(m_field, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft.selectedField = index > 0 ? m_field->itemText(index) : QString();
        refresh();
    });
    connect(m_operator, &QComboBox::currentIndexChanged, this, [this](int index) {
        // This menu has no prompt row, so row n is entry n of offeredOperators(), the same list
        // that filled it.
        m_draft.selectedOperator = offeredOperators().at(size_t(index));
        refresh();
    });
    connect(m_logical, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Row 0 stands for no logical operator, which shifts the cases by one: row 1 is case 0.
        m_draft.logicalOperator =
            index > 0 ? std::optional(allCases<LogicalOperator>()[size_t(index - 1)]) : std::nullopt;
    });
    refresh();
}

// One widget holds the header, type picker and inputs, so refresh() can hide them together.
// m_valueSection and m_add are still null while this runs, so no input may change here once its
// handler is connected.
QWidget* AddConditionSheet::buildValueSection() {
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::SectionHeader(u"Value"_s));
    m_valueType = new SegmentedPicker(u"Value Type"_s, valueTypeChoices(), section);
    layout->addWidget(m_valueType);
    m_valueInputs = new QStackedWidget(section);
    layout->addWidget(m_valueInputs);
    addValueInputs(section);
    connect(m_valueType, &SegmentedPicker::currentChanged, this, [this](int index) {
        m_draft.selectedValueType = ValueType(index);
        refresh();
    });
    return section;
}

// One input per value type, in the order of the type picker; each keeps its own value.
void AddConditionSheet::addValueInputs(QWidget* section) {
    QLineEdit* text = textField(u"Enter text value"_s, section);
    connect(text, &QLineEdit::textChanged, this, [this](const QString& v) {
        m_draft.stringValue = v;
        refresh();
    });
    QLineEdit* number = textField(u"Enter number"_s, section);
    connect(number, &QLineEdit::textEdited, this, [this](const QString& v) {
        bool ok = false;
        // Parsing follows the default locale: in US English "1,234" gives 1234. Text that does not
        // parse, such as "12x", leaves the last parsed number in the draft.
        const qint64 parsed = QLocale().toLongLong(v, &ok);
        if (ok)
            m_draft.intValue = parsed;
    });
    QLineEdit* decimal = textField(u"Enter decimal"_s, section);
    connect(decimal, &QLineEdit::textEdited, this, [this](const QString& v) {
        bool ok = false;
        const double parsed = QLocale().toDouble(v, &ok);
        if (ok)
            m_draft.floatValue = parsed;
    });
    auto* toggle = new QCheckBox(u"Value"_s, section);
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { m_draft.boolValue = on; });
    auto* date = new QDateTimeEdit(m_draft.dateValue, section);
    date->setAccessibleName(u"Date"_s);
    date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + u" HH:mm"_s);
    connect(date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& v) { m_draft.dateValue = v; });
    auto* arrayPane = new QWidget(section);
    auto* arrayLayout = new QVBoxLayout(arrayPane);
    arrayLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* array = textField(u"Enter comma-separated values"_s, arrayPane);
    connect(array, &QLineEdit::textChanged, this, [this](const QString& v) {
        m_draft.arrayValues = v;
        refresh();
    });
    arrayLayout->addWidget(array);
    arrayLayout->addWidget(
        ui::makeLabel(u"Example: value1, value2, value3"_s, TextStyle::Caption, arrayPane, true));
    // The page index must equal the ValueType value, since refresh() casts the type to an index
    // and the type picker casts its index to the type. The pointer casts give the braced list the
    // single element type it needs.
    for (QWidget* input :
         {static_cast<QWidget*>(text), static_cast<QWidget*>(number), static_cast<QWidget*>(decimal),
          static_cast<QWidget*>(toggle), static_cast<QWidget*>(date), arrayPane})
        m_valueInputs->addWidget(input);
}

QWidget* AddConditionSheet::buildFooter() {
    QWidget* footer = sheetFooter(this, u"Add Condition"_s, &m_add);
    connect(m_add, &QPushButton::clicked, this, &AddConditionSheet::addCondition);
    return footer;
}

void AddConditionSheet::refresh() {
    m_valueSection->setVisible(m_draft.takesValue());
    m_valueInputs->setCurrentIndex(int(m_draft.selectedValueType));
    m_add->setEnabled(m_draft.canAdd());
    m_add->setDefault(m_draft.canAdd());
}

void AddConditionSheet::addCondition() {
    // A draft that cannot be added leaves the sheet open. Otherwise the callback runs before
    // accept(), so the condition is delivered before the dialog reports success.
    if (!m_draft.canAdd())
        return;
    m_onAddCondition(m_draft.build());
    accept();
}

} // namespace velmora::database::querybuilder
