/*
 * Runs the edit-site dialog by tying the controls from buildEditSiteForm() to an EditSiteModel.
 * Input goes from a control's signal into a field of the model, and refresh() draws the form from
 * the model again after typing or picking. Changes made elsewhere arrive as signals of the
 * context, the site or the model and end in the same refresh(). Refilling the pickers loses their
 * selection, so fillPickers() has to be followed by a refresh. The Save button closes the dialog
 * only when saveChanges() returns true.
 */
#include "sites/sheets/EditSiteSheet.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "models/ModelContext.h"
#include "models/SiteDetailTab.h"
#include "platform/views/SymbolIcons.h"
#include "process/ProcessResolution.h"
#include "sites/sheets/EditSheetFrame.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace velmora::sites::sheets {

namespace {

struct TypeLook {
    QString symbol;
    ui::NamedColor color;
};

// Generic leaves the switch by its break and shares the folder symbol with any value the cases do
// not name.
TypeLook lookOf(ProjectType type) {
    switch (type) {
    case ProjectType::Rails:
        return {QStringLiteral("diamond.fill"), ui::NamedColor::Red};
    case ProjectType::NodeJs:
        return {QStringLiteral("leaf.fill"), ui::NamedColor::Green};
    case ProjectType::Mixed:
        return {QStringLiteral("square.stack.3d.up.fill"), ui::NamedColor::Purple};
    case ProjectType::Generic:
        break;
    }
    return {QStringLiteral("folder.fill"), ui::NamedColor::Gray};
}

QIcon dot(const QColor& color) {
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined contents, so it has to be cleared before the circle is drawn.
    // The circle of 8 sits in the middle of 16: (16 - 8) / 2 = 4 on each side.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 8, 8));
    return QIcon(pixmap);
}

// A colour text that cannot be read falls back to the theme's accent. The picker's dots and the
// grouping dot both come through here and so agree.
QColor organizationColor(const Organization& organization) {
    return ui::colorFromHex(organization.color()).value_or(ui::currentColors().accent);
}

// The environment behind a picker entry, by its id.
RuntimeEnvironment* environmentAt(const ModelContext& context, const QComboBox* combo) {
    // The "No Node.js Environment" entry carries no data, and neither does a picker with nothing
    // selected; both give an invalid value and thus no environment.
    const QVariant id = combo->currentData();
    return id.isValid() ? context.environment(id.toUuid()) : nullptr;
}

// Invalid data selects the first entry, which means "none" in the Node.js and organization
// pickers. Ruby has no such entry, so refreshRuntimes() corrects the index afterwards. Data that
// no entry holds makes findData() return -1, which clears the selection.
void selectData(QComboBox* combo, const QVariant& data) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(data.isValid() ? combo->findData(data) : 0);
}

} // namespace

EditSiteSheet::EditSiteSheet(ModelContext& context, ProjectSite& site,
                             EditSiteModel::CertificateWork certificateWork, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_model(new EditSiteModel(context, site, std::move(certificateWork), this)) {
    const EditSheetFrame frame = buildEditSheetFrame(*this, tr("Edit Site"), tr("Save Changes"), 500, 600);
    m_save = frame.confirm;
    m_scroll = frame.scroll;
    buildEditSiteForm(frame.body, m_form);
    // Filled once, since the types do not change while the sheet is open. The raw value stored
    // with each entry is what the picker's handler reads and refreshProjectType() searches for.
    for (ProjectType type : allProjectTypes) {
        const TypeLook look = lookOf(type);
        m_form.type->addItem(SymbolIcons::icon(look.symbol, ui::namedColor(look.color)),
                             resolution::projectKindName(rawValue(type)), rawValue(type));
    }
    // Name and domain are put into their fields here and not by refresh(): setText() during typing
    // would move the cursor to the end.
    m_form.name->setText(m_model->name);
    m_form.path->setText(m_model->projectPath);
    m_form.domain->setText(m_model->customDomain);
    fillPickers();
    connectForm();
    // The order matters. forgetRemovedRecords() emits changed(), and the refresh() that follows
    // selects the right entries in the new lists. The other way round, the pickers would be left
    // on whatever entry the refill made current.
    connect(&context, &ModelContext::objectsChanged, this, [this] {
        fillPickers();
        m_model->forgetRemovedRecords();
    });
    connect(&site, &PersistentModel::changed, this, &EditSiteSheet::refresh);
    connect(m_model, &EditSiteModel::changed, this, &EditSiteSheet::refresh);
    refresh();
}

void EditSiteSheet::connectForm() {
    // textEdited reports the user's typing and not setText(), so filling the fields does not write
    // back into the model.
    connect(m_form.name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->name = text;
        refresh();
    });
    connect(m_form.domain, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->customDomain = text;
        refresh();
    });
    connect(m_form.choose, &QPushButton::clicked, this, &EditSiteSheet::chooseFolder);
    // Unlike the other signals used here, toggled also fires when refresh() calls setChecked().
    // That does no harm, because the value written back is the one just read from the model. No
    // refresh follows, as nothing else in the form depends on the two checkboxes.
    connect(m_form.autoStart, &QCheckBox::toggled, this, [this](bool on) { m_model->autoStart = on; });
    connect(m_form.ssl, &QCheckBox::toggled, this, [this](bool on) { m_model->enableSSL = on; });
    // activated comes from a choice by the user and not from setCurrentIndex(), so refreshing the
    // selection cannot start this handler.
    connect(m_form.ruby, &QComboBox::activated, this, [this] {
        m_model->selectedRubyEnvironment = environmentAt(m_context, m_form.ruby);
        refresh();
    });
    connect(m_form.node, &QComboBox::activated, this, [this] {
        m_model->selectedNodeEnvironment = environmentAt(m_context, m_form.node);
        refresh();
    });
    connect(m_form.type, &QComboBox::activated, this, [this] {
        m_model->selectedProjectType =
            projectTypeFromRaw(m_form.type->currentData().toString()).value_or(ProjectType::Generic);
        refresh();
    });
    connect(m_form.organization, &QComboBox::activated, this, [this] {
        const QVariant id = m_form.organization->currentData();
        m_model->selectedOrganization = id.isValid() ? m_context.organization(id.toUuid()) : nullptr;
        refresh();
    });
    // On failure saveChanges() has already emitted changed(), so the message is in the form and
    // the sheet just stays open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_model->saveChanges())
            accept();
    });
}

// Clearing and refilling would send index changes for entries the user did not pick, so each
// picker's signals are blocked meanwhile. The selection is not restored here; the caller has to
// let refresh() run.
void EditSiteSheet::fillPickers() {
    auto fill = [](QComboBox* combo, const QList<RuntimeEnvironment*>& list, const QString& prefix,
                   bool empty) {
        const QSignalBlocker block(combo);
        combo->clear();
        // Only Node.js gets an entry for "none", because a Ruby environment is required.
        // refreshRuntimes() counts on this extra entry.
        if (empty)
            combo->addItem(QObject::tr("No Node.js Environment"));
        for (RuntimeEnvironment* environment : list) {
            combo->addItem(environment->name(), environment->id());
            // addItem() stores the id under Qt::UserRole, so the subtitle needs a role of its own.
            // count() - 1 is the entry just added.
            combo->setItemData(combo->count() - 1, QString(prefix + environment->version()), kSubtitleRole);
        }
    };
    fill(m_form.ruby, m_model->rubyRuntimes(), QStringLiteral("Ruby "), false);
    fill(m_form.node, m_model->nodeRuntimes(), QStringLiteral("Node.js "), true);
    const QSignalBlocker block(m_form.organization);
    m_form.organization->clear();
    m_form.organization->addItem(tr("No Organization"));
    for (Organization* organization : m_model->organizations())
        m_form.organization->addItem(dot(organizationColor(*organization)), organization->name(),
                                     organization->id());
}

// The model's constructor leaves the organization and the Procfile unset. They are looked up when
// the sheet appears, and the model's changed() brings them into the form.
void EditSiteSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_model->loadSiteData();
}

void EditSiteSheet::chooseFolder() {
    // The picker answers through a callback, and the sheet may be gone by then; the guarded
    // pointer turns such a late answer into nothing. A cancelled picker's empty path is ignored by
    // the model.
    QPointer<EditSiteSheet> self(this);
    ui::FileDialog::openFolder(this, tr("Choose Project Folder"), m_model->projectPath,
                               [self](const QString& path) {
                                   if (self)
                                       self->m_model->handleProjectFolderSelection(path);
                               });
}

// Draws the form from the model and can run at any time and any number of times. It changes no
// field of the model, so being called from the model's own changed() does not lead to a loop.
void EditSiteSheet::refresh() {
    if (m_form.path->text() != m_model->projectPath)
        m_form.path->setText(m_model->projectPath);
    const auto notice =
        procfileNotice(m_model->detectedProcfileType, m_model->projectPath, m_model->selectedProjectType);
    m_form.procfile->setVisible(notice.has_value());
    if (notice) {
        // Built once, on the first call. A new Kind needs an entry here, since value() would
        // otherwise return a null name and a default colour.
        static const QMap<ProcfileNotice::Kind, QPair<const char*, ui::NamedColor>> looks{
            {ProcfileNotice::Kind::Found, {"checkmark.circle.fill", ui::NamedColor::Green}},
            {ProcfileNotice::Kind::RailsMissing, {"exclamationmark.triangle", ui::NamedColor::Orange}},
            {ProcfileNotice::Kind::NodeMissing, {"info.circle", ui::NamedColor::Blue}},
            {ProcfileNotice::Kind::OtherMissing, {"info.circle", ui::NamedColor::Blue}}};
        const auto look = looks.value(notice->kind);
        m_form.procfile->set(QString::fromLatin1(look.first), look.second, notice->text);
    }
    refreshRuntimes();
    refreshProjectType();
    refreshOrganization();
    m_form.autoStart->setChecked(m_model->autoStart);
    m_form.ssl->setChecked(m_model->enableSSL);
    // The model's pointer to the site is guarded and becomes null when the record is destroyed
    // while the sheet is open.
    const bool running = m_model->site() && m_model->site()->isRunning();
    m_form.runningDivider->setVisible(running);
    m_form.running->setVisible(running);
    // Compared before setMessage(), after which the two texts would be equal and no error would
    // count as new. An unchanged message does not scroll the form again on later refreshes.
    const bool newError =
        m_form.error->message() != m_model->errorMessage && !m_model->errorMessage.isEmpty();
    m_form.error->setMessage(m_model->errorMessage);
    m_form.errorDivider->setVisible(!m_model->errorMessage.isEmpty());
    m_form.errorHolder->setVisible(!m_model->errorMessage.isEmpty());
    m_save->setEnabled(m_model->isFormValid() && !m_model->isLoading);
    // The row was made visible just now and has no final position until the layout has run, so
    // scrolling waits for the next turn of the event loop. With the sheet as context, the call is
    // dropped if the sheet is destroyed first.
    if (newError) // the row sits below the form: bring it into view
        QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_form.errorHolder); });
}

void EditSiteSheet::refreshRuntimes() {
    RuntimeEnvironment* ruby = m_model->selectedRubyEnvironment.data();
    RuntimeEnvironment* node = m_model->selectedNodeEnvironment.data();
    // The thresholds differ because the Node.js picker starts with its "none" entry: without
    // runtimes it holds 1 entry, with two it holds 3. The Ruby picker holds runtimes alone.
    const bool hasRubies = m_form.ruby->count() > 0;
    const bool hasNodes = m_form.node->count() > 1;
    m_form.rubyEmpty->setVisible(!hasRubies);
    m_form.ruby->setVisible(hasRubies);
    selectData(m_form.ruby, ruby ? QVariant(ruby->id()) : QVariant());
    if (!ruby)
        m_form.ruby->setCurrentIndex(-1); // no empty entry: nothing shown until one is picked
    m_form.rubyDetails->setVisible(hasRubies && ruby != nullptr);
    if (ruby) {
        QString text = QStringLiteral("Ruby ") + ruby->version();
        // The configuration and the gemset name may each be absent, in which case the version
        // stands alone. With a gemset called "shop" the line reads "Ruby 3.3.0 • Gemset: shop".
        if (const auto config = ruby->configuration().ruby; config && config->gemsetName)
            text += QStringLiteral(" \u2022 Gemset: ") + *config->gemsetName;
        m_form.rubyDetails->set(QStringLiteral("diamond.fill"), ui::NamedColor::Red, text);
    }
    m_form.nodeEmpty->setVisible(!hasNodes);
    m_form.node->setVisible(hasNodes);
    selectData(m_form.node, node ? QVariant(node->id()) : QVariant());
    m_form.nodeDetails->setVisible(hasNodes && node != nullptr);
    if (node) {
        QString text = QStringLiteral("Node.js ") + node->version();
        if (const auto config = node->configuration().nodejs)
            text += QStringLiteral(" \u2022 ") + displayName(config->packageManager);
        m_form.nodeDetails->set(QStringLiteral("leaf.fill"), ui::NamedColor::Green, text);
    }
    const auto summary = environmentSummary(ruby != nullptr, node != nullptr);
    m_form.summary->setVisible(summary.has_value());
    m_form.summaryText->setText(summary.value_or(QString()));
    m_form.summaryText->setVisible(summary && !summary->isEmpty());
}

void EditSiteSheet::refreshProjectType() {
    const ProjectType type = m_model->selectedProjectType;
    selectData(m_form.type, rawValue(type));
    const TypeLook look = lookOf(type);
    m_form.currentType->set(look.symbol, look.color, resolution::projectKindName(rawValue(type)));
    QStringList symbols;
    QStringList titles;
    for (SiteDetailTab tab : tabsFor(type)) {
        symbols.append(icon(tab));
        titles.append(rawValue(tab));
    }
    // refresh() runs on each keystroke in the name and domain fields, so the chips are deleted and
    // rebuilt only when the titles differ. m_shownTabs starts empty, which makes the first call
    // fill the grid.
    if (m_shownTabs != titles) {
        fillTabChips(m_form.tabs, symbols, titles);
        m_shownTabs = titles;
    }
}

void EditSiteSheet::refreshOrganization() {
    Organization* organization = m_model->selectedOrganization.data();
    // Without an organization the invalid value selects "No Organization", the first entry, and
    // the grouping line is hidden.
    selectData(m_form.organization, organization ? QVariant(organization->id()) : QVariant());
    m_form.grouping->setVisible(organization != nullptr);
    if (organization) {
        m_form.groupingDot->setColor(organizationColor(*organization));
        m_form.groupingText->setText(tr("Site will be grouped under ") + organization->name());
    }
}

// open() shows the sheet and returns at once, so the caller learns nothing here about whether the
// edit was saved. The sheet is created on the heap because it has to outlast this function.
void openEditSiteSheet(ModelContext& context, ProjectSite& site,
                       EditSiteModel::CertificateWork certificateWork, QWidget* parent) {
    (new EditSiteSheet(context, site, std::move(certificateWork), parent))->open();
}

} // namespace velmora::sites::sheets
