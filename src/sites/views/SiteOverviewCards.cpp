/*
 * Builds the small widgets the site tabs are made of, along with a label helper, a scroll area
 * helper and an address check. The process and address rows lay themselves out once, in their
 * constructors, and have no way to update, so a changed port, process id or running state needs a
 * new row. The action card alone changes afterwards: restyle() derives its icon and colours from
 * the widget's own enabled state. An address row shows its text as given and checks it with
 * parsedAddress() only when Open is clicked.
 */
#include "sites/views/SiteOverviewCards.h"

#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

QString colorCss(ui::NamedColor color) {
    return QStringLiteral("color: %1;").arg(ui::namedColor(color).name());
}

} // namespace

QLabel* secondaryItalic(const QString& text, ui::TextStyle style, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent, true);
    label->setStyleSheet(QStringLiteral("font-style: italic;"));
    return label;
}

// Installs a new layout on `owner`, so `owner` must not have one yet. The area comes back empty;
// the caller sets its content widget, which then follows the area's width because the area is
// resizable.
QScrollArea* addScrollArea(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll);
    return scroll;
}

std::optional<QUrl> parsedAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || text.contains(QLatin1Char(' ')) || !url.isValid() || url.scheme().isEmpty() ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

QuickActionCard::QuickActionCard(const QString& title, const QString& symbol, ui::NamedColor color,
                                 bool enabled, std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_color(color) {
    setObjectName(QStringLiteral("quickActionCard"));
    setText(title);
    setAccessibleName(title);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(22, 22));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(72);
    // An empty `action` is allowed; the click then does nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // Set before restyle() is registered, because restyle() picks its colours from isEnabled().
    setEnabled(enabled);
    ui::followLook(this, [this] { restyle(); });
}

// Use this rather than setEnabled() alone, which would leave the icon and colours of the previous
// state in place.
void QuickActionCard::setCardEnabled(bool enabled) {
    setEnabled(enabled);
    restyle();
}

void QuickActionCard::restyle() {
    const bool enabled = isEnabled();
    const ui::ThemeColors colors = ui::currentColors();
    const QColor tint = ui::namedColor(m_color);
    setIcon(SymbolIcons::icon(m_symbol, enabled ? tint : colors.secondaryText));
    // The tint's background needs HexArgb: plain name() gives #RRGGBB, which drops the 0.1 opacity
    // and would paint the card in the full colour.
    setStyleSheet(
        QStringLiteral("QToolButton#quickActionCard { background: %1; border: none; border-radius: 8px;"
                       " padding: 12px; font-size: 11px; font-weight: 500; color: %2; }")
            .arg(enabled ? ui::withOpacity(tint, 0.1).name(QColor::HexArgb) : colors.controlBackground.name(),
                 enabled ? colors.text.name() : colors.secondaryText.name()));
}

ProcessRow::ProcessRow(const ProjectProcess& process, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("processRow"));
    setAccessibleName(process.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    QLabel* name = ui::makeLabel(process.name, ui::TextStyle::Subheadline, this);
    name->setStyleSheet(QStringLiteral("font-weight: 500;"));
    name->setFixedWidth(120);
    name->setWordWrap(true);
    QLabel* command = ui::makeLabel(process.command, ui::TextStyle::Caption, this, true);
    // Ignored drops the text's own width from the layout, so a long command can't widen the row;
    // it gets what the name, port and process id leave over.
    command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name);
    row->addWidget(command, 1);
    // Tests whether a port is present, not its value; without one the row has no port label at
    // all, and the process id below works alike.
    if (process.port) {
        QLabel* port =
            ui::makeLabel(QStringLiteral(":") + QString::number(*process.port), ui::TextStyle::Caption, this);
        port->setObjectName(QStringLiteral("processPort"));
        port->setStyleSheet(colorCss(ui::NamedColor::Blue));
        row->addWidget(port);
    }
    if (process.pid) {
        QLabel* pid = ui::makeLabel(QStringLiteral("PID: ") + QString::number(*process.pid),
                                    ui::TextStyle::Caption, this, true);
        pid->setObjectName(QStringLiteral("processPid"));
        row->addWidget(pid);
    }
}

URLRow::URLRow(const QString& label, const QString& url, bool isRunning, const std::optional<QString>& domain,
               std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("urlRow"));
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QWidget(this);
    labels->setFixedWidth(120);
    auto* column = new QVBoxLayout(labels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ui::makeLabel(label, ui::TextStyle::Subheadline, labels, true));
    if (domain) {
        QLabel* name = ui::makeLabel(*domain, ui::TextStyle::Caption, labels, true);
        name->setObjectName(QStringLiteral("urlDomain"));
        column->addWidget(name);
    }
    // The last argument selects the secondary colour, so a stopped site's address is muted and a
    // running one's is turned blue below.
    QLabel* address = ui::makeLabel(url, ui::TextStyle::Subheadline, this, !isRunning);
    address->setObjectName(QStringLiteral("urlText"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (isRunning)
        address->setStyleSheet(colorCss(ui::NamedColor::Blue));
    row->addWidget(labels);
    row->addWidget(address);
    row->addStretch(1);
    if (isRunning) {
        QPushButton* open = ui::makeButton(QStringLiteral("Open"), ui::ButtonKind::Bordered, this);
        ui::setSmallControl(open);
        // The lambda keeps its own copy of the text and the callback, since the constructor's
        // parameters are gone by the time of a click. Text that doesn't parse, or an empty
        // callback, makes the click do nothing.
        connect(open, &QPushButton::clicked, this, [url, openUrl = std::move(openUrl)] {
            if (const auto parsed = parsedAddress(url); parsed && openUrl)
                openUrl(*parsed);
        });
        row->addWidget(open);
    }
}

} // namespace velmora::sites::views
