/*
 * Builds the template and framework pages of the wizard from selectable cards and keeps them in
 * line with a shared model. Each constructor creates its widgets once, stores them in maps keyed
 * by enum value and ends with refresh(). Data then moves in a circle: a click or pick only calls
 * the model, and refresh() reads the model back to set selection, visibility and picker indexes.
 * The click handlers do not call refresh() themselves, so the page shows a change only once
 * refresh() runs again.
 */
#include "sites/sheets/AddSiteSteps.h"
#include "ui/AccessibleRole.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "sites/sheets/AddSiteCards.h"
#include "sites/sheets/AddSiteWizardModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora::sites::sheets {
namespace {

// The labels lie on top of a clickable card; being transparent to the mouse, they let a click on
// the text reach the card.
QLabel* cardText(const QString& text, ui::TextStyle style, bool secondary, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent, secondary);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Replaces whatever style sheet was set on the label itself, and returns the label so that calls
// can be nested.
QLabel* semibold(QLabel* label) {
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

// A centred card: the symbol, the title and the description under it.
OptionCard* stackedCard(const OptionLook& look, int iconSize, ui::TextStyle titleStyle,
                        ui::TextStyle descriptionStyle, int radius, QWidget* parent) {
    auto* card = new OptionCard(look.displayName, radius, 2, parent);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(4);
    column->addWidget(symbolLabel(look.icon, colorOf(look.color), iconSize, card));
    // The radius also tells the two card kinds apart: template cards use 12 and get a gap of 4,
    // type cards use 8 and get a gap of 8. Changing a radius therefore changes the gap as well.
    column->addSpacing(radius == 12 ? 4 : 8);
    for (QLabel* label : {semibold(cardText(look.displayName, titleStyle, false, card)),
                          cardText(look.description, descriptionStyle, true, card)}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    return card;
}

} // namespace

// The model is held by reference and must outlive the step.
TemplateStep::TemplateStep(AddSiteWizardModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 10, 30, 10);
    column->setSpacing(16);
    for (SiteTemplate value : allSiteTemplates()) {
        OptionCard* card =
            stackedCard(lookOf(value), 36, ui::TextStyle::Title3, ui::TextStyle::Subheadline, 12, this);
        card->setObjectName(rawValue(value));
        card->layout()->setContentsMargins(12, 16, 12, 16);
        // `value` is captured by copy because the loop variable is gone by the time of a click;
        // `this` as context ends the connection with the step.
        connect(card, &QAbstractButton::clicked, this, [this, value] { m_model.chooseTemplate(value); });
        m_cards.insert(value, card);
        column->addWidget(card);
    }
    column->addStretch(1);
    refresh();
}

// Sets each card, not just the new one, so the earlier selection is cleared in the same pass.
void TemplateStep::refresh() {
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelected(it.key() == m_model.selectedTemplate());
}

FrameworkStep::FrameworkStep(AddSiteWizardModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 20);
    column->setSpacing(16);
    // The three builders must run before refresh(), which uses the sections and pickers they
    // create without testing for null.
    column->addWidget(buildTypes());
    column->addWidget(buildFrontend());
    column->addWidget(buildCustom());
    column->addStretch(1);
    refresh();
}

QWidget* FrameworkStep::buildTypes() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(
        semibold(ui::makeLabel(tr("Rails Application Type"), ui::TextStyle::Headline, section)));
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    int col = 0;
    for (RailsConfiguration value : allRailsConfigurations()) {
        OptionCard* card =
            stackedCard(lookOf(value), 28, ui::TextStyle::Subheadline, ui::TextStyle::Caption, 8, section);
        card->setObjectName(rawValue(value));
        card->layout()->setContentsMargins(8, 12, 8, 12);
        // The 24 matches the 12 above and 12 below set as margins on the previous line, which
        // leaves 120 for the content. A fixed height keeps the cards level although their
        // descriptions wrap differently.
        card->setFixedHeight(120 + 24);
        connect(card, &QAbstractButton::clicked, this,
                [this, value] { m_model.chooseRailsConfiguration(value); });
        m_types.insert(value, card);
        grid->addWidget(card, 0, col);
        // The column is advanced only here, after the card was placed in it; equal stretch shares
        // the width evenly among the cards.
        grid->setColumnStretch(col++, 1);
    }
    column->addLayout(grid);
    return section;
}

QWidget* FrameworkStep::buildFrontend() {
    m_frontend = new QWidget(this);
    auto* column = new QVBoxLayout(m_frontend);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        semibold(ui::makeLabel(tr("Frontend Configuration"), ui::TextStyle::Headline, m_frontend)));
    auto* scroll = new QScrollArea(m_frontend);
    // The preset list has a fixed height and scrolls inside it, so adding presets does not make
    // the page taller.
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style sheet below selects by this name, so the two must change together. Its second
    // selector goes through the viewport to the `rows` widget and stops there, leaving the cards
    // inside untouched.
    scroll->setObjectName(QStringLiteral("presetList"));
    // The colour is written with its alpha (HexArgb); a plain #RRGGBB name would lose the 0.3
    // opacity.
    const QColor area = ui::withOpacity(ui::currentColors().controlBackground, 0.3);
    scroll->setStyleSheet(QStringLiteral("#presetList, #presetList > QWidget > QWidget { background: %1; "
                                         "border-radius: 8px; }")
                              .arg(area.name(QColor::HexArgb)));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(8);
    for (RailsPreset value : allRailsPresets()) {
        const OptionLook look = lookOf(value);
        auto* row = new OptionCard(look.displayName, 6, 1, rows);
        row->setObjectName(rawValue(value));
        row->setIdleOpacity(0);
        row->setSelectedOpacity(0.08, 0.3);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        QLabel* icon = symbolLabel(look.icon, colorOf(look.color), 16, row);
        icon->setFixedWidth(20);
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(cardText(look.displayName, ui::TextStyle::Subheadline, false, row));
        texts->addWidget(cardText(look.description, ui::TextStyle::Caption, true, row));
        // The stretch gives the spare width to the texts and pushes the checkmark to the right
        // edge.
        line->addLayout(texts, 1);
        QLabel* check =
            symbolLabel(QStringLiteral("checkmark.circle.fill"), ui::currentColors().accent, 16, row);
        line->addWidget(check);
        connect(row, &QAbstractButton::clicked, this, [this, value] { m_model.choosePreset(value); });
        // Both maps get the same key in the same pass; refresh() walks the first and looks up the
        // second without testing for a missing entry.
        m_presets.insert(value, row);
        m_checkmarks.insert(value, check);
        list->addWidget(row);
    }
    list->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll);
    return m_frontend;
}

QWidget* FrameworkStep::buildCustom() {
    m_custom = new QWidget(this);
    auto* line = new QHBoxLayout(m_custom);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(20);
    // Builds one titled column and returns its combo box. `title` is what is seen and `label` is
    // what assistive tools read; for the JavaScript picker the two differ.
    const auto picker = [this, line](const QString& title, const QString& label) {
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        column->addWidget(semibold(ui::makeLabel(title, ui::TextStyle::Subheadline, m_custom)));
        auto* combo = new ui::ComboBox(m_custom);
        combo->setAccessibleName(label);
        column->addWidget(combo);
        line->addLayout(column, 1);
        return combo;
    };
    m_css = picker(tr("CSS Framework"), tr("CSS Framework"));
    // Items are added in the order of the list, so an item's index is also its position there. The
    // handlers and refresh() both depend on this.
    for (CSSFramework value : allCSSFrameworks())
        m_css->addItem(displayName(value), rawValue(value));
    m_js = picker(tr("JavaScript Build Tool"), tr("JavaScript Framework"));
    for (JSFramework value : allJSFrameworks())
        m_js->addItem(displayName(value), rawValue(value));
    // `activated` fires on a user's choice but not on setCurrentIndex(), so refresh() cannot feed
    // back into the model. Index 4 becomes Postcss; an index outside the list would fall back to
    // the zero value, None.
    connect(m_css, &QComboBox::activated, this,
            [this](int index) { m_model.setCSSFramework(allCSSFrameworks().value(index)); });
    connect(m_js, &QComboBox::activated, this,
            [this](int index) { m_model.setJSFramework(allJSFrameworks().value(index)); });
    return m_custom;
}

void FrameworkStep::refresh() {
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it)
        it.value()->setSelected(it.key() == m_model.selectedRailsConfig());
    for (auto it = m_presets.cbegin(); it != m_presets.cend(); ++it) {
        const bool selected = it.key() == m_model.selectedPreset();
        it.value()->setSelected(selected);
        m_checkmarks.value(it.key())->setVisible(selected);
    }
    // An API app hides both the presets and the pickers, in line with railsNewOptions, which drops
    // their flags. The picks stay in the model and show again when the type changes back.
    const bool api = m_model.selectedRailsConfig() == RailsConfiguration::Api;
    m_frontend->setVisible(!api);
    m_custom->setVisible(!api && m_model.selectedPreset() == RailsPreset::Custom);
    // Holds back the pickers' change signals while they are set from the model; the blocks end
    // when the function returns.
    const QSignalBlocker blockCss(m_css);
    const QSignalBlocker blockJs(m_js);
    // Finds the item by its position in the list, so Bulma selects item 3. A value not in the list
    // would give -1, which leaves the picker with no current item.
    m_css->setCurrentIndex(int(allCSSFrameworks().indexOf(m_model.selectedCSSFramework())));
    m_js->setCurrentIndex(int(allJSFrameworks().indexOf(m_model.selectedJSFramework())));
}

} // namespace velmora::sites::sheets
