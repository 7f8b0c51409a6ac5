#include "sites/views/SiteOverviewCards.h"

#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

QLabel* captionTitle(const QString& title, QWidget* parent) {
    QLabel* label = ui::makeLabel(title, ui::TextStyle::Caption, parent, true);
    label->setStyleSheet(QStringLiteral("font-weight: 500;"));
    return label;
}

QString colorCss(ui::NamedColor color) {
    return QStringLiteral("color: %1;").arg(ui::namedColor(color).name());
}

// The cards sit in grids: full width, rounded by 8 rather than the kit card's 12.
void frameCard(ui::Card* card, int spacing) {
    card->setObjectName(QStringLiteral("overviewCard"));
    ui::setLookStyleSheet(card, [] {
        return QStringLiteral("QFrame#overviewCard { background: %1; border-radius: 8px; }")
            .arg(ui::currentColors().controlBackground.name());
    });
    card->contentLayout()->setContentsMargins(16, 16, 16, 16);
    card->contentLayout()->setSpacing(spacing);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace

QLabel* secondaryItalic(const QString& text, ui::TextStyle style, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, style, parent, true);
    label->setStyleSheet(QStringLiteral("font-style: italic;"));
    return label;
}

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

InfoCard::InfoCard(const QString& title, const QString& value, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 4);
    setAccessibleName(title);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
    m_value->setStyleSheet(QStringLiteral("font-weight: 500;"));
    m_value->setWordWrap(true);
    // Two lines at most; the rest is cut.
    m_value->setMaximumHeight(m_value->fontMetrics().lineSpacing() * 2 + 2);
    contentLayout()->addWidget(m_value);
}

QString InfoCard::value() const {
    return m_value->text();
}

StatusCard::StatusCard(const QString& title, const QString& value, ui::NamedColor color,
                       const QString& symbol, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 8);
    setAccessibleName(title);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("statusCardIcon"));
    ui::followLook(icon, [icon, symbol, color] {
        icon->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(22, 22));
    });
    icon->setAccessibleName(symbol);
    contentLayout()->addWidget(icon);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
    ui::setLookStyleSheet(m_value, [color]() -> QString { return colorCss(color) + QStringLiteral(" font-weight: 600;"); });
    contentLayout()->addWidget(m_value);
}

QString StatusCard::value() const {
    return m_value->text();
}

StatCard::StatCard(const QString& title, const QString& value, ui::NamedColor color, QWidget* parent)
    : ui::Card(parent) {
    frameCard(this, 8);
    setAccessibleName(title);
    contentLayout()->addWidget(captionTitle(title, this));
    m_value = ui::makeLabel(value, ui::TextStyle::Title2, this);
    ui::setLookStyleSheet(m_value, [color]() -> QString { return colorCss(color) + QStringLiteral(" font-weight: 700;"); });
    contentLayout()->addWidget(m_value);
}

QString StatCard::value() const {
    return m_value->text();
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
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    setEnabled(enabled);
    ui::followLook(this, [this] { restyle(); });
}

void QuickActionCard::setCardEnabled(bool enabled) {
    setEnabled(enabled);
    restyle();
}

void QuickActionCard::restyle() {
    const bool enabled = isEnabled();
    const ui::ThemeColors colors = ui::currentColors();
    const QColor tint = ui::namedColor(m_color);
    setIcon(SymbolIcons::icon(m_symbol, enabled ? tint : colors.secondaryText));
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
    command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name);
    row->addWidget(command, 1);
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
        connect(open, &QPushButton::clicked, this, [url, openUrl = std::move(openUrl)] {
            if (const auto parsed = parsedAddress(url); parsed && openUrl)
                openUrl(*parsed);
        });
        row->addWidget(open);
    }
}

} // namespace velmora::sites::views
