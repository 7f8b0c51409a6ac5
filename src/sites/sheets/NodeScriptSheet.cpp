/*
 * Builds the dialog for picking a package.json script and keeps its widgets in step with a
 * NodeScriptModel. Data goes round in one direction: a row click, an edit or a tick changes the
 * model, its changed() signal runs refresh(), and refresh() writes the model's state back into the
 * widgets. The constructor has to create the widgets before the first refresh(), which uses them
 * without null checks. Showing the sheet picks a default script, and the confirm button hands the
 * finished process to the callback.
 */
#include "sites/sheets/NodeScriptSheet.h"

#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"
#include "sites/sheets/EditSheetFrame.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

namespace velmora::sites::sheets {

namespace {

QVBoxLayout* column(QVBoxLayout* parent, int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

} // namespace

NodeScriptSheet::NodeScriptSheet(const ProjectSite& site, const QMap<QString, QString>& availableScripts,
                                 ScriptSelected onScriptSelected, QWidget* parent)
    : QDialog(parent)
    , m_model(new NodeScriptModel(site, availableScripts, this))
    , m_onScriptSelected(std::move(onScriptSelected)) {
    const EditSheetFrame frame =
        buildEditSheetFrame(*this, tr("Select Node.js Script"), tr("Create Process"), 500, 400);
    m_create = frame.confirm;
    m_scroll = frame.scroll;
    QVBoxLayout* body = frame.body;

    auto* project = new QWidget;
    auto* projectColumn = new QVBoxLayout(project);
    projectColumn->setContentsMargins(0, 0, 0, 0);
    projectColumn->setSpacing(8);
    projectColumn->addWidget(
        ui::makeLabel(tr("Project: ") + m_model->siteName(), ui::TextStyle::Headline, project));
    projectColumn->addWidget(ui::makeLabel(tr("Found ") + QString::number(availableScripts.size()) +
                                               tr(" script(s) in package.json"),
                                           ui::TextStyle::Subheadline, project, true));
    addRow(body, project);
    addDivider(body);

    QVBoxLayout* scripts = addSection(body, tr("Available Scripts"));
    QVBoxLayout* rows = column(scripts, 8);
    for (const QString& name : m_model->sortedScriptNames()) {
        QPushButton* row = makeScriptRow(name, body->parentWidget());
        rows->addWidget(row);
        m_rows.insert(name, row);
    }
    addDivider(body);
    addCommandBlock(body);
    addDivider(body);
    addProcessTypeBlock(body);
    m_errorDivider = addDivider(body);
    m_error = new ErrorRow;
    m_errorHolder = addRow(body, m_error);
    body->addStretch(1);

    connect(m_create, &QPushButton::clicked, this, &NodeScriptSheet::createProcess);
    connect(m_model, &NodeScriptModel::changed, this, &NodeScriptSheet::refresh);
    // changed() has not fired yet, so the first drawing is asked for here: no script is chosen,
    // the error row is hidden and the confirm button is disabled.
    refresh();
}

QPushButton* NodeScriptSheet::makeScriptRow(const QString& name, QWidget* parent) {
    const bool isWeb = NodeScriptModel::webScriptNames().contains(name);
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("ScriptRow"));
    row->setAccessibleName(name);
    // Push buttons in a dialog are auto-default, so without this Return could press a script row.
    row->setAutoDefault(false);
    row->setFlat(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* mark = new QLabel(row);
    mark->setObjectName(QStringLiteral("mark"));
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QHBoxLayout;
    QLabel* nameLabel = ui::makeLabel(name, ui::TextStyle::Subheadline, row);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 500;"));
    title->addWidget(nameLabel);
    if (isWeb) {
        const QColor green = ui::namedColor(ui::NamedColor::Green);
        QLabel* badge = ui::makeLabel(tr("WEB"), ui::TextStyle::Caption2, row);
        badge->setStyleSheet(QStringLiteral("font-weight: bold; color: %1; background: %2; padding: 2px 6px; "
                                            "border-radius: 4px;")
                                 .arg(green.name(), cssColor(ui::withOpacity(green, 0.2))));
        title->addWidget(badge);
    }
    title->addStretch(1);
    texts->addLayout(title);
    QLabel* command =
        ui::makeLabel(m_model->availableScripts().value(name), ui::TextStyle::Caption, row, true);
    // Script text may hold characters such as < and >, which a label could otherwise take for rich
    // text.
    command->setTextFormat(Qt::PlainText);
    command->setMaximumWidth(380);
    texts->addWidget(command);
    layout->addLayout(texts, 1);
    // A push button takes its size from its own text and icon, not from a layout set on it, so
    // without this the row could be too low for its labels.
    row->setMinimumHeight(layout->sizeHint().height());
    // Clicking the row that is already chosen also goes through selectScript(), which puts the
    // generated command and the name's web setting back over the user's changes.
    connect(row, &QPushButton::clicked, this, [this, name, isWeb] { m_model->selectScript(name, isWeb); });
    return row;
}

void NodeScriptSheet::addCommandBlock(QVBoxLayout* body) {
    QVBoxLayout* block = column(addSection(body, tr("Command")), 8);
    block->addWidget(ui::makeLabel(tr("Customize the command to run:"), ui::TextStyle::Subheadline,
                                   body->parentWidget(), true));
    m_command = new QLineEdit(body->parentWidget());
    m_command->setPlaceholderText(tr("Command"));
    m_command->setAccessibleName(tr("Command"));
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // textEdited fires for the user's typing but not for the setText() in refresh(), so writing
    // the model's command into the field does not come back as an edit.
    connect(m_command, &QLineEdit::textEdited, m_model, &NodeScriptModel::setCustomCommand);
    block->addWidget(m_command);
    block->addWidget(ui::makeLabel(tr("You can add flags like --watch, --port, etc."), ui::TextStyle::Caption,
                                   body->parentWidget(), true));
}

void NodeScriptSheet::addProcessTypeBlock(QVBoxLayout* body) {
    QVBoxLayout* block = column(addSection(body, tr("Process Type")), 8);
    m_web = new QCheckBox(tr("Web Process"), body->parentWidget());
    m_web->setAccessibleName(tr("Web Process"));
    connect(m_web, &QCheckBox::toggled, m_model, &NodeScriptModel::setWebProcess);
    block->addWidget(m_web);
    m_webNote = ui::makeLabel({}, ui::TextStyle::Caption, body->parentWidget(), true);
    block->addWidget(m_webNote);
}

QPushButton* NodeScriptSheet::scriptRow(const QString& name) const {
    return m_rows.value(name);
}

void NodeScriptSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Replaces a selection made through model() before the sheet is shown; with no scripts it
    // selects nothing.
    m_model->selectDefaultScript();
}

void NodeScriptSheet::refresh() {
    const QColor accent = ui::currentColors().accent;
    const QColor secondary = ui::currentColors().secondaryText;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const bool chosen = it.key() == m_model->selectedScript();
        it.value()
            ->findChild<QLabel*>(QStringLiteral("mark"))
            ->setPixmap(
                SymbolIcons::icon(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                  chosen ? accent : secondary)
                    .pixmap(16, 16));
        it.value()->setStyleSheet(
            chosen ? QStringLiteral(
                         "QPushButton#ScriptRow { background: %1; border-radius: 6px; border: none; padding: 4px 12px; }")
                         .arg(cssColor(ui::withOpacity(accent, 0.1)))
                   : QStringLiteral("QPushButton#ScriptRow { background: transparent; border: none; border-radius: 6px; "
                                    "padding: 4px 12px; }"));
    }
    // setText() moves the cursor to the end, so it is skipped while the field already matches the
    // model, as it does after a keystroke.
    if (m_command->text() != m_model->customCommand())
        m_command->setText(m_model->customCommand());
    // May emit toggled, which calls setWebProcess() with the value the model already has and ends
    // there.
    m_web->setChecked(m_model->isWebProcess());
    m_webNote->setText(m_model->isWebProcess()
                           ? tr("This process will serve web traffic and receive a port assignment")
                           : tr("This process will run as a background task"));
    // Compared before setMessage() below replaces the old text. The same error twice in a row does
    // not scroll again.
    const bool newError = m_error->message() != m_model->errorMessage() && !m_model->errorMessage().isEmpty();
    m_error->setMessage(m_model->errorMessage());
    m_errorDivider->setVisible(!m_model->errorMessage().isEmpty());
    m_errorHolder->setVisible(!m_model->errorMessage().isEmpty());
    m_create->setEnabled(m_model->canCreateProcess());
    // The zero timer waits for the event loop, so that the layout can place the row just made
    // visible; with `this` as context it is dropped if the sheet is destroyed first.
    if (newError) // the row sits below the form: bring it into view
        QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_errorHolder); });
}

void NodeScriptSheet::createProcess() {
    const std::optional<ProjectProcess> process = m_model->createProcess();
    // The sheet stays open on failure: the model has already emitted changed(), so refresh() has
    // shown the message.
    if (!process)
        return;
    if (m_onScriptSelected)
        m_onScriptSelected(*process);
    accept();
}

// open() returns at once, so the process arrives later through the callback, and not at all if the
// sheet is cancelled. `site` is read during construction, which copies what the model needs from
// it.
void openNodeScriptSheet(const ProjectSite& site, const QMap<QString, QString>& scripts, QWidget* parent,
                         NodeScriptSheet::ScriptSelected onScriptSelected) {
    (new NodeScriptSheet(site, scripts, std::move(onScriptSelected), parent))->open();
}

} // namespace velmora::sites::sheets
