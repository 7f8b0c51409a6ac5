// The cards of the site settings tab.
#include "ui/Widgets.h"
#include "ui/AppStyle.h"
#include "platform/views/SymbolIcons.h"
#include "sites/views/SiteAliasesView.h"
#include "sites/views/SiteSettingsTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

// Makes the heading above an input or a group of controls. The weight is set by a style sheet on
// the label itself, so other labels made by makeLabel() keep theirs.
QLabel* fieldLabel(const QString& text, ui::TextStyle style, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent, true);
    label->setStyleSheet(QStringLiteral("font-weight: 500;"));
    return label;
}

// The symbol is drawn once into a still pixmap in the colour looked up now, so a label made here
// does not follow a later change of colours by itself.
QLabel* symbolLabel(const QString& symbol, ui::NamedColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(size, size));
    return label;
}

// Gives a translucent colour as text for a style sheet. HexArgb keeps the alpha part; the default
// form of name() would drop it and turn a 5% tint into the solid colour.
QString tinted(ui::NamedColor color, double opacity) {
    return ui::withOpacity(ui::namedColor(color), opacity).name(QColor::HexArgb);
}

// An indeterminate progress bar with an optional caption, shown while a check runs.
QWidget* busyIndicator(const QString& caption, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(box);
    // A minimum and maximum of 0 is what makes Qt draw a moving busy bar; with a real range it
    // would stand still at a percentage.
    bar->setRange(0, 0);
    bar->setFixedSize(48, 8);
    bar->setTextVisible(false);
    // The bar shows no text and the caption may be empty, so this name can be all a screen reader
    // has to read out.
    bar->setAccessibleName(QStringLiteral("Validating"));
    row->addWidget(bar);
    // An empty caption adds no label at all, which leaves the bar without a blank gap beside it.
    if (!caption.isEmpty())
        row->addWidget(ui::makeLabel(caption, ui::TextStyle::Caption, box, true));
    return box;
}

} // namespace

// Returns the aliases view as a plain QWidget, so a caller can place it among the other cards
// without knowing its type.
QWidget* makeAliasesCard(ProjectSite& site, const SiteScreenServices& services, QWidget* parent) {
    return new SiteAliasesView(site, services, parent);
}

// Builds the header the cards here share and hands back, through `body`, an empty layout for the
// caller to fill. `body` is written without a check, so it must not be null; `toggle` may be null.
QWidget* SiteSettingsTab::cardFrame(const QString& symbol, ui::NamedColor color, const QString& title,
                                    const QString& subtitle, QVBoxLayout** body, QCheckBox* toggle) {
    auto* card = new ui::Card(this);
    card->setAccessibleName(title);
    card->contentLayout()->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(symbolLabel(symbol, color, 22, card));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, card));
    titles->addWidget(ui::makeLabel(subtitle, ui::TextStyle::Subheadline, card, true));
    header->addLayout(titles);
    header->addStretch(1);
    // The stretch before it pushes the toggle to the trailing edge. A toggle made with another
    // parent becomes a child of the card once the header joins the card's layout.
    if (toggle)
        header->addWidget(toggle);
    card->contentLayout()->addLayout(header);
    *body = new QVBoxLayout;
    (*body)->setSpacing(12);
    // The body is placed in the card before the return, so widgets the caller adds to it later
    // land below the header and belong to the card.
    card->contentLayout()->addLayout(*body);
    return card;
}

// Builds the row of deployment types. A click changes only the draft; the site keeps its type
// until the draft is applied. No segment is checked here, so the group is kept in a member for
// that.
QWidget* SiteSettingsTab::buildDeploymentCard() {
    QVBoxLayout* body = nullptr;
    QWidget* card = cardFrame(QStringLiteral("server.rack"), ui::NamedColor::Blue,
                              QStringLiteral("Deployment Configuration"),
                              QStringLiteral("Choose how this site should be deployed"), &body);
    body->addWidget(fieldLabel(QStringLiteral("Deployment Type"), ui::TextStyle::Subheadline, card));
    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    // A button group is exclusive by default: checking Kamal unchecks None or Hatchbox without
    // further code.
    m_deployment = new QButtonGroup(this);
    const std::pair<QString, QString> types[] = {{QStringLiteral("None"), QStringLiteral("none")},
                                                 {QStringLiteral("Kamal"), QStringLiteral("kamal")},
                                                 {QStringLiteral("Hatchbox"), QStringLiteral("hatchbox")}};
    for (const auto& [label, value] : types) {
        QPushButton* segment = ui::makeButton(label, ui::ButtonKind::Bordered, card);
        segment->setObjectName(QStringLiteral("deploymentType"));
        // Keeps the stored spelling beside the visible label, for example "kamal" for "Kamal", so
        // a segment can be matched with a draft's deploymentType.
        segment->setProperty("value", value);
        // Both the group's exclusive choice and the :checked style rule below depend on the button
        // being checkable.
        segment->setCheckable(true);
        // The chosen segment is filled, like the platform's segmented control.
        segment->setStyleSheet(
            ui::pushButtonRules() +
            QStringLiteral("QPushButton:checked { background: %1; color: white; border-color: %1; }")
                .arg(ui::currentColors().accent.name()));
        m_deployment->addButton(segment);
        picker->addWidget(segment);
        // clicked, unlike toggled, stays silent when code checks a segment, so showing a stored
        // type does not count as an edit. The value is copied into the handler because the array
        // is gone when this method returns. The draft is set before the change is announced.
        connect(segment, &QPushButton::clicked, this, [this, value = value] {
            m_draft.deploymentType = value;
            markDeploymentChanged();
        });
    }
    picker->addStretch(1);
    body->addLayout(picker);
    return card;
}

// Adds a caption and a line edit to `column` and returns the edit for the caller to keep. Both are
// made as children of m_hatchboxCard, so that member must be set before the first call.
QLineEdit* SiteSettingsTab::addField(QVBoxLayout* column, const QString& label, const QString& placeholder,
                                     const QString& help, bool secret) {
    auto* field = new QVBoxLayout;
    field->setSpacing(4);
    field->addWidget(fieldLabel(label, ui::TextStyle::Caption, m_hatchboxCard));
    auto* edit = new QLineEdit(m_hatchboxCard);
    edit->setPlaceholderText(placeholder);
    // A second copy of the hint, which stays readable from the widget even if the visible
    // placeholder is replaced.
    edit->setProperty("placeholder", placeholder);
    edit->setToolTip(help);
    edit->setAccessibleName(label);
    // Password echo only masks what is drawn; text() still returns the token as typed.
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    // textEdited fires for the person's typing but not for setText(), so filling the field from a
    // site does not mark it changed. Unlike the type segments, this handler does not write to the
    // draft itself.
    connect(edit, &QLineEdit::textEdited, this, [this] { markDeploymentChanged(); });
    field->addWidget(edit);
    column->addLayout(field);
    return edit;
}

// Builds the credentials form, its check button and the place for the check's result. The busy
// bar, message row, icon and text are kept in members because they change with each check; none is
// given a starting visibility here.
QWidget* SiteSettingsTab::buildHatchboxCard() {
    QVBoxLayout* body = nullptr;
    // Assigned before anything else is built, because addField() uses this member as the parent of
    // its widgets.
    m_hatchboxCard = cardFrame(QStringLiteral("externaldrive.fill.badge.wifi"), ui::NamedColor::Indigo,
                               QStringLiteral("Hatchbox Deployment"),
                               QStringLiteral("Configure this site for deployment to Hatchbox"), &body);
    body->setContentsMargins(20, 0, 0, 0);
    body->addWidget(
        fieldLabel(QStringLiteral("Hatchbox Configuration"), ui::TextStyle::Subheadline, m_hatchboxCard));
    m_appId = addField(body, QStringLiteral("App ID"), QStringLiteral("Your Hatchbox App ID"),
                       QStringLiteral("The unique identifier for your Hatchbox application"), false);
    m_accountId = addField(body, QStringLiteral("Account ID"), QStringLiteral("Your Hatchbox Account ID"),
                           QStringLiteral("Your Hatchbox account identifier"), false);
    // The two tokens are secrets and pass true, which masks them; the two ids above pass false and
    // stay readable.
    m_deployToken =
        addField(body, QStringLiteral("Deploy Token"), QStringLiteral("Your Hatchbox Deploy Token"),
                 QStringLiteral("The webhook token used in deployment URLs"), true);
    m_bearerToken =
        addField(body, QStringLiteral("Bearer Token"), QStringLiteral("Your Hatchbox Bearer Token"),
                 QStringLiteral("The bearer token for API authentication"), true);
    auto* check = new QHBoxLayout;
    m_validateHatchbox =
        ui::makeButton(QStringLiteral("Validate Configuration"), ui::ButtonKind::Bordered, m_hatchboxCard);
    m_validateHatchbox->setObjectName(QStringLiteral("validateHatchbox"));
    connect(m_validateHatchbox, &QPushButton::clicked, this, &SiteSettingsTab::validateHatchboxConfiguration);
    m_hatchboxBusy = busyIndicator(QStringLiteral("Validating..."), m_hatchboxCard);
    check->addWidget(m_validateHatchbox);
    check->addWidget(m_hatchboxBusy);
    check->addStretch(1);
    body->addLayout(check);
    // Icon and text share one parent widget, so the whole message can be shown or hidden in one
    // step, together with its top margin.
    m_hatchboxMessageRow = new QWidget(m_hatchboxCard);
    auto* message = new QHBoxLayout(m_hatchboxMessageRow);
    message->setContentsMargins(0, 4, 0, 0);
    m_hatchboxIcon = new QLabel(m_hatchboxMessageRow);
    m_hatchboxText = ui::makeLabel(QString(), ui::TextStyle::Caption, m_hatchboxMessageRow, true);
    m_hatchboxText->setObjectName(QStringLiteral("hatchboxMessage"));
    message->addWidget(m_hatchboxIcon);
    // The stretch factor gives the text the rest of the width, while the icon keeps its own size.
    message->addWidget(m_hatchboxText, 1);
    body->addWidget(m_hatchboxMessageRow);
    auto* help = new QFrame(m_hatchboxCard);
    // The style rule below selects by this name. QLabel is itself a QFrame, so a rule for plain
    // QFrame would also paint the tint and round corners behind each line of help. Name and
    // selector must change together.
    help->setObjectName(QStringLiteral("hatchboxHelp"));
    help->setStyleSheet(QStringLiteral("QFrame#hatchboxHelp { background: %1; border-radius: 8px; }")
                            .arg(tinted(ui::NamedColor::Blue, 0.05)));
    auto* lines = new QVBoxLayout(help);
    lines->setContentsMargins(12, 16, 12, 8);
    lines->setSpacing(2);
    lines->addWidget(
        fieldLabel(QStringLiteral("How to find your Hatchbox credentials:"), ui::TextStyle::Caption, help));
    for (const QString& line :
         {QStringLiteral("• App ID: Found in your app's URL or settings page"),
          QStringLiteral("• Account ID: Available in your account settings"),
          QStringLiteral("• Deploy Token: Webhook token from deployment URL"),
          QStringLiteral("• Bearer Token: API token for authentication (from account settings)")})
        lines->addWidget(ui::makeLabel(line, ui::TextStyle::Caption, help, true));
    body->addWidget(help);
    return m_hatchboxCard;
}

// Builds the bar that offers to discard or save the draft. The save button and the error label are
// kept in members so they can be updated later; the discard button needs only its connection.
QWidget* SiteSettingsTab::buildUnsavedBar() {
    m_unsavedBar = new QFrame(this);
    // Must match the selector in the style sheet below, which keeps the background off the labels
    // inside the bar.
    m_unsavedBar->setObjectName(QStringLiteral("unsavedBar"));
    m_unsavedBar->setStyleSheet(QStringLiteral("QFrame#unsavedBar { background: %1; border-radius: 8px; }")
                                    .arg(tinted(ui::NamedColor::Orange, 0.1)));
    auto* column = new QVBoxLayout(m_unsavedBar);
    auto* row = new QHBoxLayout;
    row->addWidget(
        symbolLabel(QStringLiteral("exclamationmark.circle.fill"), ui::NamedColor::Orange, 16, m_unsavedBar));
    QLabel* text =
        ui::makeLabel(QStringLiteral("You have unsaved changes"), ui::TextStyle::Subheadline, m_unsavedBar);
    text->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 500;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    row->addWidget(text);
    row->addStretch(1);
    QPushButton* discard = ui::makeButton(QStringLiteral("Discard"), ui::ButtonKind::Bordered, m_unsavedBar);
    QPushButton* save =
        ui::makeButton(QStringLiteral("Save Changes"), ui::ButtonKind::Prominent, m_unsavedBar);
    connect(discard, &QPushButton::clicked, this, &SiteSettingsTab::discardChanges);
    connect(save, &QPushButton::clicked, this, &SiteSettingsTab::saveChanges);
    m_saveButton = save;
    row->addWidget(discard);
    row->addSpacing(8);
    row->addWidget(save);
    column->addLayout(row);
    // Starts empty and sits inside the bar, so a failed save can be explained next to the button
    // that caused it, and the text is hidden whenever the bar is.
    m_saveErrorLabel = ui::makeLabel(QString(), ui::TextStyle::Caption, m_unsavedBar);
    m_saveErrorLabel->setObjectName(QStringLiteral("saveError"));
    m_saveErrorLabel->setWordWrap(true);
    m_saveErrorLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Red).name()));
    column->addWidget(m_saveErrorLabel);
    return m_unsavedBar;
}

// Builds the Caddy editor with its switch, check button and examples. The switch is made first
// because cardFrame() puts it into the header.
QWidget* SiteSettingsTab::buildCaddyCard() {
    m_enableCaddy = new QCheckBox(QStringLiteral("Enable"), this);
    m_enableCaddy->setAccessibleName(QStringLiteral("Enable"));
    // toggled also fires when code sets the box. The m_showing guard keeps loading a site's stored
    // value from being handled as the person's own switch.
    connect(m_enableCaddy, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            customCaddyToggled(on);
    });
    QVBoxLayout* body = nullptr;
    QWidget* card = cardFrame(
        QStringLiteral("server.rack"), ui::NamedColor::Orange, QStringLiteral("Custom Caddy Configuration"),
        QStringLiteral("Override the default reverse proxy configuration"), &body, m_enableCaddy);
    // Everything under the header lives in this one widget, so it can be hidden or disabled as a
    // whole while the switch in the header stays usable.
    m_caddyBody = new QWidget(card);
    auto* column = new QVBoxLayout(m_caddyBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        fieldLabel(QStringLiteral("Caddyfile Configuration"), ui::TextStyle::Subheadline, m_caddyBody));
    // The list is fixed text, so a template variable that is added or renamed elsewhere has to be
    // changed here by hand.
    QLabel* hint = ui::makeLabel(QStringLiteral("Available template variables: {{domain}}, {{port}}, "
                                                "{{ssl_cert_path}}, {{ssl_key_path}}, {{project_path}}"),
                                 ui::TextStyle::Caption, m_caddyBody, true);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 6px 12px;")
                            .arg(tinted(ui::NamedColor::Blue, 0.1)));
    column->addWidget(hint);
    m_editor = new QPlainTextEdit(m_caddyBody);
    m_editor->setAccessibleName(QStringLiteral("Caddyfile Configuration"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    m_editor->setFont(mono);
    m_editor->setMinimumHeight(120);
    // textChanged fires for typing and for text set by code alike. Without the guard, loading a
    // site would write into the draft and mark it changed; outside loading, both kinds of change
    // reach the draft here.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        // The draft takes the new text first, so markCaddyConfigChanged() already finds it there.
        m_draft.customCaddyConfig = m_editor->toPlainText();
        markCaddyConfigChanged();
    });
    column->addWidget(m_editor);
    auto* check = new QHBoxLayout;
    m_validateCaddy =
        ui::makeButton(QStringLiteral("Validate Configuration"), ui::ButtonKind::Bordered, m_caddyBody);
    m_validateCaddy->setObjectName(QStringLiteral("validateCaddy"));
    connect(m_validateCaddy, &QPushButton::clicked, this, &SiteSettingsTab::validateCaddyConfiguration);
    m_caddyBusy = busyIndicator(QString(), m_caddyBody);
    check->addWidget(m_validateCaddy);
    check->addWidget(m_caddyBusy);
    check->addStretch(1);
    column->addLayout(check);
    m_caddyText = ui::makeLabel(QString(), ui::TextStyle::Caption, m_caddyBody);
    m_caddyText->setObjectName(QStringLiteral("caddyMessage"));
    m_caddyText->setWordWrap(true);
    column->addWidget(m_caddyText);
    column->addWidget(fieldLabel(QStringLiteral("Common Examples:"), ui::TextStyle::Caption, m_caddyBody));
    const std::pair<QString, QString> examples[] = {
        {QStringLiteral("Basic Auth"), basicAuthExample()},
        {QStringLiteral("Custom Headers"), customHeadersExample()},
        {QStringLiteral("Path Routing"), pathRoutingExample()}};
    for (const auto& [title, snippet] : examples) {
        QPushButton* example = ui::makeButton(title, ui::ButtonKind::Plain, m_caddyBody);
        example->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; text-align: left;")
                                   .arg(ui::namedColor(ui::NamedColor::Blue).name()));
        // The snippet is copied into the handler, since the array it comes from ends with this
        // method while the button lives on.
        connect(example, &QPushButton::clicked, this, [this, snippet = snippet] { insertExample(snippet); });
        column->addWidget(example, 0, Qt::AlignLeft);
    }
    body->addWidget(m_caddyBody);
    return card;
}

} // namespace velmora::sites::views
