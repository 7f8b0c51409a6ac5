// The header, mode bar and connection status view of the database manager page.
#include "database/TableMetadataService.h"
#include "database/views/schema/DatabaseManagerView.h"
#include "database/views/schema/SchemaWidgets.h"
#include "database/views/schema/SchemaTexts.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

using State = DatabaseConnectionManager::ConnectionStatus::State;

// How a connection state looks in both places that show it: the header pill uses the colour and
// the pill text, the status view the colour, symbol, title and description.
struct StateLook {
    ui::NamedColor color;
    QString pill;
    QString symbol;
    QString title;
    QString description;
};

// The connected state fills in only the colour and the pill text, since refreshConnectionState()
// builds no status view for it. For an error, the description is the message the connection
// reported.
StateLook lookOf(const DatabaseConnectionManager::ConnectionStatus& status) {
    switch (status.state) {
    case State::Disconnected:
        return {ui::NamedColor::Gray, QStringLiteral("Disconnected"), QStringLiteral("circle"),
                QStringLiteral("Not Connected"), QStringLiteral("Connect to your Rails database to browse tables and data")};
    case State::Connecting:
        return {ui::NamedColor::Orange, QStringLiteral("Connecting..."), QStringLiteral("arrow.clockwise.circle"),
                QStringLiteral("Connecting to Database"), QStringLiteral("Establishing connection to your Rails database...")};
    case State::Connected: return {ui::NamedColor::Green, QStringLiteral("Connected"), {}, {}, {}};
    case State::Error:
        return {ui::NamedColor::Red, QStringLiteral("Error"), QStringLiteral("exclamationmark.triangle.fill"),
                QStringLiteral("Connection Failed"), status.error};
    }
    // Reached only by a value outside the enumerators. Having no default case lets the compiler
    // warn when a new state is not handled.
    return {};
}

// Plain pointers are enough because they lead to string literals, which live as long as the
// program. They are read as Latin-1, so the texts have to stay within it.
struct ModeLook {
    const char* symbol;
    const char* help;
};

ModeLook modeLook(DatabaseManagerView::ViewMode mode) {
    switch (mode) {
    case DatabaseManagerView::ViewMode::Browser: return {"list.bullet.rectangle", "Browse tables and metadata"};
    case DatabaseManagerView::ViewMode::Data: return {"tablecells", "View and edit table data"};
    case DatabaseManagerView::ViewMode::Structure: return {"building.columns", "Inspect table structure"};
    case DatabaseManagerView::ViewMode::Query: return {"doc.text", "Execute SQL queries"};
    }
    return {"", ""};
}

// The #name selector limits the colour to the one widget with that object name; a bare rule would
// be inherited by its children. The object name must therefore be set before the result is useful:
// "modeBar" yields "#modeBar { background: ...; }".
QString background(const QString& name) {
    return QStringLiteral("#%1 { background: %2; }").arg(name, ui::currentColors().controlBackground.name());
}

} // namespace

// Titles at the left, the status pill and buttons at the right, and the info row below. It creates
// the pill and the refresh button that refreshConnectionState() writes to, so it has to run before
// that.
QWidget* DatabaseManagerView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("managerHeader"));
    header->setStyleSheet(background(header->objectName()));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(makeSemiboldLabel(QStringLiteral("Database Manager"), ui::TextStyle::Title2, header));
    titles->addWidget(ui::makeLabel(QStringLiteral("Browse and manage your Rails database"), ui::TextStyle::Subheadline,
                                    header, true));
    titleRow->addLayout(titles);
    titleRow->addStretch(1);

    m_pillBox = new QWidget(header);
    m_pillBox->setObjectName(QStringLiteral("statusPill"));
    auto* pill = new QHBoxLayout(m_pillBox);
    pill->setContentsMargins(8, 4, 8, 4);
    pill->setSpacing(6);
    // Grey and without text for now; the first refreshConnectionState() gives the dot, label and
    // background their real look.
    m_dot = new ui::StatusDot(Qt::gray, 8, m_pillBox);
    pill->addWidget(m_dot);
    m_pill = ui::makeLabel({}, ui::TextStyle::Caption, m_pillBox);
    pill->addWidget(m_pill);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    // Keeps the pill as large as its text needs, so its tinted background does not stretch with
    // the header.
    m_pillBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls->addWidget(m_pillBox, 0, Qt::AlignVCenter);
    m_refresh = new QToolButton(header);
    m_refresh->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise")));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    connect(m_refresh, &QToolButton::clicked, this, &DatabaseManagerView::refresh);
    controls->addWidget(m_refresh);
    m_reconnect = ui::makeButton(QStringLiteral("Reconnect"), ui::ButtonKind::Bordered, header);
    // The same slot as the retry button of the status view, so both take one path to a new
    // connection.
    connect(m_reconnect, &QPushButton::clicked, this, &DatabaseManagerView::connectDatabase);
    controls->addWidget(m_reconnect);
    titleRow->addLayout(controls);
    column->addLayout(titleRow);

    column->addWidget(makeInfoRow(header));
    return header;
}

// Leaves the name, description and count labels blank; refreshInfoRow() fills them and decides
// whether the row shows.
QWidget* DatabaseManagerView::makeInfoRow(QWidget* header) {
    m_infoRow = new QWidget(header);
    auto* info = new QHBoxLayout(m_infoRow);
    info->setContentsMargins(0, 0, 0, 0);
    auto* cylinder = new QLabel(m_infoRow);
    cylinder->setPixmap(SymbolIcons::icon(QStringLiteral("cylinder.fill"), ui::currentColors().secondaryText).pixmap(12, 12));
    info->addWidget(cylinder);
    m_dbName = ui::makeLabel({}, ui::TextStyle::Caption, m_infoRow, true);
    info->addWidget(m_dbName);
    info->addWidget(ui::makeLabel(QStringLiteral("\u2022"), ui::TextStyle::Body, m_infoRow, true));
    m_description = ui::makeLabel({}, ui::TextStyle::Caption, m_infoRow, true);
    // The stretch gives the description the spare width, which pushes the table count to the
    // trailing edge.
    info->addWidget(m_description, 1);
    m_tableCount = ui::makeLabel({}, ui::TextStyle::Caption, m_infoRow, true);
    info->addWidget(m_tableCount);
    return m_infoRow;
}

// One button per view mode, in the order of the list below. m_mode must already hold the starting
// mode, as it decides which button begins checked.
QWidget* DatabaseManagerView::makeModeBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("modeBar"));
    bar->setStyleSheet(background(bar->objectName()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    for (ViewMode mode : {ViewMode::Browser, ViewMode::Data, ViewMode::Structure, ViewMode::Query}) {
        const ModeLook look = modeLook(mode);
        QToolButton* button = makeTabButton(QString::fromLatin1(look.symbol), rawValue(mode), bar);
        // Built from the mode's raw value, which is also the button's caption, so renaming a mode
        // changes the name the button is found by.
        button->setObjectName(QStringLiteral("mode") + rawValue(mode));
        button->setToolTip(QString::fromLatin1(look.help));
        button->setChecked(mode == m_mode);
        // The mode is captured by value because the loop variable is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, mode] { setViewMode(mode); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

// Built for the status at the time of the call and not updated afterwards;
// refreshConnectionState() puts a new one in its place. The view is a child of m_status, which
// must exist by then.
QWidget* DatabaseManagerView::makeStatusView() {
    const auto status = m_connection->connectionStatus();
    const StateLook look = lookOf(status);
    auto* view = new QWidget(m_status);
    view->setAccessibleName(look.title);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(20);
    // Together with the equal stretch at the end, this centres the content vertically.
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(SymbolIcons::icon(look.symbol, ui::namedColor(look.color)).pixmap(48, 48));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = ui::makeLabel(look.title, ui::TextStyle::Title2, view);
    title->setObjectName(QStringLiteral("statusTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = ui::makeLabel(look.description, ui::TextStyle::Subheadline, view, true);
    description->setObjectName(QStringLiteral("statusDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    description->setContentsMargins(40, 0, 40, 0);
    column->addWidget(description);
    // An error adds a way to try again and a running attempt adds a progress bar; the disconnected
    // state gets neither, leaving the header's Reconnect button.
    if (status.state == State::Error) {
        auto* retry = ui::makeButton(QStringLiteral("Retry Connection"), ui::ButtonKind::Prominent, view);
        connect(retry, &QPushButton::clicked, this, &DatabaseManagerView::connectDatabase);
        column->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (status.state == State::Connecting) {
        auto* bar = new QProgressBar(view);
        // An empty range makes Qt show a busy indicator, as there is no progress to measure.
        bar->setRange(0, 0);
        bar->setMaximumWidth(200);
        bar->setAccessibleName(look.title);
        column->addWidget(bar, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return view;
}

// Brings the header and the status area in line with the connection, and then lets refreshMain()
// update the rest. Status is read once here for the pill, and makeStatusView() reads it again for
// itself.
void DatabaseManagerView::refreshConnectionState() {
    const auto status = m_connection->connectionStatus();
    const StateLook look = lookOf(status);
    m_dot->setColor(ui::namedColor(look.color));
    m_pill->setText(look.pill);
    m_pillBox->setAccessibleName(look.pill);
    // HexArgb writes the alpha channel into the colour name; the default format drops it, and the
    // pill would be painted in the full colour instead of a faint tint.
    m_pillBox->setStyleSheet(QStringLiteral("#statusPill { background: %1; border-radius: 6px; }")
                                 .arg(ui::withOpacity(ui::namedColor(look.color), 0.1).name(QColor::HexArgb)));
    m_refresh->setEnabled(status.state == State::Connected);
    // Emptied on every call, so status views do not pile up, and once connected the area stays
    // empty.
    clearLayout(m_status->layout());
    if (status.state != State::Connected)
        m_status->layout()->addWidget(makeStatusView());
    refreshMain();
}

// Without database info the row is hidden and the labels keep their former texts, which is why
// infoText() looks at visibility first. The count is hidden as long as the metadata has no tables.
void DatabaseManagerView::refreshInfoRow() {
    const auto& info = m_connection->databaseInfo();
    m_infoRow->setVisible(info.has_value());
    if (!info)
        return;
    m_dbName->setText(databaseDisplayName(*info));
    m_description->setText(info->connectionDescription());
    const auto& tables = m_metadata->tables();
    m_tableCount->setVisible(!tables.empty());
    m_tableCount->setText(QStringLiteral("%1 tables").arg(tables.size()));
}

QString DatabaseManagerView::pillText() const {
    return m_pill->text();
}

// Returns what the info row shows as one string: the name "shop_dev", the description "local" and
// 12 tables give "shop_dev | local | 12 tables". A hidden count is left out, and a hidden row
// gives an empty string.
QString DatabaseManagerView::infoText() const {
    // isVisibleTo() asks whether the row would show if this page did, so the answer also holds
    // while the page itself is not on screen; isVisible() would be false then.
    if (!m_infoRow->isVisibleTo(this))
        return {};
    QStringList parts{m_dbName->text(), m_description->text()};
    if (m_tableCount->isVisibleTo(this))
        parts << m_tableCount->text();
    return parts.join(QStringLiteral(" | "));
}

} // namespace velmora::database::views
