/*
 * Builds the controls of the edit-site form and hands them back through EditSiteForm, without
 * reading a model or connecting a signal. buildEditSiteForm() runs one builder per section from
 * top to bottom; each creates its controls under the body's parent widget and stores those the
 * sheet needs later. Values, picker entries and visibility are the sheet's business, so a freshly
 * built form is still blank. NoticeRow::set() and fillTabChips() are called again on later
 * refreshes and therefore replace what was shown before.
 */
#include "sites/sheets/EditSiteSections.h"
#include "ui/AccessibleRole.h"

#include "ui/Widgets.h"
#include "models/ProjectType.h"
#include "platform/views/SymbolIcons.h"
#include "process/ProcessResolution.h"
#include "sites/sheets/EditSheetFrame.h"
#include "sites/sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace velmora::sites::sheets {

namespace {

// The new layout belongs to the section once it is added, so callers fill it and do not delete it.
QVBoxLayout* block(QVBoxLayout* section, int spacing = 8) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    section->addLayout(layout);
    return layout;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return ui::makeLabel(text, ui::TextStyle::Subheadline, parent, true);
}

// A picker entry with a second, smaller line under its title (the runtime's version).
class SubtitleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // An entry without a subtitle is drawn the standard way. Otherwise the standard drawing is
    // confined to the upper half of the row and the subtitle goes into the lower half, which
    // relies on sizeHint() having doubled the height.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString subtitle = index.data(kSubtitleRole).toString();
        if (subtitle.isEmpty())
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem top = option;
        // In a row 40 high the title gets 40 / 2 + 2 = 22 while the subtitle's area starts at 20.
        // The title thus has two pixels more than its half.
        top.rect.setHeight(option.rect.height() / 2 + 2);
        QStyledItemDelegate::paint(painter, top, index);
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        // The view uses the same painter for the entries that follow, so the smaller font and the
        // paler pen have to be undone.
        painter->save();
        painter->setFont(small);
        painter->setPen(ui::currentColors().secondaryText);
        const QRect below = option.rect.adjusted(6, option.rect.height() / 2, -4, 0);
        painter->drawText(below, Qt::AlignLeft | Qt::AlignVCenter, subtitle);
        painter->restore();
    }
    // Must agree with paint(): an entry of height 20 becomes 40 when it has a subtitle, and stays
    // at 20 when it has none.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(kSubtitleRole).toString().isEmpty())
            size.setHeight(size.height() * 2);
        return size;
    }
};

QComboBox* picker(const QString& name, QWidget* parent) {
    auto* combo = new ui::ComboBox(parent);
    combo->setAccessibleName(name);
    // The sheet adds the entries after the picker is built and refills them later, so the width
    // has to follow the contents each time, not just at the first show.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumSize(200, 26); // entries without an icon would otherwise sit in a squeezed box
    return combo;
}

// noteColor counts only when noteSecondary is false; a secondary note takes its colour from
// makeLabel(). The Gray passed for the Node.js row therefore has no effect.
QWidget* labelRow(const QString& symbol, ui::NamedColor color, const QString& title, const QString& note,
                  ui::NamedColor noteColor, bool noteSecondary, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(14, 14));
    layout->addWidget(icon);
    layout->addWidget(ui::makeLabel(title, ui::TextStyle::Body, row));
    QLabel* noteLabel = ui::makeLabel(note, ui::TextStyle::Caption, row, noteSecondary);
    // name() writes the colour as #rrggbb, so an opacity in it would be lost here.
    if (!noteSecondary)
        noteLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(noteColor).name()));
    layout->addWidget(noteLabel);
    layout->addStretch(1);
    return row;
}

void buildSiteDetails(QVBoxLayout* body, EditSiteForm& form) {
    // The body has to sit in a widget already: a layout without one returns null here, and the
    // controls would be created without a parent.
    QWidget* parent = body->parentWidget();
    QVBoxLayout* section = addSection(body, QObject::tr("Site Details"));
    QVBoxLayout* name = block(section);
    name->addWidget(fieldLabel(QObject::tr("Name"), parent));
    form.name = namedField(QObject::tr("Site Name"), parent);
    name->addWidget(form.name);
    QVBoxLayout* path = block(section);
    path->addWidget(fieldLabel(QObject::tr("Project Path"), parent));
    auto* row = new QHBoxLayout;
    form.path = namedField(QObject::tr("Project Path"), parent);
    // The path changes through the Choose button alone, because each new folder also needs its
    // Procfile detected.
    form.path->setEnabled(false);
    form.choose = ui::makeButton(QObject::tr("Choose..."), ui::ButtonKind::Bordered, parent);
    // Push buttons in a dialog are auto-default, so Return in a text field could otherwise open
    // the folder picker instead of saving.
    form.choose->setAutoDefault(false);
    row->addWidget(form.path, 1);
    row->addWidget(form.choose);
    path->addLayout(row);
    form.procfile = new NoticeRow(parent, false);
    path->addWidget(form.procfile);
}

// For each runtime both the "none available" notice and the picker are created; refreshRuntimes()
// then shows one of the two. Ruby is marked as required and Node.js as optional, in line with
// validate().
void buildRuntimes(QVBoxLayout* body, EditSiteForm& form) {
    QWidget* parent = body->parentWidget();
    QVBoxLayout* section = addSection(body, QObject::tr("Runtime Environments"));
    QVBoxLayout* ruby = block(section);
    ruby->addWidget(labelRow(QStringLiteral("diamond.fill"), ui::NamedColor::Red,
                             QObject::tr("Ruby Environment"), QObject::tr("(Required)"), ui::NamedColor::Red,
                             false, parent));
    form.rubyEmpty = new NoticeRow(parent);
    form.rubyEmpty->set(QStringLiteral("exclamationmark.triangle"), ui::NamedColor::Orange,
                        QObject::tr("No Ruby environments available. Create a Ruby environment first."));
    form.ruby = picker(QObject::tr("Ruby Environment"), parent);
    // The delegate is a child of its picker and goes with it. It reads the second line from
    // kSubtitleRole, which fillPickers() sets.
    form.ruby->setItemDelegate(new SubtitleDelegate(form.ruby));
    form.rubyDetails = new NoticeRow(parent);
    ruby->addWidget(form.rubyEmpty);
    // The alignment keeps the picker at its own width; without it the layout would stretch it
    // across the sheet.
    ruby->addWidget(form.ruby, 0, Qt::AlignLeft);
    ruby->addWidget(form.rubyDetails);

    QVBoxLayout* node = block(section);
    node->addWidget(labelRow(QStringLiteral("leaf.fill"), ui::NamedColor::Green,
                             QObject::tr("Node.js Environment"), QObject::tr("(Optional)"),
                             ui::NamedColor::Gray, true, parent));
    form.nodeEmpty = new NoticeRow(parent);
    form.nodeEmpty->set(QStringLiteral("info.circle"), ui::NamedColor::Blue,
                        QObject::tr("No Node.js environments available. Create one if your project needs "
                                    "JavaScript tooling."));
    form.node = picker(QObject::tr("Node.js Environment"), parent);
    form.node->setItemDelegate(new SubtitleDelegate(form.node));
    form.nodeDetails = new NoticeRow(parent);
    node->addWidget(form.nodeEmpty);
    node->addWidget(form.node, 0, Qt::AlignLeft);
    node->addWidget(form.nodeDetails);

    // Header and text share one container so that the whole summary can be hidden at once. The
    // text is also kept by itself in the form, because it can be hidden while the header stays.
    form.summary = new QWidget(parent);
    auto* summary = new QVBoxLayout(form.summary);
    summary->setContentsMargins(0, 4, 0, 0);
    summary->setSpacing(4);
    auto* header = new NoticeRow(form.summary, false);
    header->set(QStringLiteral("info.circle.fill"), ui::NamedColor::Blue,
                QObject::tr("Environment Configuration"));
    summary->addWidget(header);
    form.summaryText = ui::makeLabel({}, ui::TextStyle::Caption, form.summary, true);
    form.summaryText->setWordWrap(true);
    summary->addWidget(form.summaryText);
    section->addWidget(form.summary);
}

void buildProjectType(QVBoxLayout* body, EditSiteForm& form) {
    QWidget* parent = body->parentWidget();
    QVBoxLayout* column = block(addSection(body, QObject::tr("Project Type")));
    column->addWidget(fieldLabel(QObject::tr("Type"), parent));
    form.type = picker(QObject::tr("Project Type"), parent);
    column->addWidget(form.type, 0, Qt::AlignLeft);
    form.currentType = new NoticeRow(parent);
    column->addWidget(form.currentType);
    auto* tabs = new QVBoxLayout;
    tabs->setContentsMargins(0, 4, 0, 0);
    tabs->setSpacing(4);
    QLabel* title = ui::makeLabel(QObject::tr("Available Tabs:"), ui::TextStyle::Caption, parent);
    title->setStyleSheet(QStringLiteral("font-weight: 500;"));
    tabs->addWidget(title);
    // Kept in the form because its chips are replaced whenever the tabs change. fillTabChips()
    // asks the grid for its parent widget, so the grid must have been added to the section's
    // layouts before the first fill.
    form.tabs = new QGridLayout;
    form.tabs->setHorizontalSpacing(8);
    form.tabs->setVerticalSpacing(4);
    tabs->addLayout(form.tabs);
    column->addLayout(tabs);
}

void buildOrganization(QVBoxLayout* body, EditSiteForm& form) {
    QWidget* parent = body->parentWidget();
    QVBoxLayout* column = block(addSection(body, QObject::tr("Organization")));
    column->addWidget(fieldLabel(QObject::tr("Organization"), parent));
    form.organization = picker(QObject::tr("Organization"), parent);
    column->addWidget(form.organization, 0, Qt::AlignLeft);
    // The container lets the sheet show or hide the dot and its text together.
    form.grouping = new QWidget(parent);
    auto* row = new QHBoxLayout(form.grouping);
    row->setContentsMargins(0, 0, 0, 0);
    // The accent colour lasts only until refreshOrganization() sets the one of the chosen
    // organization.
    form.groupingDot = new ui::StatusDot(ui::currentColors().accent, 8, form.grouping);
    form.groupingText = ui::makeLabel({}, ui::TextStyle::Caption, form.grouping, true);
    row->addWidget(form.groupingDot);
    row->addWidget(form.groupingText, 1);
    column->addWidget(form.grouping);
}

void buildConfiguration(QVBoxLayout* body, EditSiteForm& form) {
    QWidget* parent = body->parentWidget();
    QVBoxLayout* column = block(addSection(body, QObject::tr("Configuration")), 12);
    // A nested block with a gap of 4 keeps the label close to its field, while the checkboxes keep
    // the wider gap of 12.
    QVBoxLayout* domain = block(column, 4);
    domain->addWidget(fieldLabel(QObject::tr("Domain"), parent));
    form.domain = namedField(QObject::tr("Domain (e.g., myapp.test)"), parent);
    // The accessible name leaves out the example that is part of the field's own text.
    form.domain->setAccessibleName(QObject::tr("Domain"));
    form.domain->setToolTip(QObject::tr("Local development domain"));
    domain->addWidget(form.domain);
    form.autoStart = new QCheckBox(QObject::tr("Auto-start on launch"), parent);
    form.autoStart->setAccessibleName(form.autoStart->text());
    form.ssl = new QCheckBox(QObject::tr("Enable SSL"), parent);
    form.ssl->setAccessibleName(form.ssl->text());
    form.ssl->setToolTip(QObject::tr("Generate local SSL certificate for HTTPS"));
    column->addWidget(form.autoStart);
    column->addWidget(form.ssl);
}

} // namespace

// Starts without symbol and text; the row has something to show after the first set().
NoticeRow::NoticeRow(QWidget* parent, bool secondary)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(ui::makeLabel({}, ui::TextStyle::Caption, this, secondary)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Aligned to the top, so that the symbol stays beside the first line when the text wraps.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
}

void NoticeRow::set(const QString& symbol, ui::NamedColor color, const QString& text) {
    // A pixmap cannot tell which symbol it was drawn from, so the name is kept for symbol().
    m_symbol = symbol;
    m_icon->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(14, 14));
    m_text->setText(text);
    // Set along with the text, or assistive tools would go on reading the previous notice.
    m_text->setAccessibleName(text);
}

QString NoticeRow::text() const {
    return m_text->text();
}

void fillTabChips(QGridLayout* grid, const QList<QString>& symbols, const QStringList& titles) {
    // takeAt() hands over the layout item alone; the chip stays a child of the parent widget and
    // would remain visible, so both are deleted. The widget goes first because it is reached
    // through the item. An empty grid returns null and ends the loop.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* parent = grid->parentWidget();
    const QColor secondary = ui::currentColors().secondaryText;
    for (int i = 0; i < titles.size(); ++i) {
        auto* chip = new QFrame(parent);
        // The object name limits the style to the chip. QLabel is a QFrame too, so a plain QFrame
        // rule would also give the labels inside a background and round corners.
        chip->setObjectName(QStringLiteral("TabChip"));
        chip->setAccessibleName(titles[i]);
        chip->setStyleSheet(QStringLiteral("QFrame#TabChip { background: %1; border-radius: 4px; }")
                                .arg(cssColor(ui::withOpacity(secondary, 0.1))));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(4);
        auto* icon = new QLabel(chip);
        // The titles decide how many chips there are. value() gives a default text where the
        // symbols run short, whereas an index past the end would be an error.
        icon->setPixmap(SymbolIcons::icon(symbols.value(i)).pixmap(10, 10));
        row->addWidget(icon);
        row->addWidget(ui::makeLabel(titles[i], ui::TextStyle::Caption2, chip));
        row->addStretch(1);
        chip->setMinimumWidth(100);
        // Four chips to a row: the chip with index 5 goes to row 5 / 4 = 1, column 5 % 4 = 1.
        grid->addWidget(chip, i / 4, i % 4);
    }
}

void buildEditSiteForm(QVBoxLayout* body, EditSiteForm& form) {
    buildSiteDetails(body, form);
    addDivider(body);
    buildRuntimes(body, form);
    addDivider(body);
    buildProjectType(body, form);
    addDivider(body);
    buildOrganization(body, form);
    addDivider(body);
    buildConfiguration(body, form);
    // This divider and the one before the error are kept, unlike those between the sections,
    // because they have to disappear together with the row below them.
    form.runningDivider = addDivider(body);
    auto* running = new NoticeRow(nullptr, true);
    running->set(QStringLiteral("info.circle"), ui::NamedColor::Blue,
                 QObject::tr("Site is currently running. Changes will require a restart to take effect."));
    // The sheet shows and hides the widget that addRow() returns, not the notice inside it. The
    // error below keeps both: the row for its message, the holder for visibility and scrolling.
    form.running = addRow(body, running);
    form.errorDivider = addDivider(body);
    form.error = new ErrorRow;
    form.errorHolder = addRow(body, form.error);
    // Takes up the spare height, so the sections stay together at the top of a tall sheet.
    body->addStretch(1);
}

} // namespace velmora::sites::sheets
