/*
 * Builds the wizard page for the site's name, path, Ruby runtime and Git choice, with a preview of
 * the Rails command. The constructor assembles the sections once; refresh() then copies the
 * AddSiteWizardModel's state into the widgets. Input travels the other way, as handlers on the
 * name field, Ruby picker and Git box hand the user's entries to the model's setters. The model
 * holds the state, so refresh() has to run after a change for the page to agree with it.
 */
#include "ui/Theme.h"
#include "ui/AccessibleRole.h"
#include "ui/Widgets.h"
#include "models/RuntimeEnvironment.h"
#include "platform/views/SymbolIcons.h"
#include "sites/sheets/AddSiteSteps.h"
#include "sites/sheets/AddSiteWizardModel.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora::sites::sheets {
namespace {

QLabel* configFieldLabel(const QString& text, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, ui::TextStyle::Body, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 500;"));
    return label;
}

// Margins are zero so that each section lines up with the side margins of the page's own column.
// The box owns the returned layout.
QVBoxLayout* section(QWidget* box) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

} // namespace

ConfigurationStep::ConfigurationStep(AddSiteWizardModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 0);
    column->setSpacing(20);
    column->addWidget(buildName());
    column->addWidget(buildPath());
    column->addWidget(buildRuby());
    // The hint gets refresh() as its callback, so the picker and the hint can swap places once a
    // runtime is there.
    m_rubyNeeded = rubyNeededHint(m_model.installDefaultRuby(), [this] { refresh(); }, this);
    column->addWidget(m_rubyNeeded);
    m_git = new QCheckBox(tr("Initialize a Git repository:"), this);
    m_git->setAccessibleName(m_git->text());
    // toggled also fires when code changes the box, which is why refresh() blocks signals around
    // setChecked().
    connect(m_git, &QCheckBox::toggled, this, [this](bool on) { m_model.setInitializeGitRepository(on); });
    column->addWidget(m_git, 0, Qt::AlignLeft);
    column->addWidget(buildPreview());
    column->addStretch(1);
    // Has to come last: refresh() uses the widgets of all the builders without checking for null.
    refresh();
}

QWidget* ConfigurationStep::buildName() {
    auto* box = new QWidget(this);
    QVBoxLayout* column = section(box);
    column->addWidget(configFieldLabel(tr("Project Name:"), box));
    m_name = new QLineEdit(box);
    m_name->setPlaceholderText(tr("What is the name of your project?"));
    m_name->setAccessibleName(tr("Project Name"));
    // textEdited fires for the user's edits and not for setText(), so refresh() can fill the field
    // without calling back into the model.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSiteName(text); });
    column->addWidget(m_name);
    return box;
}

QWidget* ConfigurationStep::buildPath() {
    auto* box = new QWidget(this);
    QVBoxLayout* column = section(box);
    auto* title = new QHBoxLayout;
    title->addWidget(configFieldLabel(tr("Project Path:"), box));
    title->addStretch(1);
    // A folder symbol rather than the folder emoji, which not every desktop has a font for.
    m_folder = ui::makeButton(QString(), ui::ButtonKind::Bordered, box);
    m_folder->setIcon(SymbolIcons::icon(QStringLiteral("folder")));
    m_folder->setToolTip(tr("Choose project folder"));
    m_folder->setAccessibleName(tr("Choose project folder"));
    title->addWidget(m_folder);
    column->addLayout(title);
    auto* line = new QHBoxLayout;
    m_path = new QLineEdit(box);
    m_path->setPlaceholderText(QStringLiteral("~/"));
    m_path->setAccessibleName(tr("Project Path"));
    // The field just displays the path; its text comes from the model through refresh().
    m_path->setReadOnly(true);
    m_path->setEnabled(false);
    line->addWidget(m_path, 1);
    m_createProject = ui::makeButton(tr("Create Project"), ui::ButtonKind::Bordered, box);
    m_clone = ui::makeButton(tr("Clone Repository"), ui::ButtonKind::Bordered, box);
    line->addWidget(m_createProject);
    line->addWidget(m_clone);
    column->addLayout(line);
    return box;
}

QWidget* ConfigurationStep::buildRuby() {
    // Label and picker share one parent, so refreshRubyPicker() hides both with a single call.
    m_rubySection = new QWidget(this);
    auto* line = new QHBoxLayout(m_rubySection);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(configFieldLabel(tr("Ruby Environment:"), m_rubySection));
    line->addStretch(1);
    m_ruby = new ui::ComboBox(m_rubySection);
    m_ruby->setFixedWidth(200);
    m_ruby->setAccessibleName(tr("Ruby Environment"));
    // activated reports a choice made by the user, not an index set by code.
    connect(m_ruby, &QComboBox::activated, this, [this](int index) {
        RuntimeEnvironment* chosen = nullptr;
        // Item 0 is the prompt and means no runtime, so item 3 stands for the id at position 2.
        // The id is looked up in the model's present list instead of keeping pointers: a runtime
        // that has gone since the picker was filled leaves the choice at null.
        if (index > 0)
            for (RuntimeEnvironment* environment : m_model.rubyRuntimes())
                if (environment->id() == m_rubyIds.value(index - 1))
                    chosen = environment;
        m_model.setSelectedRubyEnvironment(chosen);
    });
    line->addWidget(m_ruby);
    return m_rubySection;
}

QWidget* ConfigurationStep::buildPreview() {
    m_previewSection = new QWidget(this);
    QVBoxLayout* column = section(m_previewSection);
    column->addWidget(configFieldLabel(tr("Rails Command Preview:"), m_previewSection));
    m_preview = new QLabel(m_previewSection);
    m_preview->setObjectName(QStringLiteral("railsCommandPreview"));
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setWordWrap(true);
    // Without this the label would guess the format, and a command that looks like markup could be
    // rendered instead of shown as written.
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const ui::ThemeColors colors = ui::currentColors();
    m_preview->setStyleSheet(
        QStringLiteral("#railsCommandPreview { color: %1; background: %2; padding: 12px; "
                       "border-radius: 8px; }")
            .arg(colors.secondaryText.name(), colors.controlBackground.name()));
    column->addWidget(m_preview);
    return m_previewSection;
}

void ConfigurationStep::refreshRubyPicker() {
    const QList<RuntimeEnvironment*> rubies = m_model.rubyRuntimes();
    QList<QUuid> ids;
    for (RuntimeEnvironment* environment : rubies)
        ids.append(environment->id());
    // Clearing, filling and moving the index make a combo box emit change signals; they stay
    // silent until this function returns.
    const QSignalBlocker block(m_ruby);
    // The items are rebuilt when the ids or their order differ. The count covers the first call
    // with no runtimes, where both id lists are empty and equal but the prompt has yet to be
    // added.
    if (ids != m_rubyIds || m_ruby->count() == 0) {
        m_rubyIds = ids;
        m_ruby->clear();
        m_ruby->addItem(tr("Select Ruby Environment"));
        for (RuntimeEnvironment* environment : rubies)
            m_ruby->addItem(QStringLiteral("Ruby ") + environment->version());
    }
    RuntimeEnvironment* selected = m_model.selectedRubyEnvironment();
    // The prompt shifts the items by one: a runtime at position 1 selects item 2. With no
    // selection, or one that is not in the list, the result is -1 and the prompt is shown.
    const qsizetype at = selected ? m_rubyIds.indexOf(selected->id()) : -1;
    m_ruby->setCurrentIndex(at < 0 ? 0 : int(at) + 1);
    // Exactly one of the two is meant to show: the picker when there are runtimes, the hint when
    // there are none.
    m_rubySection->setVisible(!rubies.isEmpty());
    m_rubyNeeded->setVisible(rubies.isEmpty());
}

void ConfigurationStep::refresh() {
    // setText() moves the cursor to the end, so an equal text is left alone; otherwise a refresh
    // during typing would pull the cursor away from the middle of a name.
    if (m_name->text() != m_model.siteName())
        m_name->setText(m_model.siteName());
    const QString shownPath = m_model.displayedProjectPath();
    if (m_path->text() != shownPath)
        m_path->setText(shownPath);
    const SiteTemplate chosen = m_model.selectedTemplate();
    m_createProject->setVisible(chosen == SiteTemplate::NewRails);
    m_clone->setVisible(chosen == SiteTemplate::CloneGit);
    refreshRubyPicker();
    {
        // Keeps setChecked() from sending the model's own value back to it through the toggled
        // handler. The braces end the blocking right after.
        const QSignalBlocker block(m_git);
        m_git->setChecked(m_model.initializeGitRepository());
    }
    m_previewSection->setVisible(chosen == SiteTemplate::NewRails);
    const QString command = m_model.railsCommand();
    if (m_preview->text() != command)
        m_preview->setText(command);
}

} // namespace velmora::sites::sheets
