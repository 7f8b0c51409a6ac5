/*
 * Shows one domain of a site as a rounded row with its symbol, badges, any validation error and
 * the buttons that apply to it. The domain is checked once, in the constructor, and that result
 * decides the badges, the error text, the open buttons and the outline. The running and SSL states
 * are used only while the buttons are built, so showing a change in them takes a new row.
 */
#include "sites/views/AliasDomainRow.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "sites/views/AliasWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::sites::views {

AliasDomainRow::AliasDomainRow(const QString& domain, bool isPrimary, bool isRunning, bool hasSSL,
                               Actions actions, QWidget* parent)
    : QFrame(parent)
    , m_domain(domain)
    , m_isPrimary(isPrimary)
    , m_check(domain) {
    setObjectName(u"aliasDomainRow"_s);
    setAccessibleName(domain);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(buildDomainLine());
    if (!m_check.isValid && m_check.validationError) {
        auto* reason = ui::makeLabel(*m_check.validationError, ui::TextStyle::Caption, this);
        reason->setObjectName(u"validationError"_s);
        reason->setStyleSheet(u"color: %1;"_s.arg(ui::namedColor(ui::NamedColor::Red).name()));
        left->addWidget(reason);
    }
    row->addLayout(left);
    row->addStretch(1);
    // Fills m_buttons, so it has to run before the loop that places them. The stretch added before
    // pushes the buttons to the right edge.
    addButtons(isRunning, hasSSL, actions);
    for (QPushButton* button : m_buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
}

// The symbol and its colour are chosen from the checked form of the domain, while the label shows
// the text as it was passed in.
QWidget* AliasDomainRow::buildDomainLine() {
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString& normalized = m_check.domain;
    layout->addWidget(symbolLabel(domainSymbol(normalized, true), domainSymbolColor(normalized), 16, line));
    auto* text = new QLabel(m_domain, line);
    text->setObjectName(u"domainText"_s);
    text->setFont(domainFont(13, QFont::Medium));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    if (m_isPrimary)
        layout->addWidget(textBadge(u"PRIMARY"_s, ui::namedColor(ui::NamedColor::Blue), line));
    if (m_check.isWildcard)
        layout->addWidget(textBadge(u"WILDCARD"_s, ui::namedColor(ui::NamedColor::Orange), line));
    if (!m_check.isValid)
        layout->addWidget(
            symbolLabel(u"exclamationmark.triangle.fill"_s, ui::namedColor(ui::NamedColor::Red), 12, line));
    layout->addStretch(1);
    return line;
}

// An action that holds no function gets no button. The order of the calls is the order on screen:
// a running, valid alias without SSL and with all actions set gets HTTP, Edit, Remove.
void AliasDomainRow::addButtons(bool isRunning, bool hasSSL, const Actions& actions) {
    auto add = [this](const QString& text, const Action& action, ui::ButtonKind kind) {
        QPushButton* button = ui::makeButton(text, kind, this);
        ui::setSmallControl(button);
        // Copies the action, because the `actions` reference does not outlive the constructor
        // call.
        connect(button, &QPushButton::clicked, this, [action] { action(); });
        m_buttons.append(button);
    };
    if (isRunning && m_check.isValid) {
        if (actions.onOpenHTTP)
            add(u"HTTP"_s, actions.onOpenHTTP, ui::ButtonKind::Bordered);
        if (hasSSL && actions.onOpenHTTPS)
            add(u"HTTPS"_s, actions.onOpenHTTPS, ui::ButtonKind::Bordered);
    }
    // The primary domain gets neither Edit nor Remove, even if the caller passes those actions.
    if (!m_isPrimary) {
        if (actions.onEdit)
            add(u"Edit"_s, actions.onEdit, ui::ButtonKind::Bordered);
        if (actions.onDelete)
            add(u"Remove"_s, actions.onDelete, ui::ButtonKind::Destructive);
    }
}

QStringList AliasDomainRow::buttonTexts() const {
    QStringList texts;
    for (const QPushButton* button : m_buttons)
        texts.append(button->text());
    return texts;
}

// Finds a button by its exact caption and returns null when the row was built without it, so
// callers have to test the result.
QPushButton* AliasDomainRow::button(const QString& text) const {
    for (QPushButton* button : m_buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

void AliasDomainRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is 1 wide and centred on the path; moving the path in by half a pixel on each
    // side keeps the stroke within the widget instead of cutting it off at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, ui::currentColors().controlBackground);
    // A valid domain is stroked with a transparent pen, so only an invalid one shows a faint red
    // outline.
    const QColor outline =
        m_check.isValid ? QColor(Qt::transparent) : ui::withOpacity(ui::namedColor(ui::NamedColor::Red), 0.3);
    painter.strokePath(shape, QPen(outline, 1));
}

} // namespace velmora::sites::views
