/*
 * Runs a dialog that edits one join draft on three stacked pages: an association, a target table
 * with two columns, or a custom clause. The type picker selects the page, while the inputs of all
 * pages write to the same draft, so entries on a hidden page are kept. Each of these handlers ends
 * in refresh(), which sets the visible page, the optional parts and the add button from the draft.
 * That button leads to addJoin(), which passes the join to the callback and closes the dialog.
 */
#include "database/views/querybuilder/AddJoinSheet.h"
#include "ui/AccessibleRole.h"

#include "database/views/querybuilder/BuilderWidgets.h"
#include "sites/rails/ModelRegistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

namespace {

QVBoxLayout* page(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The foreign key line is added just for association types where foreignKeyColumn() returns a
// column; otherwise the text has two lines.
QString associationDetails(const Association& association) {
    QStringList lines{u"Type: "_s + associationKeyword(association.type),
                      u"Target: "_s + association.targetModelName()};
    if (const auto foreignKey = foreignKeyColumn(association.type))
        lines << u"Foreign Key: "_s + *foreignKey;
    return lines.join(u'\n');
}

} // namespace

AddJoinSheet::AddJoinSheet(const ActiveRecordModel& baseModel, const ModelRegistry& modelRegistry,
                           std::function<void(const Join&)> onAddJoin, QWidget* parent)
    : QDialog(parent)
    , m_onAddJoin(std::move(onAddJoin)) {
    setWindowTitle(u"Add Join"_s);
    setAccessibleName(u"Add Join"_s);
    setFixedSize(500, 400);
    auto* form = new QVBoxLayout(this);
    form->addWidget(new ui::SectionHeader(u"Join Type"_s));
    m_type = new SegmentedPicker(u"Type"_s, joinTypeChoices(), this);
    form->addWidget(m_type);
    m_pages = new QStackedWidget(this);
    // refresh() selects pages by fixed index, so this order must stay: 0 association, 1 table, 2
    // custom.
    m_pages->addWidget(buildAssociationPage(baseModel));
    m_pages->addWidget(buildTablePage(baseModel, modelRegistry));
    m_pages->addWidget(buildCustomPage());
    form->addWidget(m_pages);
    form->addStretch(1);
    form->addWidget(buildFooter());
    // The pages and the footer exist by now, which matters because refresh() uses m_customTable
    // and m_add without a null check. The index is cast to JoinType, so joinTypeChoices() must
    // follow the order of that enum.
    connect(m_type, &SegmentedPicker::currentChanged, this, [this](int index) {
        m_draft.selectedJoinType = JoinType(index);
        refresh();
    });
    refresh();
}

QWidget* AddJoinSheet::buildAssociationPage(const ActiveRecordModel& baseModel) {
    auto* widget = new QWidget(this);
    QVBoxLayout* layout = page(widget);
    layout->addWidget(new ui::SectionHeader(u"Association"_s));
    // The sheet keeps its own copy because the menu handler indexes it after the constructor has
    // returned, when the caller's model may be gone.
    m_associations = baseModel.associations;
    // Returning early leaves m_associationDetails null, which is why refresh() tests that pointer.
    if (m_associations.empty()) {
        QLabel* none =
            ui::makeLabel(u"No associations found for "_s + baseModel.name, TextStyle::Body, widget, true);
        none->setStyleSheet(u"font-style: italic;"_s);
        layout->addWidget(none);
        return widget;
    }
    auto* picker = new ui::ComboBox(widget);
    picker->setAccessibleName(u"Association"_s);
    picker->addItem(u"Select an association..."_s);
    for (const Association& association : m_associations) {
        picker->addItem(association.name + u"  \u2192 "_s + association.targetModelName());
        picker->setItemData(picker->count() - 1, association.targetModelName(), Qt::ToolTipRole);
    }
    layout->addWidget(picker);
    m_associationDetails = ui::makeLabel({}, TextStyle::Caption, widget);
    layout->addWidget(m_associationDetails);
    // Connected after the rows are added: the first one becomes current and emits
    // currentIndexChanged, and refresh() would then run before m_add exists. Row 0 clears the
    // choice, and row n is m_associations[n - 1].
    connect(picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft.selectedAssociation =
            index > 0 ? std::optional(m_associations[size_t(index - 1)]) : std::nullopt;
        refresh();
    });
    return widget;
}

QWidget* AddJoinSheet::buildTablePage(const ActiveRecordModel& baseModel,
                                      const ModelRegistry& modelRegistry) {
    auto* widget = new QWidget(this);
    QVBoxLayout* layout = page(widget);
    layout->addWidget(new ui::SectionHeader(u"Target Table"_s));
    // The menu handler relies on this list keeping the order of the rows: row n is m_targets[n -
    // 1]. A model User with table users is shown as "User (users)".
    m_targets = targetModels(baseModel, modelRegistry.models());
    auto* picker = new ui::ComboBox(widget);
    picker->setAccessibleName(u"Model"_s);
    picker->addItem(u"Select a model..."_s);
    for (const ActiveRecordModel& model : m_targets)
        picker->addItem(model.name + u" ("_s + model.tableName + u')');
    layout->addWidget(picker);
    m_customTable = textField(u"Or enter table name"_s, widget);
    layout->addWidget(m_customTable);
    layout->addWidget(new ui::SectionHeader(u"Join Condition"_s));
    auto* row = new QHBoxLayout;
    QLineEdit* left = textField(u"Left column"_s, widget);
    QLineEdit* right = textField(u"Right column"_s, widget);
    row->addWidget(left);
    row->addWidget(ui::makeLabel(u"="_s, TextStyle::Body, widget, true));
    row->addWidget(right);
    layout->addLayout(row);
    layout->addWidget(
        ui::makeLabel(u"Example: users.id = posts.user_id"_s, TextStyle::Caption, widget, true));
    connect(picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft.selectedTargetModel = index > 0 ? std::optional(m_targets[size_t(index - 1)]) : std::nullopt;
        refresh();
    });
    connect(m_customTable, &QLineEdit::textChanged, this, [this](const QString& v) {
        m_draft.customTable = v;
        refresh();
    });
    connect(left, &QLineEdit::textChanged, this, [this](const QString& v) {
        m_draft.leftColumn = v;
        refresh();
    });
    connect(right, &QLineEdit::textChanged, this, [this](const QString& v) {
        m_draft.rightColumn = v;
        refresh();
    });
    return widget;
}

QWidget* AddJoinSheet::buildCustomPage() {
    auto* widget = new QWidget(this);
    QVBoxLayout* layout = page(widget);
    layout->addWidget(new ui::SectionHeader(u"Custom SQL"_s));
    layout->addWidget(ui::makeLabel(u"Enter custom JOIN SQL:"_s, TextStyle::Caption, widget, true));
    auto* editor = new QPlainTextEdit(widget);
    editor->setAccessibleName(u"Custom JOIN SQL"_s);
    // Without this, Tab would insert a tab character instead of moving to the next control.
    editor->setTabChangesFocus(true);
    editor->setFixedHeight(80);
    setMonospaced(editor);
    layout->addWidget(editor);
    layout->addWidget(ui::makeLabel(u"Example: INNER JOIN posts ON posts.user_id = users.id"_s,
                                    TextStyle::Caption, widget, true));
    // This signal carries no text, so the handler captures the editor and reads the content from
    // it.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
        m_draft.customSQL = editor->toPlainText();
        refresh();
    });
    return widget;
}

QWidget* AddJoinSheet::buildFooter() {
    QWidget* footer = sheetFooter(this, u"Add Join"_s, &m_add);
    connect(m_add, &QPushButton::clicked, this, &AddJoinSheet::addJoin);
    return footer;
}

void AddJoinSheet::refresh() {
    switch (m_draft.selectedJoinType) {
    case JoinType::Association:
        m_pages->setCurrentIndex(0);
        break;
    case JoinType::Custom:
        m_pages->setCurrentIndex(2);
        break;
    // Every join type besides Association and Custom shares the table page.
    default:
        m_pages->setCurrentIndex(1);
        break;
    }
    if (m_associationDetails) {
        m_associationDetails->setVisible(m_draft.selectedAssociation.has_value());
        if (m_draft.selectedAssociation)
            m_associationDetails->setText(u"Association Details\n"_s +
                                          associationDetails(*m_draft.selectedAssociation));
    }
    // Choosing a model hides the typed table name but does not erase it: the text stays in the
    // field and the draft, and shows again when the prompt row is selected.
    m_customTable->setVisible(!m_draft.selectedTargetModel);
    m_add->setEnabled(m_draft.canAdd());
    // The default button is the one Enter presses, so it follows the same condition as the enabled
    // state.
    m_add->setDefault(m_draft.canAdd());
}

void AddJoinSheet::addJoin() {
    const std::optional<Join> join = m_draft.build();
    // Without a built join, or with a draft that cannot be added, the sheet stays open.
    // m_onAddJoin is called unchecked, so the caller must supply a callable; it runs before
    // accept() closes the sheet.
    if (!join || !m_draft.canAdd())
        return;
    m_onAddJoin(*join);
    accept();
}

} // namespace velmora::database::querybuilder
