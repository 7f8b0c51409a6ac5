/*
 * Lays out the dialog for creating a Rails project and keeps it in step with its model. User input
 * goes from the controls to the model's setters, the model emits changed(), and render() rewrites
 * the controls from the model, so the controls hold no state of their own that matters.
 * Programmatic updates must not loop back, which the choice of signals and the setters' equality
 * checks ensure. Create starts the generation, and the model's finished() accepts the dialog. A
 * file-local set of helpers builds the padded sections and the dividers between them.
 */
#include "sites/sheets/NewRailsProjectSheet.h"
#include "ui/AccessibleRole.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "models/RuntimeEnvironment.h"
#include "platform/views/SymbolIcons.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::sites::sheets {

namespace {

using ui::NamedColor;
using ui::TextStyle;

// Returns the box and hands its layout back through the reference. Only the sides get margins;
// vertical gaps are left to the surrounding layout.
QWidget* section(QWidget* parent, QVBoxLayout*& layout, int spacing = 12) {
    auto* box = new QWidget(parent);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(spacing);
    return box;
}

// The second widget takes the spare width and the first keeps its natural size; buildDetails()
// swaps this for the folder row.
QWidget* pair(QWidget* parent, QWidget* first, QWidget* second) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(first);
    layout->addWidget(second, 1);
    return box;
}

// Divider and content share one box, so hiding the box removes the line as well. The content is
// not inset here because a section brings its own 20-pixel margins.
QWidget* divided(QWidget* parent, QWidget* content) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    QFrame* divider = ui::makeDivider(box);
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(20, 0, 20, 0);
    inset->addWidget(divider);
    layout->addLayout(inset);
    layout->addWidget(content);
    return box;
}

} // namespace

// The accent fill of a chosen row: plain to see on the dark look's background as on the light one.
constexpr double kSelectedFill = 0.22;

// A row that behaves like a radio button but does not select itself: it only emits clicked(), and
// the sheet calls setSelected() once the model has changed.
TemplateSelectionRow::TemplateSelectionRow(RailsTemplate templ, QWidget* parent)
    : QFrame(parent)
    , m_template(templ)
    , m_check(new QLabel(this)) {
    setObjectName(QStringLiteral("TemplateRow"));
    setAccessibleName(displayName(templ));
    setAccessibleDescription(description(templ));
    // Strong focus lets the row be reached by Tab as well as by a click; without it
    // keyPressEvent() would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = ui::makeLabel(displayName(templ), TextStyle::Subheadline, this);
    name->setStyleSheet(QStringLiteral("font-weight: 500;"));
    QLabel* about = ui::makeLabel(description(templ), TextStyle::Caption, this, true);
    about->setObjectName(QStringLiteral("templateDescription"));
    about->setWordWrap(true); // a long description wraps beside the check mark, never under it
    texts->addWidget(name);
    texts->addWidget(about);
    layout->addLayout(texts, 1);
    m_check->setObjectName(QStringLiteral("templateCheck"));
    m_check->setPixmap(SymbolIcons::icon(QStringLiteral("checkmark.circle.fill"), ui::currentColors().accent)
                           .pixmap(18, 18));
    m_check->setFixedSize(18, 18);
    // Its place is kept while hidden, so choosing a row does not move or squeeze its texts.
    QSizePolicy keep = m_check->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(keep);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
    // Mouse events pass through the labels, so a click on the text or the check mark counts as one
    // on the row.
    for (QLabel* label : {name, about, m_check})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Applies the unselected border and hides the check mark, so the row is complete before the
    // first render.
    setSelected(false);
}

void TemplateSelectionRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the row, so pressing and then dragging off cancels the click.
    // The position is relative to the row, as rect() is.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TemplateSelectionRow::keyPressEvent(QKeyEvent* event) {
    // Handling Return here keeps it from travelling on to the dialog, where it would press the
    // default Create button. Other keys go to the base class, so Tab and Escape keep working.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        QFrame::keyPressEvent(event);
}

void TemplateSelectionRow::setSelected(bool selected) {
    m_selected = selected;
    m_check->setVisible(selected);
    const QColor accent = ui::currentColors().accent;
    // The selector names this frame, so the border does not spread to the labels, which are frames
    // too. HexArgb is needed for the translucent colours because plain name() drops the alpha.
    setStyleSheet(
        QStringLiteral("QFrame#TemplateRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(selected ? ui::withOpacity(accent, kSelectedFill).name(QColor::HexArgb)
                          : QStringLiteral("transparent"),
                 selected ? accent.name() : ui::withOpacity(QColor(Qt::gray), 0.3).name(QColor::HexArgb)));
}

// The model is a child of the sheet and is deleted with it. It is created in the initialiser list
// because the build functions connect controls to it.
NewRailsProjectSheet::NewRailsProjectSheet(NewRailsProjectServices services,
                                           NewRailsProjectModel::ProjectCreated onProjectCreated,
                                           QWidget* parent)
    : QDialog(parent)
    , m_model(new NewRailsProjectModel(std::move(services), std::move(onProjectCreated), this)) {
    const SheetFrame frame =
        buildSheetFrame(*this, tr("Create New Rails Project"), QSize(500, 600), QMargins(0, 16, 0, 16));
    QVBoxLayout* layout = frame.content;
    // The parent for the dividers and boxes made here. The build functions create their boxes on
    // the sheet, and adding them to a layout moves them under the right widget.
    QWidget* content = layout->parentWidget();
    layout->addWidget(buildDetails());
    layout->addWidget(divided(content, buildTemplates()));
    layout->addWidget(divided(content, buildEnvironment()));
    QVBoxLayout* errorLayout = nullptr;
    QWidget* errorBox = section(content, errorLayout);
    errorLayout->addWidget(m_error = new ErrorRow(errorBox));
    // The member points at the outer box, so render() hides the divider together with the message;
    // the progress section below works the same way.
    layout->addWidget(m_errorSection = divided(content, errorBox));
    QVBoxLayout* progressLayout = nullptr;
    QWidget* progressBox = section(content, progressLayout, 8);
    auto* spinner = new QProgressBar(progressBox);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    spinner->setAccessibleName(tr("Generating"));
    progressLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    progressLayout->addWidget(m_progress = ui::makeLabel({}, TextStyle::Subheadline, progressBox, true), 0,
                              Qt::AlignHCenter);
    layout->addWidget(m_progressSection = divided(content, progressBox));
    layout->addStretch(1);
    buildFooter(frame.footer);

    // Connected only after the controls exist, because render() touches nearly all of them.
    connect(m_model, &NewRailsProjectModel::changed, this, &NewRailsProjectSheet::render);
    connect(m_model, &NewRailsProjectModel::finished, this, &QDialog::accept);
    // The model may have taken over an earlier generator error in its constructor, before this
    // connection existed; this first pass shows it along with the default values.
    render();
}

QWidget* NewRailsProjectSheet::buildDetails() {
    QVBoxLayout* layout = nullptr;
    QWidget* box = section(this, layout);
    layout->addWidget(ui::makeLabel(tr("Project Details"), TextStyle::Headline, box));
    layout->addWidget(ui::makeLabel(tr("Project Name"), TextStyle::Subheadline, box, true));
    m_name = new QLineEdit(box);
    m_name->setPlaceholderText(QStringLiteral("my-rails-app"));
    m_name->setAccessibleName(tr("Project Name"));
    // textEdited fires for typing but not for setText(), so render() can write the field without
    // calling the setter again.
    connect(m_name, &QLineEdit::textEdited, m_model, &NewRailsProjectModel::setProjectName);
    layout->addWidget(m_name);
    layout->addWidget(ui::makeLabel(tr("Parent Directory"), TextStyle::Subheadline, box, true));
    m_parent = new QLineEdit(box);
    m_parent->setPlaceholderText(tr("Select parent directory"));
    m_parent->setAccessibleName(tr("Parent Directory"));
    // The path can only come from the folder picker, so the field is for display.
    m_parent->setEnabled(false);
    QPushButton* choose = ui::makeButton(tr("Choose..."), ui::ButtonKind::Bordered, box);
    connect(choose, &QPushButton::clicked, this, &NewRailsProjectSheet::chooseParentDirectory);
    QWidget* folderRow = pair(box, m_parent, choose);
    // Reverses the stretch set by pair(): the path field grows and the button keeps its size.
    static_cast<QHBoxLayout*>(folderRow->layout())->setStretch(0, 1);
    static_cast<QHBoxLayout*>(folderRow->layout())->setStretch(1, 0);
    layout->addWidget(folderRow);
    m_preview = ui::makeLabel({}, TextStyle::Caption, box, true);
    layout->addWidget(m_preview);
    return box;
}

QWidget* NewRailsProjectSheet::buildTemplates() {
    QVBoxLayout* layout = nullptr;
    QWidget* box = section(this, layout);
    layout->addWidget(ui::makeLabel(tr("Project Template"), TextStyle::Headline, box));
    for (RailsTemplate templ : allRailsTemplates()) {
        auto* templateRow = new TemplateSelectionRow(templ, box);
        // Each row captures its own template by value. The click reaches the row's look only
        // through the model and render(), which keeps exactly the matching row selected.
        connect(templateRow, &TemplateSelectionRow::clicked, m_model,
                [this, templ] { m_model->setSelectedTemplate(templ); });
        m_templates.append(templateRow);
        layout->addWidget(templateRow);
    }
    return box;
}

QWidget* NewRailsProjectSheet::buildEnvironment() {
    QVBoxLayout* layout = nullptr;
    QWidget* box = section(this, layout, 8);
    layout->addWidget(ui::makeLabel(tr("Ruby Environment"), TextStyle::Headline, box));
    // The warning and the picker are both built; render() shows one or the other, depending on
    // whether there are Ruby runtimes.
    m_noEnvironments =
        pair(box, symbolLabel(QStringLiteral("exclamationmark.triangle"), NamedColor::Orange, 12, box),
             ui::makeLabel(tr("No environments available. Create an environment first."), TextStyle::Body,
                           box, true));
    layout->addWidget(m_noEnvironments);
    m_pickerBox = new QWidget(box);
    auto* pickerLayout = new QVBoxLayout(m_pickerBox);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(ui::makeLabel(tr("Environment"), TextStyle::Subheadline, m_pickerBox, true));
    m_picker = new ui::ComboBox(m_pickerBox);
    m_picker->setAccessibleName(tr("Ruby Environment"));
    // activated fires only for a choice by the user, so refilling the picker does not change the
    // model.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const auto all = m_model->rubyRuntimes();
        // Entry 0 is the placeholder, so entries are one ahead of the list: index 1 picks
        // all.at(0), index 0 clears the choice. The list is read anew, and if it has shrunk to one
        // runtime, index 2 gives null instead of reading past the end. This relies on the picker
        // keeping the order of rubyRuntimes().
        m_model->setSelectedEnvironment(index > 0 && index <= all.size() ? all.at(index - 1) : nullptr);
    });
    pickerLayout->addWidget(m_picker);
    m_summary = ui::makeLabel({}, TextStyle::Caption, m_pickerBox, true);
    m_summaryRow =
        pair(m_pickerBox, symbolLabel(QStringLiteral("diamond.fill"), NamedColor::Red, 12, m_pickerBox),
             m_summary);
    pickerLayout->addWidget(m_summaryRow);
    layout->addWidget(m_pickerBox);

    m_useCustomVersion = new QCheckBox(tr("Use Custom Ruby Version"), box);
    m_useCustomVersion->setAccessibleName(tr("Use Custom Ruby Version"));
    // toggled also fires when render() calls setChecked(), but the value then equals the model's
    // and the setter returns without emitting.
    connect(m_useCustomVersion, &QCheckBox::toggled, m_model, &NewRailsProjectModel::setUseCustomRubyVersion);
    layout->addWidget(m_useCustomVersion);
    m_versionBox = new QWidget(box);
    auto* versionLayout = new QVBoxLayout(m_versionBox);
    versionLayout->setContentsMargins(20, 0, 0, 0);
    versionLayout->setSpacing(4);
    versionLayout->addWidget(ui::makeLabel(tr("Ruby Version"), TextStyle::Caption, m_versionBox, true));
    m_version = new QLineEdit(m_versionBox);
    m_version->setPlaceholderText(QStringLiteral("3.2.0"));
    m_version->setAccessibleName(tr("Ruby Version"));
    m_version->setToolTip(tr("Specify Ruby version for .ruby-version file"));
    connect(m_version, &QLineEdit::textEdited, m_model, &NewRailsProjectModel::setCustomRubyVersion);
    versionLayout->addWidget(m_version);
    layout->addWidget(m_versionBox);
    return box;
}

void NewRailsProjectSheet::buildFooter(QHBoxLayout* layout) {
    layout->addStretch(1);
    m_create = ui::makeButton(tr("Create Project"), ui::ButtonKind::Prominent, this);
    // As the default button it is also pressed by Enter in the text fields.
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this] {
        // createProject() itself checks only the environment, so the full conditions, including
        // that no generation is running, are tested here.
        if (m_model->canCreateProject() && !m_model->isGenerating())
            m_model->createProject();
    });
    layout->addWidget(m_create);
}

void NewRailsProjectSheet::chooseParentDirectory() {
    // The folder dialog answers through a callback, and the sheet may be gone by then.
    QPointer<NewRailsProjectSheet> self(this);
    ui::FileDialog::openFolder(this, tr("Choose Parent Directory"), QString(), [self](const QString& path) {
        if (self)
            self->m_model->chooseParentDirectory(path);
    });
}

// Rewrites the whole sheet from the model on each changed(). It may run several times for one
// keystroke, so it must stay repeatable and must not alter the model.
void NewRailsProjectSheet::render() {
    // setText() moves the cursor to the end. Writing only when the texts differ lets the user type
    // in the middle of the name; the version field below is treated alike.
    if (m_name->text() != m_model->projectName())
        m_name->setText(m_model->projectName());
    m_parent->setText(m_model->parentDirectory());
    m_preview->setVisible(!m_model->parentDirectory().isEmpty());
    // A long path is shortened in its middle to the sheet's width; the tooltip has all of it.
    const QString preview = tr("Project will be created at: ") + m_model->fullProjectPath();
    // The section's side margins take 40 of the 48 pixels and the rest is slack: a sheet 500 wide
    // leaves 452 for the text.
    m_preview->setText(m_preview->fontMetrics().elidedText(preview, Qt::ElideMiddle, width() - 48));
    m_preview->setToolTip(preview);
    for (TemplateSelectionRow* templateRow : m_templates)
        templateRow->setSelected(templateRow->railsTemplate() == m_model->selectedTemplate());
    const auto rubies = m_model->rubyRuntimes();
    m_noEnvironments->setVisible(rubies.isEmpty());
    m_pickerBox->setVisible(!rubies.isEmpty());
    // Entries read as name, dash and Ruby summary, so environments with similar names can be told
    // apart.
    fillPicker(m_picker, tr("Select Environment"), rubies, m_model->selectedEnvironment(),
               [](const RuntimeEnvironment& e) -> QString {
                   return e.name() + QStringLiteral(" — ") + e.rubySummary();
               });
    // Null before a choice and also after the chosen environment was deleted; the summary row then
    // disappears.
    RuntimeEnvironment* chosen = m_model->selectedEnvironment();
    m_summaryRow->setVisible(chosen != nullptr);
    m_summary->setText(chosen ? chosen->rubySummary() : QString());
    m_useCustomVersion->setChecked(m_model->useCustomRubyVersion());
    m_versionBox->setVisible(m_model->useCustomRubyVersion());
    if (m_version->text() != m_model->customRubyVersion())
        m_version->setText(m_model->customRubyVersion());
    m_error->setMessage(m_model->errorMessage());
    m_errorSection->setVisible(!m_model->errorMessage().isEmpty());
    m_progressSection->setVisible(m_model->isGenerating());
    m_progress->setText(m_model->generationProgress());
    // The same condition as in the button's click handler; keep the two together when changing
    // either.
    m_create->setEnabled(m_model->canCreateProject() && !m_model->isGenerating());
}

NewRailsProjectSheet*
openNewRailsProjectSheet(QWidget* parent, NewRailsProjectServices services,
                         std::function<void(const QString& projectPath)> onProjectCreated) {
    // The generation cannot be stopped; its folder still reaches the presenter after the sheet
    // closed, but never a presenter that is gone.
    QPointer<QWidget> presenter(parent);
    auto* sheet = new NewRailsProjectSheet(
        std::move(services),
        [presenter, hasPresenter = parent != nullptr,
         created = std::move(onProjectCreated)](const QString& path) {
            // `presenter` is null both when no parent was given and when the parent was destroyed.
            // The flag tells them apart: without a parent the path is still delivered, after a
            // destroyed one it is dropped.
            if ((presenter || !hasPresenter) && created)
                created(path);
        },
        parent);
    // open() does not block, so the caller gets the sheet while it is still showing; the project
    // path arrives later through the callback.
    sheet->open();
    return sheet;
}

} // namespace velmora::sites::sheets
