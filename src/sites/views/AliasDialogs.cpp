/*
 * Implements the sheets that add and edit a site's domain aliases, on a frame that owns the text
 * field, the verdict line and the two buttons. A derived constructor fills content(), calls
 * addInputBlock and finally startValidating; from then on each text change runs the derived check,
 * stores its result, updates the verdict line and asks canConfirm whether the confirm button is
 * enabled. Confirming checks once more, hands the trimmed text to the caller's callback and closes
 * the sheet. The sheets work on a copy of the site's domains and leave changing the site to the
 * callback.
 */
#include "sites/views/AliasDialogs.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/ProjectSite.h"
#include "sites/views/AliasWidgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::sites::views {

namespace {

// Shared by both sheets' validateAlias, so a clash reads the same whether adding or editing.
const QString kAlreadyConfigured = u"This domain is already configured for this site"_s;

// Tab is a control character in Unicode and needs its own test. The category covers the ordinary
// space and others such as the no-break space, but not line breaks.
bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Takes over `layout` and, through setLayout, the widgets already in it, which become children of
// the band. The selector names the object so that the background does not spread to the labels and
// buttons inside.
QWidget* band(QWidget* parent, QLayout* layout) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(u"sheetBand"_s);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(u"QWidget#sheetBand { background: %1; }"_s.arg(ui::currentColors().window.name()));
    layout->setContentsMargins(20, 16, 20, 16);
    widget->setLayout(layout);
    return widget;
}

QLabel* mediumLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QLabel* semiboldSubheadline(const QString& text, QWidget* parent) {
    auto* label = ui::makeLabel(text, ui::TextStyle::Subheadline, parent);
    label->setStyleSheet(u"font-weight: 600;"_s);
    return label;
}

} // namespace

// Narrows a begin/end window from both sides and copies what is left. For two spaces, "app.test"
// and a tab (11 characters), begin stops at 2 and end at 10, so 8 characters remain. Blank text
// makes begin meet end and gives an empty string; the second loop then does not run.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// The values must follow the field order of AliasSiteInfo: name and domain are both strings, so
// swapping them would still compile.
AliasSiteInfo AliasSiteInfo::of(const ProjectSite& site) {
    return {site.name(), site.domain(), site.aliases()};
}

// --- the common frame ---

AliasDialogFrame::AliasDialogFrame(const QString& title, const QString& confirmText, QWidget* parent)
    : QDialog(parent)
    , m_content(new QVBoxLayout)
    , m_confirm(ui::makeButton(confirmText, ui::ButtonKind::Prominent, this))
    , m_cancel(ui::makeButton(u"Cancel"_s, ui::ButtonKind::Bordered, this)) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(title, ui::TextStyle::Title2, this));
    header->addStretch(1);
    header->addWidget(m_cancel);
    // Buttons in a dialog are auto-default unless told otherwise; without this, Return with the
    // focus on Cancel would close the sheet instead of confirming.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_confirm);
    m_confirm->setDefault(true);
    m_confirm->setMinimumHeight(30);
    // Stays disabled until startValidating runs the first check.
    m_confirm->setEnabled(false);
    // confirm() is virtual and runs at click time, when the derived sheet is fully built.
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });

    m_content->setContentsMargins(20, 16, 20, 16);
    m_content->setSpacing(20);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(band(this, header));
    root->addWidget(ui::makeDivider(this));
    // m_content was created without a parent; this call makes it part of the dialog's layout tree.
    // Rows that derived constructors add later still land between the two dividers.
    root->addLayout(m_content);
    root->addStretch(1);
    root->addWidget(ui::makeDivider(this));
    root->addWidget(band(this, footer));
}

// Creates m_field and m_line, which are null until then, so it has to run before startValidating
// or trimmedText. `label` must end in a colon, because its last character is cut for the
// accessible name: "New Domain:" becomes "New Domain".
QWidget* AliasDialogFrame::addInputBlock(const QString& label, const QString& placeholder,
                                         const QString& text) {
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    auto* labelRow = new QWidget(this);
    auto* labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->addWidget(mediumLabel(label, labelRow));
    labelLayout->addStretch(1);
    block->addWidget(labelRow);
    m_field = new QLineEdit(text, this);
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(trimSpacesAndTabs(label).chopped(1)); // without the colon
    m_field->setFocus(); // the sheet opens ready for typing, not on Cancel
    block->addWidget(m_field);
    m_line = new StatusLine(this);
    m_line->setObjectName(u"validationLine"_s);
    block->addWidget(m_line);
    m_content->addLayout(block);
    return labelRow;
}

// To be called last in the derived constructor: revalidate uses the virtual check and canConfirm,
// which do not exist yet while the base constructor runs and which read the derived sheet's
// members. The direct call is needed because the initial text was set before the signal was
// connected.
void AliasDialogFrame::startValidating() {
    revalidate(m_field->text());
    connect(m_field, &QLineEdit::textChanged, this, &AliasDialogFrame::revalidate);
}

// Turns the check into one of three displays: no result clears the line, a valid one shows green,
// an invalid one shows red with its reason or a general text. m_result must be stored before
// canConfirm is asked, since validAndPresent reads it.
void AliasDialogFrame::revalidate(const QString& text) {
    m_result = check(text);
    if (!m_result)
        m_line->clear();
    else if (m_result->isValid)
        m_line->show(u"checkmark.circle"_s, ui::namedColor(ui::NamedColor::Green), u"Valid domain"_s);
    else
        m_line->show(u"exclamationmark.triangle"_s, ui::namedColor(ui::NamedColor::Red),
                     m_result->error.value_or(u"Invalid domain"_s));
    m_confirm->setEnabled(canConfirm());
}

QString AliasDialogFrame::trimmedText() const {
    return trimSpacesAndTabs(m_field->text());
}

QWidget* AliasDialogFrame::domainBox(const QList<QWidget*>& parts) {
    auto* box = new QWidget(this);
    box->setObjectName(u"domainBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"QWidget#domainBox { background: %1; border-radius: 8px; }"_s.arg(
        ui::currentColors().controlBackground.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    for (QWidget* part : parts) {
        // The parts may have been created with another parent; here the box takes them over.
        part->setParent(box);
        row->addWidget(part);
    }
    row->addStretch(1);
    return box;
}

// --- the add sheet ---

AddAliasDialog::AddAliasDialog(const ProjectSite& site, OnAdd onAdd, QWidget* parent)
    : AliasDialogFrame(u"Add Domain Alias"_s, u"Add Alias"_s, parent)
    , m_site(AliasSiteInfo::of(site))
    , m_onAdd(std::move(onAdd)) {
    content()->addWidget(buildSiteBlock());
    QWidget* labelRow =
        addInputBlock(u"Domain Alias:"_s, u"Enter domain (e.g., app.local or *.staging.test)"_s, {});
    auto* help = ui::makeButton(u"Help"_s, ui::ButtonKind::Plain, labelRow);
    help->setObjectName(u"helpButton"_s);
    // Keeps Return for the confirm button, so that it does not open the help.
    help->setAutoDefault(false);
    help->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(ui::namedColor(ui::NamedColor::Blue).name()));
    labelRow->layout()->addWidget(help);
    connect(help, &QPushButton::clicked, this, &AddAliasDialog::toggleHelp);
    m_help = buildHelpBox();
    m_help->setVisible(false);
    content()->addWidget(m_help);
    if (!m_site.aliases.isEmpty())
        content()->addWidget(buildExistingAliases());
    setFixedSize(500, 400);
    // Comes after m_site is set and the field exists, as both are used by the first check. The
    // field starts empty, so the sheet opens without a verdict and with the confirm button
    // disabled.
    startValidating();
}

QWidget* AddAliasDialog::buildSiteBlock() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(ui::makeLabel(u"Adding alias for:"_s, ui::TextStyle::Subheadline, block, true));
    auto* name = mediumLabel(m_site.name, this);
    auto* domain = new QLabel(u"("_s + m_site.domain + u")"_s, this);
    domain->setProperty("secondary", true);
    domain->setStyleSheet(u"color: %1;"_s.arg(ui::currentColors().secondaryText.name()));
    layout->addWidget(
        domainBox({symbolLabel(u"globe"_s, ui::namedColor(ui::NamedColor::Blue), 16, this), name, domain}));
    return block;
}

QWidget* AddAliasDialog::buildHelpBox() {
    auto* box = new QWidget(this);
    box->setObjectName(u"helpBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    // The colour is half transparent, so it is written with its alpha part; the plain name() would
    // drop it and give an opaque box.
    box->setStyleSheet(u"QWidget#helpBox { background: %1; border-radius: 8px; }"_s.arg(
        ui::withOpacity(ui::currentColors().controlBackground, 0.5).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(semiboldSubheadline(u"Domain Alias Examples"_s, box));
    auto* examples = new QVBoxLayout;
    examples->setSpacing(8);
    const std::pair<QString, QString> rows[] = {
        {u"app.local"_s, u"Simple local domain"_s},
        {u"staging.myapp.test"_s, u"Staging environment"_s},
        {u"*.dev.test"_s, u"Wildcard for all subdomains"_s},
        {u"api.myapp.test"_s, u"API subdomain"_s},
    };
    for (const auto& [domain, description] : rows)
        examples->addWidget(new ExampleRow(domain, description, box));
    layout->addLayout(examples);
    auto* note = ui::makeLabel(u"Note: Wildcard domains (*.example.test) will match all subdomains but "
                               "require proper DNS configuration."_s,
                               ui::TextStyle::Caption, box, true);
    note->setWordWrap(true);
    note->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(note);
    return box;
}

QWidget* AddAliasDialog::buildExistingAliases() {
    auto* block = new QWidget(this);
    block->setObjectName(u"existingAliases"_s);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(semiboldSubheadline(u"Existing Aliases:"_s, block));
    // Created without a parent because setWidget below hands it to the scroll area.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(4);
    for (const QString& alias : m_site.aliases) {
        auto* row = new QHBoxLayout;
        row->addWidget(symbolLabel(domainSymbol(alias), domainSymbolColor(alias), 11, list));
        auto* text = new QLabel(alias, list);
        text->setFont(domainFont(11, QFont::Normal));
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    auto* scroll = new QScrollArea(block);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet has a fixed size, so a long alias list scrolls within this height instead of
    // pushing the other blocks out.
    scroll->setMaximumHeight(80);
    scroll->setAccessibleName(u"Existing Aliases"_s);
    layout->addWidget(scroll);
    return block;
}

// The sheet cannot grow by itself because its size is fixed, so the height is switched along with
// the box: 400 without help, 600 with it.
void AddAliasDialog::toggleHelp() {
    m_showingHelp = !m_showingHelp;
    m_help->setVisible(m_showingHelp);
    setFixedSize(500, m_showingHelp ? 600 : 400);
}

// Tests run from cheap to specific and the first failure wins: empty text gives no verdict, then
// comes the format, then the clashes with the site's own domains. It is static and works on the
// passed copy, so it can be used without a sheet.
std::optional<ValidationResult> AddAliasDialog::validateAlias(const AliasSiteInfo& site,
                                                              const QString& text) {
    const QString trimmed = trimSpacesAndTabs(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (ValidationResult result = DomainAlias::validate(trimmed); !result.isValid)
        return result;
    const QString lowered = trimmed.toLower();
    if (site.domain == lowered || site.aliases.contains(lowered, Qt::CaseInsensitive))
        return ValidationResult::invalid(kAlreadyConfigured);
    // Reached with a match only if the stored primary domain contains upper-case letters: for
    // "MyApp.test", typing "myapp.test" fails the exact comparison above and matches here. A
    // stored "myapp.test" is already caught above.
    if (lowered == site.domain.toLower())
        return ValidationResult::invalid(u"This is already the primary domain"_s);
    return ValidationResult::valid();
}

std::optional<ValidationResult> AddAliasDialog::check(const QString& text) const {
    return validateAlias(m_site, text);
}

bool AddAliasDialog::canConfirm() const {
    return validAndPresent() && !trimmedText().isEmpty();
}

// Public, so it may be called without the button, hence the repeated canConfirm. The callback runs
// before accept() and must hold a function, as calling an empty std::function throws.
void AddAliasDialog::addAlias() {
    if (!canConfirm())
        return;
    m_onAdd(trimmedText());
    accept();
}

// --- the edit sheet ---

EditAliasDialog::EditAliasDialog(const ProjectSite& site, const QString& currentAlias, OnUpdate onUpdate,
                                 QWidget* parent)
    : AliasDialogFrame(u"Edit Domain Alias"_s, u"Update Alias"_s, parent)
    , m_site(AliasSiteInfo::of(site))
    , m_currentAlias(currentAlias)
    , m_onUpdate(std::move(onUpdate)) {
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(ui::makeLabel(u"Editing alias:"_s, ui::TextStyle::Subheadline, this, true));
    auto* current = new QLabel(currentAlias, this);
    current->setObjectName(u"currentAlias"_s);
    current->setFont(domainFont(13, QFont::Medium));
    block->addWidget(domainBox(
        {symbolLabel(domainSymbol(currentAlias), domainSymbolColor(currentAlias), 16, this), current}));
    content()->addLayout(block);
    // The field starts with the current alias, so the first check finds it valid, yet the confirm
    // button stays disabled until hasChanges is true.
    addInputBlock(u"New Domain:"_s, u"Enter domain"_s, currentAlias);
    setFixedSize(450, 300);
    startValidating();
}

// Unlike when adding, empty text is an error with a message, since the field starts out filled.
// The unchanged alias is accepted before the format check, so an alias already stored is not
// reported as invalid when the sheet opens.
ValidationResult EditAliasDialog::validateAlias(const AliasSiteInfo& site, const QString& currentAlias,
                                                const QString& text) {
    const QString trimmed = trimSpacesAndTabs(text);
    if (trimmed.isEmpty())
        return ValidationResult::invalid(u"Domain cannot be empty"_s);
    if (trimmed == currentAlias)
        return ValidationResult::valid();
    if (ValidationResult result = DomainAlias::validate(trimmed); !result.isValid)
        return result;
    // The alias being replaced makes way for the new text; every other domain of the site stays.
    QStringList others = site.aliases;
    // Without this, changing only the letter case would clash with the alias itself. With domain
    // "shop.test", aliases "a.test" and "b.test" and "a.test" being edited, the list becomes
    // "shop.test", "b.test": "A.test" passes, "B.test" is refused.
    others.removeOne(currentAlias);
    others.prepend(site.domain);
    if (others.contains(trimmed, Qt::CaseInsensitive))
        return ValidationResult::invalid(kAlreadyConfigured);
    return ValidationResult::valid();
}

std::optional<ValidationResult> EditAliasDialog::check(const QString& text) const {
    return validateAlias(m_site, m_currentAlias, text);
}

// Compares exactly, so a change of letter case counts as a change, while added spaces or tabs at
// the ends are trimmed first and do not.
bool EditAliasDialog::hasChanges() const {
    return trimmedText() != m_currentAlias;
}

bool EditAliasDialog::canConfirm() const {
    return validAndPresent() && hasChanges();
}

// Hands over the old alias exactly as the sheet received it, next to the trimmed new text. As in
// the add sheet, the callback must hold a function and runs before the sheet closes.
void EditAliasDialog::updateAlias() {
    if (trimmedText().isEmpty() || !canConfirm())
        return;
    m_onUpdate(m_currentAlias, trimmedText());
    accept();
}

// --- the help box's example row ---

ExampleRow::ExampleRow(const QString& domain, const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* text = new QLabel(domain, this);
    text->setFont(domainFont(11, QFont::Normal));
    text->setStyleSheet(u"background: %1; border-radius: 4px; padding: 2px 6px;"_s.arg(
        palette().color(QPalette::Base).name()));
    row->addWidget(text);
    row->addWidget(ui::makeLabel(QString(QChar(0x2014)), ui::TextStyle::Caption, this, true));
    row->addWidget(ui::makeLabel(description, ui::TextStyle::Caption, this, true));
    row->addStretch(1);
    // Gives the whole row one spoken name, so assistive tools can read domain and purpose
    // together.
    setAccessibleName(domain + u" \u2014 "_s + description);
}

} // namespace velmora::sites::views
