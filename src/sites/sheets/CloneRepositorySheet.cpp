/*
 * Builds a sheet that first clones a repository and then, in the same window, configures a site
 * for the result. The constructor creates the widgets of both phases up front; render() shows,
 * hides and fills them from the CloneSheetModel, and whether cloneResult() holds a value decides
 * which phase is on screen. User input goes to the model's setters, and the changed signal brings
 * control back to render(). Since rendering writes into the same widgets that report input, the
 * code relies on signals and comparisons that keep such a write from echoing or moving the cursor.
 */
#include "sites/sheets/CloneRepositorySheet.h"
#include "platform/PlatformWords.h"
#include "ui/AccessibleRole.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "models/Organization.h"
#include "models/RuntimeEnvironment.h"
#include "platform/views/SymbolIcons.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmora::sites::sheets {

namespace {

using ui::NamedColor;
using ui::TextStyle;

QLabel* text(const QString& content, TextStyle style, QWidget* parent, bool secondary = false) {
    return ui::makeLabel(content, style, parent, secondary);
}

// A row of widgets from the leading edge.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> items, int spacing = 6) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    // The stretch takes the spare width and packs the items at the leading edge. An item that
    // should grow needs a stretch factor of its own, as the path field in buildRepositorySection()
    // gets.
    layout->addStretch(1);
    return box;
}

// The indent places a dependent field underneath the checkbox that governs it; callers pass 20 for
// that. The other margins are zero, so a caller that wants padding sets it afterwards.
QVBoxLayout* column(QWidget* box, int spacing, int leadingIndent = 0) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(leadingIndent, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A box with rounded corners on a colour of its own; its children keep their look.
QFrame* tinted(const QString& name, const QColor& background, int radius, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The object name selector keeps the rule off child frames. HexArgb writes the alpha channel
    // as well; plain name() would drop it and turn a 10 % tint into a solid colour. The first
    // arg() call fills %1 and %2 together and leaves %3 for the radius.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                             .arg(name, background.name(QColor::HexArgb))
                             .arg(radius));
    return frame;
}

QLabel* selectableValue(QWidget* parent) {
    auto* value = text({}, TextStyle::Subheadline, parent);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 4px 8px; }")
                             .arg(ui::currentColors().controlBackground.name()));
    return value;
}

QCheckBox* toggle(const QString& title, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setAccessibleName(title);
    return box;
}

// The pixmap has 16 by 16 pixels at a ratio of 2, which makes it 8 by 8 in the units the painter
// uses, so the ellipse spans it exactly. A string for which colorFromHex() yields nothing gets the
// accent colour.
QIcon colorDot(const QString& hex) {
    QPixmap pixmap(16, 16);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::colorFromHex(hex).value_or(ui::currentColors().accent));
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return QIcon(pixmap);
}

// setText() moves the cursor to the end. A keystroke can come back here through the model and
// render(), so writing an equal text again would throw the user out of the middle of a word.
void setTextKeepingCursor(QLineEdit* edit, const QString& value) {
    if (edit->text() != value)
        edit->setText(value);
}

} // namespace

CloneRepositorySheet::CloneRepositorySheet(CloneSheetServices services, QWidget* parent)
    : QDialog(parent)
    , m_model(new CloneSheetModel(std::move(services), this)) {
    const SheetFrame frame =
        buildSheetFrame(*this, tr("Clone Repository"), QSize(600, 700), QMargins(20, 16, 20, 16));
    frame.content->addWidget(m_repositorySection = buildRepositorySection());
    frame.content->addWidget(m_progressCard = buildProgressCard());
    m_resultSection = new QWidget(this);
    auto* resultLayout = column(m_resultSection, 20);
    resultLayout->addWidget(buildResultCard());
    resultLayout->addWidget(buildConfiguration());
    frame.content->addWidget(m_resultSection);
    frame.content->addWidget(m_error = new ErrorRow(this));
    frame.content->addStretch(1);
    buildFooter(frame.footer);

    connect(m_model, &CloneSheetModel::changed, this, &CloneRepositorySheet::render);
    connect(m_model, &CloneSheetModel::finished, this, &QDialog::accept);
    // Draws the initial state, since no signal has arrived yet. It must follow the building of the
    // sections and the footer, because render() uses their pointers unchecked.
    render();
}

void CloneRepositorySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QString clipboard = QGuiApplication::clipboard()->text();
    // An empty clipboard is passed as no value rather than as an empty string. This happens on
    // showing, not in the constructor, so the clipboard is read when the user gets to see the
    // sheet.
    m_model->prefill(clipboard.isEmpty() ? std::nullopt : std::optional<QString>(clipboard));
}

QWidget* CloneRepositorySheet::buildRepositorySection() {
    auto* section = new QWidget(this);
    auto* layout = column(section, 12);
    layout->addWidget(text(tr("Repository Details"), TextStyle::Headline, section));

    layout->addWidget(text(tr("Repository URL"), TextStyle::Subheadline, section, true));
    m_url = namedField(QStringLiteral("https://github.com/user/repo.git or user/repo"), section);
    m_url->setAccessibleName(tr("Repository URL"));
    m_url->setToolTip(tr("Enter a Git repository URL or GitHub shorthand (user/repo)"));
    // textEdited fires for typing and not for setText(), so the text that render() writes does not
    // run back into the model.
    connect(m_url, &QLineEdit::textEdited, m_model, &CloneSheetModel::setRepositoryURL);
    layout->addWidget(m_url);
    layout->addWidget(
        row(section, {symbolLabel(QStringLiteral("info.circle"), NamedColor::Blue, 12, section),
                      text(tr("Supports GitHub URLs, SSH URLs, or GitHub shorthand (user/repo)"),
                           TextStyle::Caption, section, true)}));

    m_useCustomDestination = toggle(tr("Use Custom Destination"), section);
    // toggled also fires for setChecked(), but only if the state changes. A click sets the model,
    // render() then sets the same state again, and nothing more is emitted.
    connect(m_useCustomDestination, &QCheckBox::toggled, m_model, &CloneSheetModel::setUseCustomDestination);
    layout->addWidget(m_useCustomDestination);
    // This box and the custom one below take turns: render() shows exactly one of them, depending
    // on the checkbox state held by the model.
    m_defaultDestinationBox = new QWidget(section);
    auto* defaults = column(m_defaultDestinationBox, 4, 20);
    defaults->addWidget(text(tr("Default Destination"), TextStyle::Caption, m_defaultDestinationBox, true));
    defaults->addWidget(m_defaultDestination = selectableValue(m_defaultDestinationBox));
    m_defaultDestination->setAccessibleName(tr("Default Destination"));
    layout->addWidget(m_defaultDestinationBox);

    m_customDestinationBox = new QWidget(section);
    auto* custom = column(m_customDestinationBox, 4, 20);
    custom->addWidget(text(tr("Destination Path"), TextStyle::Caption, m_customDestinationBox, true));
    m_customDestination = namedField(tr("Destination Path"), m_customDestinationBox);
    connect(m_customDestination, &QLineEdit::textEdited, m_model, &CloneSheetModel::setCustomDestination);
    QPushButton* choose = ui::makeButton(tr("Choose..."), ui::ButtonKind::Bordered, m_customDestinationBox);
    connect(choose, &QPushButton::clicked, this, &CloneRepositorySheet::chooseDestination);
    QWidget* pathRow = row(m_customDestinationBox, {m_customDestination, choose});
    // row() ends in a stretch of factor 1, which would otherwise claim the spare width; factor 1
    // on item 0 gives the field a share of it.
    static_cast<QHBoxLayout*>(pathRow->layout())->setStretch(0, 1);
    custom->addWidget(pathRow);
    layout->addWidget(m_customDestinationBox);
    return section;
}

QWidget* CloneRepositorySheet::buildProgressCard() {
    auto* card = new ui::Card(this);
    auto* bar = new QProgressBar(card);
    // A range of 0 to 0 turns the bar into a busy indicator. The label below carries the actual
    // progress text.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setAccessibleName(tr("Cloning"));
    card->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(bar);
    m_progress = text({}, TextStyle::Subheadline, card, true);
    m_progress->setAlignment(Qt::AlignCenter);
    card->contentLayout()->addWidget(m_progress);
    return card;
}

QWidget* CloneRepositorySheet::buildResultCard() {
    QFrame* card = tinted(QStringLiteral("ResultCard"),
                          ui::withOpacity(ui::namedColor(NamedColor::Green), 0.1), 8, this);
    auto* layout = column(card, 12);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QWidget(card);
    auto* headingText = column(heading, 2);
    headingText->addWidget(text(tr("Repository Cloned Successfully!"), TextStyle::Headline, heading));
    headingText->addWidget(m_projectName = text({}, TextStyle::Subheadline, heading, true));
    layout->addWidget(row(
        card, {symbolLabel(QStringLiteral("checkmark.circle.fill"), NamedColor::Green, 24, card), heading},
        10));

    layout->addWidget(text(tr("Detected Runtime"), TextStyle::Subheadline, card, true));
    QFrame* chip = tinted(QStringLiteral("RuntimeChip"),
                          ui::withOpacity(ui::namedColor(NamedColor::Blue), 0.1), 6, card);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(12, 6, 12, 6);
    chipLayout->addWidget(symbolLabel(QStringLiteral("gear"), NamedColor::Blue, 14, chip));
    chipLayout->addWidget(m_runtimeSummary = text({}, TextStyle::Subheadline, chip));
    layout->addWidget(row(card, {chip}));
    m_procfile = text({}, TextStyle::Caption, card, true);
    // The row is kept as a whole so that the icon disappears along with the label when there is no
    // Procfile.
    m_procfileRow =
        row(card, {symbolLabel(QStringLiteral("doc.text.fill"), NamedColor::Green, 12, card), m_procfile});
    layout->addWidget(m_procfileRow);
    return card;
}

QWidget* CloneRepositorySheet::buildConfiguration() {
    auto* section = new QWidget(this);
    auto* layout = column(section, 12);
    layout->addWidget(text(tr("Site Configuration"), TextStyle::Headline, section));
    layout->addWidget(text(tr("Site Name"), TextStyle::Subheadline, section, true));
    m_siteName = namedField(tr("Site Name"), section);
    connect(m_siteName, &QLineEdit::textEdited, m_model, &CloneSheetModel::setSiteName);
    layout->addWidget(m_siteName);

    layout->addWidget(text(tr("Runtime Environments"), TextStyle::Subheadline, section, true));
    layout->addWidget(m_rubyBlock = buildRuntimeBlock(true));
    layout->addWidget(m_nodeBlock = buildRuntimeBlock(false));

    layout->addWidget(text(tr("Organization"), TextStyle::Subheadline, section, true));
    m_organizationPicker = new ui::ComboBox(section);
    m_organizationPicker->setAccessibleName(tr("Organization"));
    // activated fires for a choice by the user, not when the picker is refilled, so rendering does
    // not change the selection through it. Entry 0 is the placeholder and means none; with three
    // organizations, index 1 is at(0) and index 3 is at(2). The upper bound covers a list that has
    // shrunk since the picker was filled.
    connect(m_organizationPicker, &QComboBox::activated, this, [this](int index) {
        const auto all = m_model->organizations();
        m_model->setSelectedOrganization(index > 0 && index <= all.size() ? all.at(index - 1) : nullptr);
    });
    layout->addWidget(m_organizationPicker);
    layout->addWidget(buildDomainSection());

    m_autoStart = toggle(tr("Auto-start on launch"), section);
    connect(m_autoStart, &QCheckBox::toggled, m_model, &CloneSheetModel::setAutoStart);
    m_enableSSL = toggle(tr("Enable SSL"), section);
    m_enableSSL->setToolTip(tr("Generate local SSL certificate for HTTPS"));
    connect(m_enableSSL, &QCheckBox::toggled, m_model, &CloneSheetModel::setEnableSSL);
    layout->addWidget(m_autoStart);
    layout->addWidget(m_enableSSL);
    return section;
}

// One builder serves both runtimes; the flag picks texts, icons and model calls, and finally
// decides which pair of members receives the hint and the picker. It must run once for each value,
// because renderPickers() uses both pairs.
QWidget* CloneRepositorySheet::buildRuntimeBlock(bool ruby) {
    auto* block = new QWidget(this);
    auto* layout = column(block, 6);
    QLabel* need = text(ruby ? tr("(Required)") : tr("(Recommended)"), TextStyle::Caption, block);
    need->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::namedColor(ruby ? NamedColor::Red : NamedColor::Green).name()));
    layout->addWidget(
        row(block,
            {symbolLabel(ruby ? QStringLiteral("diamond.fill") : QStringLiteral("leaf.fill"),
                         ruby ? NamedColor::Red : NamedColor::Green, 12, block),
             text(ruby ? tr("Ruby Environment") : tr("Node.js Environment"), TextStyle::Caption, block, true),
             need}));
    QWidget* missing =
        ruby ? rubyNeededHint(m_model->installDefaultRuby(), [this] { renderPickers(); }, block)
             : row(block, {symbolLabel(QStringLiteral("info.circle"), NamedColor::Blue, 12, block),
                           text(tr("No Node.js environments available. Create one for JavaScript tooling."),
                                TextStyle::Caption, block, true)});
    auto* picker = new ui::ComboBox(block);
    picker->setAccessibleName(ruby ? tr("Ruby Environment") : tr("Node.js Environment"));
    connect(picker, &QComboBox::activated, this, [this, ruby](int index) {
        const auto all = ruby ? m_model->rubyRuntimes() : m_model->nodeRuntimes();
        RuntimeEnvironment* chosen = index > 0 && index <= all.size() ? all.at(index - 1) : nullptr;
        ruby ? m_model->setSelectedRubyEnvironment(chosen) : m_model->setSelectedNodeEnvironment(chosen);
    });
    // Both widgets go into the layout, and renderPickers() shows the hint when the list is empty
    // and the picker otherwise.
    layout->addWidget(missing);
    layout->addWidget(picker);
    (ruby ? m_rubyMissing : m_nodeMissing) = missing;
    (ruby ? m_rubyPicker : m_nodePicker) = picker;
    return block;
}

QWidget* CloneRepositorySheet::buildDomainSection() {
    auto* section = new QWidget(this);
    auto* layout = column(section, 8);
    m_useCustomDomain = toggle(tr("Use Custom Domain"), section);
    connect(m_useCustomDomain, &QCheckBox::toggled, m_model, &CloneSheetModel::setUseCustomDomain);
    layout->addWidget(m_useCustomDomain);
    m_generatedDomainBox = new QWidget(section);
    auto* generated = column(m_generatedDomainBox, 4, 20);
    generated->addWidget(text(tr("Generated Domain"), TextStyle::Caption, m_generatedDomainBox, true));
    generated->addWidget(m_generatedDomain = selectableValue(m_generatedDomainBox));
    m_generatedDomain->setAccessibleName(tr("Generated Domain"));
    layout->addWidget(m_generatedDomainBox);
    m_customDomainBox = new QWidget(section);
    auto* custom = column(m_customDomainBox, 4, 20);
    custom->addWidget(text(tr("Custom Domain"), TextStyle::Caption, m_customDomainBox, true));
    m_customDomain = namedField(tr("Domain (e.g., myapp.test)"), m_customDomainBox);
    m_customDomain->setToolTip(tr("Local development domain"));
    connect(m_customDomain, &QLineEdit::textEdited, m_model, &CloneSheetModel::setCustomDomain);
    custom->addWidget(m_customDomain);
    layout->addWidget(m_customDomainBox);
    return section;
}

// One main button serves both phases: render() changes its title and mainAction() its effect. The
// file manager button is shown only once there is a clone to open.
void CloneRepositorySheet::buildFooter(QHBoxLayout* layout) {
    m_openInFinder =
        ui::makeButton(words::revealInFileManager(tr("Open in Finder")), ui::ButtonKind::Bordered, this);
    connect(m_openInFinder, &QPushButton::clicked, m_model, &CloneSheetModel::openInFinder);
    layout->addWidget(m_openInFinder);
    layout->addStretch(1);
    m_mainButton = ui::makeButton(tr("Clone Repository"), ui::ButtonKind::Prominent, this);
    m_mainButton->setDefault(true);
    connect(m_mainButton, &QPushButton::clicked, this, &CloneRepositorySheet::mainAction);
    layout->addWidget(m_mainButton);
}

void CloneRepositorySheet::chooseDestination() {
    // The answer may arrive after the sheet has been destroyed, in which case the guarded pointer
    // is null. An empty path changes nothing.
    QPointer<CloneRepositorySheet> self(this);
    ui::FileDialog::openFolder(this, tr("Choose Destination"), QString(), [self](const QString& path) {
        if (self && !path.isEmpty())
            self->m_model->setCustomDestination(path);
    });
}

// The test on cloneResult() must match the one in render(), or the button would do something other
// than its title says. The inner checks repeat the conditions for enabling the button, so a call
// that comes by another way starts nothing.
void CloneRepositorySheet::mainAction() {
    if (m_model->cloneResult()) {
        if (m_model->canCreateSite())
            m_model->createSite();
    } else if (m_model->canStartClone()) {
        m_model->startClone();
    }
}

// Redraws from the model and keeps no state of its own, so a repeated call with an unchanged model
// gives the same picture.
void CloneRepositorySheet::render() {
    const bool cloned = m_model->cloneResult().has_value();
    m_repositorySection->setVisible(!cloned);
    m_progressCard->setVisible(!cloned && m_model->isCloning());
    m_progress->setText(m_model->cloneProgress());
    setTextKeepingCursor(m_url, m_model->repositoryURL());
    m_useCustomDestination->setChecked(m_model->useCustomDestination());
    m_defaultDestinationBox->setVisible(!m_model->useCustomDestination());
    m_customDestinationBox->setVisible(m_model->useCustomDestination());
    m_defaultDestination->setText(m_model->defaultDestination());
    setTextKeepingCursor(m_customDestination, m_model->customDestination());
    m_resultSection->setVisible(cloned);
    // renderResult() dereferences the clone result, so it may run only when there is one.
    if (cloned)
        renderResult();
    m_error->setMessage(m_model->errorMessage());
    m_openInFinder->setVisible(cloned);
    const QString title = cloned                 ? tr("Create Site")
                          : m_model->isCloning() ? tr("Cloning...")
                                                 : tr("Clone Repository");
    m_mainButton->setText(title);
    // The accessible name is updated along with the title, or a screen reader could go on
    // announcing the earlier action.
    m_mainButton->setAccessibleName(title);
    m_mainButton->setEnabled(cloned ? m_model->canCreateSite() : m_model->canStartClone());
}

void CloneRepositorySheet::renderResult() {
    const CloneResult& result = *m_model->cloneResult();
    m_projectName->setText(tr("Project: ") + result.projectName);
    m_runtimeSummary->setText(result.detectedRuntime.summary());
    const auto procfile = result.detectedRuntime.procfileType;
    m_procfileRow->setVisible(procfile.has_value());
    m_procfile->setText(tr("Found ") + (procfile ? fileName(*procfile) : QString()));
    setTextKeepingCursor(m_siteName, m_model->siteName());
    // Only a runtime the project was found to use gets its block shown, so a project without
    // Node.js is not asked about it. renderPickers() still fills the hidden picker.
    m_rubyBlock->setVisible(result.detectedRuntime.hasRuby);
    m_nodeBlock->setVisible(result.detectedRuntime.hasNodeJS);
    renderPickers();
    m_useCustomDomain->setChecked(m_model->useCustomDomain());
    m_generatedDomainBox->setVisible(!m_model->useCustomDomain());
    m_customDomainBox->setVisible(m_model->useCustomDomain());
    m_generatedDomain->setText(m_model->generatedDomain());
    setTextKeepingCursor(m_customDomain, m_model->customDomain());
    m_autoStart->setChecked(m_model->autoStart());
    m_enableSSL->setChecked(m_model->enableSSL());
}

// Separate from renderResult() because the Ruby hint's callback also runs it, without touching the
// text fields and checkboxes. The runtime lists are requested from the model on each call rather
// than kept here.
void CloneRepositorySheet::renderPickers() {
    const auto rubies = m_model->rubyRuntimes();
    const auto nodes = m_model->nodeRuntimes();
    m_rubyMissing->setVisible(rubies.isEmpty());
    m_rubyPicker->setVisible(!rubies.isEmpty());
    m_nodeMissing->setVisible(nodes.isEmpty());
    m_nodePicker->setVisible(!nodes.isEmpty());
    // The label function turns an entry into text such as "Default — Ruby 3.3.0"; the title
    // becomes the placeholder at index 0.
    fillPicker(m_rubyPicker, tr("Select Ruby Environment"), rubies, m_model->selectedRubyEnvironment(),
               [](const RuntimeEnvironment& e) -> QString {
                   return e.name() + QStringLiteral(" — Ruby ") + e.version();
               });
    fillPicker(m_nodePicker, tr("No Node.js Environment"), nodes, m_model->selectedNodeEnvironment(),
               [](const RuntimeEnvironment& e) -> QString {
                   return e.name() + QStringLiteral(" — Node.js ") + e.version();
               });
    const auto organizations = m_model->organizations();
    fillPicker(m_organizationPicker, tr("No Organization"), organizations, m_model->selectedOrganization(),
               [](const Organization& o) { return o.name(); });
    // Has to follow fillPicker(), which sets up the entries. Organization i sits at entry i + 1
    // because entry 0 is the placeholder and gets no dot.
    for (qsizetype i = 0; i < organizations.size(); ++i)
        m_organizationPicker->setItemIcon(int(i) + 1, colorDot(organizations.at(i)->color()));
}

// open() does not block, so the caller receives the pointer while the sheet is still on screen.
CloneRepositorySheet* openCloneSheet(QWidget* parent, CloneSheetServices services) {
    auto* sheet = new CloneRepositorySheet(std::move(services), parent);
    sheet->open();
    return sheet;
}

} // namespace velmora::sites::sheets
