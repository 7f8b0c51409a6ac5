/*
 * Shows a window-modal dialog whose two cards start an import from a file or from a project
 * folder. A click switches the dialog to its busy state and hands a completion to the import
 * function for that source. The completion either returns the dialog to idle, when there is no
 * outcome, or stores the outcome and reports it in a message box. Dismissing that message closes
 * the dialog after a success and leaves it open after a failure. Callbacks hold a QPointer because
 * the dialog deletes itself on closing.
 */
#include "sites/sheets/ImportConfigSheet.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"
#include "settings/views/ConfigImportPanels.h"
#include "sites/sheets/ImportConfigModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>

namespace velmora::sites::sheets {

namespace {

// The tint is painted into the pixmap here, so a later change of colours does not reach a label
// that already exists.
QLabel* namedSymbolLabel(const QString& symbol, const QColor& tint, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, tint).pixmap(size, size));
    label->setAccessibleName(symbol);
    return label;
}

} // namespace

ImportConfigSheet::ImportConfigSheet(VelmoraConfigManager& configManager, QWidget* parent)
    : QDialog(parent)
    , m_configManager(configManager) {
    // openImportConfigSheet() keeps no pointer, so closing is what frees the sheet. Anything that
    // calls back later must therefore check that the sheet still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Import Velmora Configuration"));
    setFixedSize(500, 600);
    auto* root = new QVBoxLayout(this);
    root->setSpacing(20);
    root->setContentsMargins(20, 20, 20, 20);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(namedSymbolLabel(QStringLiteral("doc.badge.plus"), ui::currentColors().accent, 48, this), 0,
                      Qt::AlignHCenter);
    header->addWidget(ui::makeLabel(tr("Import Velmora Configuration"), ui::TextStyle::Title2, this), 0,
                      Qt::AlignHCenter);
    QLabel* lead = ui::makeLabel(tr("Import a site configuration from a velmora.yml file"),
                                 ui::TextStyle::Body, this, true);
    lead->setAlignment(Qt::AlignHCenter);
    header->addWidget(lead);
    root->addLayout(header);
    root->addWidget(ui::makeDivider(this));

    auto* cards = new QVBoxLayout;
    cards->setSpacing(16);
    m_fileCard = makeCard(QStringLiteral("doc.text"), tr("Import from File"),
                          tr("Select a velmora.yml file to import"));
    m_folderCard = makeCard(QStringLiteral("folder"), tr("Import from Project Directory"),
                            tr("Select a project folder containing velmora.yml"));
    connect(m_fileCard, &QPushButton::clicked, this, [this] { startImport(Source::File); });
    connect(m_folderCard, &QPushButton::clicked, this, [this] { startImport(Source::Folder); });
    cards->addWidget(m_fileCard);
    cards->addWidget(m_folderCard);
    root->addLayout(cards);

    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    auto* spinner = new QProgressBar(m_progress);
    // An equal minimum and maximum turn the bar into a busy indicator, as the import reports no
    // percentage.
    spinner->setRange(0, 0);
    spinner->setFixedSize(80, 10);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(tr("Importing"));
    progress->addStretch(1);
    progress->addWidget(spinner);
    progress->addWidget(
        ui::makeLabel(tr("Importing configuration..."), ui::TextStyle::Caption, m_progress, true));
    progress->addStretch(1);
    m_progress->setVisible(false);
    root->addWidget(m_progress);
    root->addStretch(1);
    root->addWidget(buildExample());

    auto* bottom = new QHBoxLayout;
    QPushButton* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, this);
    // QDialog already rejects on plain Escape; this adds the combination with Ctrl, which Qt maps
    // to Command on macOS.
    cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    bottom->addStretch(1);
    root->addLayout(bottom);
}

QPushButton* ImportConfigSheet::makeCard(const QString& symbol, const QString& title,
                                         const QString& subtitle) {
    auto* card = new QPushButton(this);
    card->setObjectName(QStringLiteral("ImportCard"));
    card->setAccessibleName(title);
    // Push buttons in a QDialog are auto-default, so Enter could press one. Turning this off here
    // and on Cancel keeps Enter from starting an import or closing the sheet by accident.
    card->setAutoDefault(false);
    card->setStyleSheet(
        QStringLiteral("QPushButton#ImportCard { padding: 4px 12px; background: %1; border: none; border-radius: 8px; "
                       "text-align: left; } QPushButton#ImportCard:disabled { color: %2; }")
            .arg(ui::currentColors().controlBackground.name(), ui::currentColors().secondaryText.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(namedSymbolLabel(symbol, ui::currentColors().text, 20, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, card));
    texts->addWidget(ui::makeLabel(subtitle, ui::TextStyle::Caption, card, true));
    row->addLayout(texts, 1);
    row->addWidget(namedSymbolLabel(QStringLiteral("chevron.right"), ui::currentColors().secondaryText, 14, card));
    // QPushButton takes its size hint from its own text and icon and ignores a layout placed
    // inside it. Without this minimum the textless button would be too low for its two lines; the
    // row's hint already includes the 12 pixels above and below.
    card->setMinimumHeight(row->sizeHint().height());
    return card;
}

QWidget* ImportConfigSheet::buildExample() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(ui::makeLabel(tr("Example velmora.yml"), ui::TextStyle::Headline, box));
    auto* example = new QLabel(importExampleText(), box);
    example->setObjectName(QStringLiteral("ExampleText"));
    // Plain text keeps the line breaks and the leading spaces that carry the YAML nesting, and
    // stops QLabel from guessing at rich text.
    example->setTextFormat(Qt::PlainText);
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales the system's fixed font instead of naming a size: 10 points become 8.5.
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    example->setFont(mono);
    example->setStyleSheet(
        QStringLiteral("QLabel#ExampleText { background: %1; border: 1px solid %2; "
                       "border-radius: 6px; padding: 8px; }")
            .arg(palette().color(QPalette::Base).name(), ui::currentColors().separator.name()));
    column->addWidget(example);
    return box;
}

// Keeps the flag, both cards and the progress row in step. Disabling both cards is what prevents a
// second import from starting while one runs.
void ImportConfigSheet::setImporting(bool on) {
    m_isImporting = on;
    m_fileCard->setEnabled(!on);
    m_folderCard->setEnabled(!on);
    m_progress->setVisible(on);
}

void ImportConfigSheet::startImport(Source source) {
    // The busy state comes before the import call, so even a completion that ran immediately would
    // leave the cards enabled at the end.
    setImporting(true);
    QPointer<ImportConfigSheet> self(this);
    // The sheet may be closed before the import comes back: the site is still created, but the
    // sheet is never touched afterwards.
    auto completion = [self](const std::optional<VelmoraConfigManager::Outcome>& outcome) {
        if (!self)
            return;
        // No outcome means there is nothing to report: the cards come back without an alert and
        // the user can choose again.
        if (!outcome)
            return self->setImporting(false);
        self->handleImportResult(*outcome);
    };
    if (source == Source::File)
        importConfiguration(this, m_configManager, completion);
    else
        importProject(this, m_configManager, completion);
}

void ImportConfigSheet::handleImportResult(const VelmoraConfigManager::Outcome& outcome) {
    setImporting(false);
    // The message box answers later, when the referenced outcome may be gone, so its callback
    // reads this stored copy.
    m_importResult = outcome;
    QPointer<ImportConfigSheet> self(this);
    ui::MessageBox::inform(this, tr("Import Result"), importResultMessage(outcome), [self](auto) {
        // The sheet may have been closed while the message was up, hence the first test. After a
        // failure nothing happens here, and the sheet stays open for another try.
        if (self && self->m_importResult && self->m_importResult->ok())
            self->accept();
    });
}

// open() returns at once instead of blocking as exec() would; the caller learns nothing about the
// result from this call.
void openImportConfigSheet(VelmoraConfigManager& configManager, QWidget* parent) {
    (new ImportConfigSheet(configManager, parent))->open();
}

} // namespace velmora::sites::sheets
