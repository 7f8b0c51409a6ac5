/*
 * Builds the detail pane of one service out of plain widgets. setService() stores a record and
 * rebuild() creates the whole content anew from it: a header with state and action buttons, a grid
 * of detail values and, for some services, an information card. Nothing is updated in place, so
 * the widgets cannot disagree with the record. Button presses travel outward as a signal, and the
 * helpers at the top know nothing of the pane itself.
 */
#include "serving/views/ServiceDetailView.h"

#include "platform/PrivilegedRunner.h"
#include "serving/views/ServicePresentation.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::serving::views {

namespace {

// Scales relative to the font the label starts with, so sizes follow the application's font. The
// text doubles as the accessible name.
QLabel* label(const QString& text, QWidget* parent, qreal scale = 1.0, bool bold = false) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    l->setAccessibleName(text);
    return l;
}

QLabel* secondary(const QString& text, QWidget* parent, qreal scale = 0.9) {
    QLabel* l = label(text, parent, scale);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// A value that can be marked and copied by mouse or keyboard. The font set by label() is replaced
// by a monospace one that takes over its scaled size in whole points, so `scale` still counts.
QLabel* selectable(const QString& text, QWidget* parent, qreal scale = 1.0) {
    QLabel* l = label(text, parent, scale);
    l->setFont(QFont(QStringLiteral("monospace"), l->font().pointSize()));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long value (a path) wraps, and one without spaces stops at its card's edge rather than
    // widening the pane past the window: it stays whole for selecting, copying and reading.
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setToolTip(text);
    return l;
}

QFrame* card(QWidget* parent, int radius) {
    auto* frame = new QFrame(parent);
    // The style below selects by this name, so background and radius apply to the frame and are
    // not inherited by the labels inside it.
    frame->setObjectName(QStringLiteral("serviceCard"));
    frame->setStyleSheet(
        QStringLiteral("#serviceCard { background: palette(alternate-base); border-radius: %1px; }")
            .arg(radius));
    return frame;
}

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon.pixmap(size, size));
    l->setAccessibleName(name);
    return l;
}

// Builds the top card: icon, name, state line and one button for each action of the record.
// `tapped` is called with the action whose button was pressed.
QWidget* header(const ServiceStatus& s, QWidget* parent,
                const std::function<void(const ServiceAction&)>& tapped) {
    QFrame* box = card(parent, 12);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(16);
    auto* title = new QHBoxLayout;
    title->addWidget(iconLabel(typeIcon(s.type), 40, box, typeSymbol(s.type)));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(label(s.name, box, 1.8, true));
    auto* status = new QHBoxLayout;
    status->setSpacing(12);
    auto* state = new QHBoxLayout;
    state->setSpacing(6);
    state->addWidget(iconLabel(stateIcon(s.status), 14, box, stateSymbol(s.status)));
    QLabel* stateLabel = label(stateText(s.status), box, 0.9);
    stateLabel->setObjectName(QStringLiteral("stateText"));
    // The colour is written into the style as a hex name; a running service gives "color:
    // #30b050".
    stateLabel->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 500;").arg(stateColor(s.status).name()));
    state->addWidget(stateLabel);
    status->addLayout(state);
    // Port and process id are optional, and each label is left out when its value is not set.
    if (s.port)
        status->addWidget(secondary(QStringLiteral("Port ") + identifierText(*s.port), box));
    if (s.processId)
        status->addWidget(secondary(QStringLiteral("PID ") + identifierText(*s.processId), box));
    status->addStretch();
    names->addLayout(status);
    title->addLayout(names);
    title->addStretch();
    column->addLayout(title);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    for (const ServiceAction& a : s.actions) {
        auto* button = new QPushButton(a.title, box);
        button->setAccessibleName(a.title);
        button->setDefault(true);
        // An action that is not enabled still gets its button, greyed out, so the row keeps its
        // layout.
        button->setEnabled(a.isEnabled);
        // Both captures are copies, because the loop variable and the `tapped` reference end
        // before a click can happen. With the card as context, the connection ends when the card
        // is deleted.
        QObject::connect(button, &QPushButton::clicked, box, [a, tapped] { tapped(a); });
        actions->addWidget(button);
    }
    actions->addStretch();
    column->addLayout(actions);
    return box;
}

// Lays the detail values out as cards in two columns, in key order. Without details only the
// heading remains.
QWidget* detailsSection(const ServiceStatus& s, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(label(QStringLiteral("Service Details"), section, 1.1, true));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    QStringList keys = s.details.keys(); // QMap keeps them in plain string order
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QFrame* cell = card(section, 8);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setSpacing(4);
        // Only the caption is in capitals; the value is looked up below with the key as it was
        // stored.
        QLabel* caption = secondary(keys[i].toUpper(), cell, 0.8);
        cellColumn->addWidget(caption);
        QLabel* value = selectable(s.details.value(keys[i]), cell);
        ui::labelValue(caption, value);
        cellColumn->addWidget(value);
        // Fills row by row: entries 0 and 1 go to row 0, entry 2 to row 1, column 0.
        grid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // Equal stretch lets both columns share the width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return section;
}

} // namespace

QWidget* controlInfoRow(const QString& title, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = secondary(title + QLatin1Char(':'), row, 0.85);
    line->addWidget(caption);
    QLabel* v = selectable(value, row, 0.85);
    ui::labelValue(caption, v);
    // The value takes the rest of the row: it ignores its own width so that it wraps.
    line->addWidget(v, 1);
    return row;
}

// Chooses the card by service id, not by type, so a changed id would lose its card. `smtpPort`
// matters only for the mail service. The result may be null, which the caller has to check.
QWidget* serviceInfoCard(const ServiceStatus& service, int smtpPort, QWidget* parent) {
    const QString& serviceId = service.id;
    QString title;
    QList<QPair<QString, QString>> rows;
    if (serviceId == QStringLiteral("caddy")) {
        title = QStringLiteral("Caddy Information");
        // The socket path comes from the record's details. If that key is missing, value() returns
        // an empty string and the row ends after "Unix socket".
        rows = {
            {QStringLiteral("Purpose"), QStringLiteral("Web server and reverse proxy")},
            {QStringLiteral("Features"), QStringLiteral("Automatic HTTPS, HTTP/2, *.test domain fallback")},
            {QStringLiteral("Admin API"), QStringLiteral("Unix socket ") + service.details.value(QStringLiteral("Admin Socket"))},
            {QStringLiteral("Documentation"), QStringLiteral("https://caddyserver.com/docs/")}};
    } else if (serviceId == QStringLiteral("dnsmasq")) {
        title = QStringLiteral("DNSMasq Information");
        rows = {{QStringLiteral("Purpose"), QStringLiteral("Local DNS server for *.test domains")},
                {QStringLiteral("Upstream DNS"), QStringLiteral("Google DNS (8.8.8.8, 8.8.4.4)")},
                {QStringLiteral("Test Command"), QStringLiteral("dig @127.0.0.1 -p 15353 example.test")},
                {QStringLiteral("Resolver Path"), SystemPaths{}.resolverFile}}; // this platform's drop-in
    } else if (serviceId == QStringLiteral("smtp_capture")) {
        title = QStringLiteral("Maildock Information");
        // The test command carries the port passed in: 2525 gives "telnet localhost 2525".
        rows = {{QStringLiteral("Purpose"), QStringLiteral("Development email server")},
                {QStringLiteral("Protocol"), QStringLiteral("SMTP with Maildock enhancements")},
                {QStringLiteral("Email Storage"), QStringLiteral("Local SQLite database")},
                {QStringLiteral("Test Command"),
                 QStringLiteral("telnet localhost ") + QString::number(smtpPort)}};
    } else {
        // Returns before any widget is created, so nothing is left behind in the parent.
        return nullptr;
    }
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("infoCard"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(label(title, box, 1.1, true));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    for (const auto& [name, value] : rows)
        lines->addWidget(controlInfoRow(name, value, box));
    column->addLayout(lines);
    return box;
}

ServiceDetailView::ServiceDetailView(std::function<int()> smtpPort, QWidget* parent)
    : QScrollArea(parent)
    , m_smtpPort(std::move(smtpPort)) {
    // The content is resized with the viewport. Together with the hidden horizontal bar, this
    // makes long values wrap instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the content follows the pane's width
    setAccessibleName(QStringLiteral("Service detail"));
}

// Takes a copy and rebuilds each time, even when the new record equals the old one.
void ServiceDetailView::setService(const ServiceStatus& service) {
    m_service = service;
    rebuild();
}

void ServiceDetailView::rebuild() {
    // Has no parent yet; setWidget() below takes ownership.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(24);
    column->addWidget(header(m_service, content, [this](const ServiceAction& a) { emit actionTapped(a); }));
    column->addWidget(detailsSection(m_service, content));
    // The port is asked for on each rebuild, so a changed setting shows the next time a service is
    // set. Without a port function, 2525 is used.
    if (QWidget* info = serviceInfoCard(m_service, m_smtpPort ? m_smtpPort() : 2525, content))
        column->addWidget(info);
    // Takes up the spare height, so the sections stay together at the top.
    column->addStretch();
    // The content is handed over last because QScrollArea expects the widget's layout to be in
    // place before this call.
    setWidget(content); // deletes the previous content
    m_content = content;
}

} // namespace velmora::serving::views
