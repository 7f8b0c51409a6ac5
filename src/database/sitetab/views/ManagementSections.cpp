/*
 * Builds the widgets of the Management sub-tab from plain records: configuration cards, migration
 * counts with the command buttons, a line per database and the migration list. Each section is a
 * snapshot; it keeps no link to the records, so changed data or running flags need a newly built
 * section. User input leaves through the callbacks handed in: a button starts its command or,
 * while that runs, cancels it by index, and a row reports its migration. Sections belong to the
 * given parent, and makeDatabaseStatesSection may return null when there is nothing to add.
 */
#include "database/sitetab/views/ManagementSections.h"
#include "sites/rails/Inflection.h"

#include "platform/views/SymbolIcons.h"
#include "ui/OverviewCards.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::database::sitetab::views {

namespace {

using ui::NamedColor;

QLabel* headline(const QString& text, QWidget* parent) {
    return ui::makeLabel(text, ui::TextStyle::Headline, parent);
}

QColor statusColor(MigrationRunStatus status) {
    switch (status) {
    case MigrationRunStatus::Up: return ui::namedColor(NamedColor::Green);
    case MigrationRunStatus::Down: return ui::namedColor(NamedColor::Orange);
    case MigrationRunStatus::Unknown: break;
    }
    return ui::namedColor(NamedColor::Gray);
}

// StatusCardLook holds a QColor while the card takes a NamedColor, so this maps back by exact
// equality, not by distance. A colour outside the four listed, such as blue, comes out as gray; a
// new status colour must be added to the list.
NamedColor nearest(const QColor& color) {
    for (NamedColor named : {NamedColor::Green, NamedColor::Orange, NamedColor::Red, NamedColor::Gray}) {
        if (ui::namedColor(named) == color)
            return named;
    }
    return NamedColor::Gray;
}

// The whole row is one flat button with the labels laid out inside it, which gives it keyboard
// focus and a clicked signal. onTap is called without a check, so it must not be empty.
QWidget* migrationRow(const RailsMigration& migration, std::function<void()> onTap, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setFlat(true);
    // A file name without an underscore yields an empty migration name; the file name then keeps
    // the row identifiable to assistive tools.
    row->setAccessibleName(migration.name.isEmpty() ? migration.filename : migration.name);
    row->setAccessibleDescription(badgeText(migration.status));
    row->setMinimumHeight(36);
    // The background colour is looked up inside the function, each time it runs, and not captured
    // once.
    ui::setLookStyleSheet(row, [] {
        return QStringLiteral("QPushButton { background: %1; border-radius: 6px; text-align: left; }")
            .arg(ui::currentColors().controlBackground.name());
    });
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    QLabel* name = ui::makeLabel(migration.name, ui::TextStyle::Subheadline, row);
    QFont font = name->font();
    font.setWeight(QFont::Medium);
    name->setFont(font);
    QLabel* file = ui::makeLabel(QStringLiteral("(%1)").arg(migration.filename), ui::TextStyle::Caption, row, true);
    QFont mono = file->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    file->setFont(mono);
    // Mouse events pass through the labels to the button beneath, so a press on the text counts as
    // a press on the row.
    for (QLabel* label : {name, file})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Maximum keeps the name from growing past its natural width, so the stretch before the badge
    // takes the spare room.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    name->setMinimumWidth(80); // a long name is cut off, the file name stays beside it
    layout->addWidget(name);
    layout->addWidget(file);
    layout->addStretch(1);
    QLabel* badge = makeStatusBadge(migration.status, row);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(badge);
    QObject::connect(row, &QPushButton::clicked, row, [onTap = std::move(onTap)] { onTap(); });
    return row;
}

} // namespace

QWidget* makeDatabaseInfoSection(const DatabaseInfo& info, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(headline(QStringLiteral("Database Configuration"), section));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(16);
    // Adapter and database are always listed, if only as "Unknown"; host and port get a card only
    // when the configuration gives them.
    QList<std::pair<QString, QString>> cards{{QStringLiteral("Adapter"), info.adapter},
                                             {QStringLiteral("Database"), info.database}};
    if (info.host)
        cards.append({QStringLiteral("Host"), *info.host});
    if (info.port)
        cards.append({QStringLiteral("Port"), QString::number(*info.port)});
    // Fills two columns row by row: with a host and a port, the host at index 2 lands in row 1,
    // column 0 and the port at index 3 in row 1, column 1.
    for (int i = 0; i < cards.size(); ++i) {
        auto* card = new ui::InfoCard(cards[i].first, cards[i].second, section);
        card->setAccessibleName(cards[i].first);
        grid->addWidget(card, i / 2, i % 2);
    }
    // Equal stretch keeps both columns the same share of the width, even when one card has a
    // longer text.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    if (!info.additionalDatabases.empty()) {
        layout->addWidget(ui::makeLabel(QStringLiteral("Additional Databases"), ui::TextStyle::Subheadline, section, true));
        auto* more = new QGridLayout;
        more->setVerticalSpacing(16);
        for (size_t i = 0; i < info.additionalDatabases.size(); ++i) {
            const AdditionalDatabase& db = info.additionalDatabases[i];
            // A database "shop_animals" with the adapter "postgresql" is shown as "shop_animals
            // (postgresql)".
            auto* card = new ui::InfoCard(inflection::capitalized(db.name),
                                                    db.database + QStringLiteral(" (") + db.adapter + u')', section);
            card->setAccessibleName(db.name + QStringLiteral(" database"));
            more->addWidget(card, int(i) / 2, int(i) % 2);
        }
        more->setColumnStretch(0, 1);
        more->setColumnStretch(1, 1);
        layout->addLayout(more);
    }
    return section;
}

// The look is fixed here from the two flags, which are independent: a command can be running
// although its button would not be enabled for a new start.
DatabaseActionButton::DatabaseActionButton(const QString& title, const QString& symbol, const QColor& color,
                                           bool isRunning, bool isEnabled, QWidget* parent)
    : QToolButton(parent) {
    const ui::ThemeColors colors = ui::currentColors();
    setText(isRunning ? QStringLiteral("Running...") : title);
    // The accessible name stays the command's title while the visible text reads "Running...", so
    // the buttons can still be told apart.
    setAccessibleName(title);
    setIcon(SymbolIcons::icon(isRunning ? QStringLiteral("hourglass") : symbol,
                              isEnabled ? color : colors.secondaryText));
    setIconSize(QSize(24, 24));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A running button must accept clicks even when isEnabled is false, because a click on it is
    // the way to cancel.
    setEnabled(isEnabled || isRunning);
    if (isRunning) {
        setToolTip(QStringLiteral("Cancel"));
        setAccessibleDescription(QStringLiteral("Running; press to cancel"));
    }
    // The colours follow isEnabled alone, so a running command that could not be started now is
    // drawn in the subdued colours and still reacts to a press.
    const QColor background = isEnabled ? ui::withOpacity(color, 0.1) : colors.controlBackground;
    // HexArgb writes the alpha channel into the style sheet; the plain colour name would drop it
    // and turn the 10 percent tint into a solid fill.
    setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; padding: 8px; "
                                 "color: %2; font-weight: 500; }")
                      .arg(background.name(QColor::HexArgb), (isEnabled ? colors.text : colors.secondaryText).name()));
}

// needsSetup has to be tested first. The report parser sets it when both counts are zero, and the
// test on downCount would otherwise call such a database up to date.
StatusCardLook overallStatus(const MigrationStatus& status) {
    if (status.needsSetup)
        return {QStringLiteral("Needs Setup"), ui::namedColor(NamedColor::Red), QStringLiteral("exclamationmark.triangle.fill")};
    if (status.downCount < 1)
        return {QStringLiteral("Up to Date"), ui::namedColor(NamedColor::Green), QStringLiteral("checkmark.circle.fill")};
    return {QStringLiteral("Pending"), ui::namedColor(NamedColor::Orange), QStringLiteral("clock.fill")};
}

namespace {

QGridLayout* statusCards(const MigrationStatus& status, QWidget* section) {
    auto* cards = new QGridLayout;
    cards->setSpacing(16);
    // Entries match the titles below by position, and the loop runs over exactly three, so a
    // further card needs changes in all three places.
    const QList<StatusCardLook> looks{
        {QString::number(status.upCount), ui::namedColor(NamedColor::Green), QStringLiteral("checkmark.circle.fill")},
        {QString::number(status.downCount), ui::namedColor(status.downCount < 1 ? NamedColor::Gray : NamedColor::Orange),
         QStringLiteral("clock.fill")},
        overallStatus(status)};
    const QStringList titles{QStringLiteral("Applied"), QStringLiteral("Pending"), QStringLiteral("Status")};
    for (int i = 0; i < 3; ++i) {
        auto* card = new ui::StatusCard(titles[i], looks[i].value, nearest(looks[i].color), looks[i].symbol, section);
        card->setAccessibleName(titles[i]);
        card->setAccessibleDescription(looks[i].value);
        cards->addWidget(card, 0, i);
        cards->setColumnStretch(i, 1);
    }
    return cards;
}

// The position i ties together a button, its flag in running and the number passed to onCancel.
// The entries of looks stand in the order of DatabaseCommand and must keep it, or a click would
// cancel a different command.
QGridLayout* actionButtons(const MigrationStatus& status, const std::array<bool, 4>& running,
                           const MigrationActions& actions, QWidget* section) {
    auto* buttons = new QGridLayout;
    buttons->setSpacing(12);
    // The action is held by reference to the caller's MigrationActions, which is enough because
    // the table is used only during this call; connect() stores its own copy.
    struct ActionLook {
        const char* title;
        const char* symbol;
        NamedColor color;
        bool enabled;
        const std::function<void()>& action;
    };
    // With 3 applied and 0 pending, Rollback and Reset are enabled, and Migrate is not. With both
    // counts zero and needsSetup set, only Reset and Setup are.
    const ActionLook looks[] = {
        {"Migrate", "arrow.up.circle.fill", NamedColor::Blue, status.downCount > 0, actions.onMigrate},
        {"Rollback", "arrow.down.circle.fill", NamedColor::Orange, status.upCount > 0, actions.onRollback},
        {"Reset", "arrow.clockwise.circle.fill", NamedColor::Red, true, actions.onReset},
        {"Setup", "gear.circle.fill", NamedColor::Green, status.needsSetup, actions.onSetup},
    };
    for (int i = 0; i < 4; ++i) {
        const ActionLook& look = looks[i];
        const bool isRunning = running[size_t(i)];
        auto* button = new DatabaseActionButton(QString::fromLatin1(look.title), QString::fromLatin1(look.symbol),
                                                ui::namedColor(look.color), isRunning, look.enabled, section);
        // At most one handler is attached, so a click on a running button cancels and cannot start
        // the command a second time. Without a matching callback the button does nothing. Using
        // the section as context ends the connection when the section is destroyed.
        if (isRunning && actions.onCancel)
            QObject::connect(button, &QToolButton::clicked, section, [cancel = actions.onCancel, i] { cancel(size_t(i)); });
        else if (!isRunning && look.action)
            QObject::connect(button, &QToolButton::clicked, section, look.action);
        buttons->addWidget(button, 0, i);
        buttons->setColumnStretch(i, 1);
    }
    return buttons;
}

} // namespace

// Cards and buttons are given the same status, so the counts shown agree with the buttons that are
// enabled.
QWidget* makeMigrationStatusSection(const MigrationStatus& status, const std::array<bool, 4>& running,
                                    const MigrationActions& actions, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(headline(QStringLiteral("Migration Status"), section));
    layout->addLayout(statusCards(status, section));
    layout->addWidget(ui::makeLabel(QStringLiteral("Database Actions"), ui::TextStyle::Subheadline, section, true));
    layout->addLayout(actionButtons(status, running, actions, section));
    return section;
}

// For example "primary (shop_development): 3 applied, 1 pending". The database's own name is left
// out when it is empty or equal to the configured one.
QString databaseStateText(const DatabaseState& database) {
    QString text = database.name;
    if (!database.database.isEmpty() && database.database != database.name)
        text += QStringLiteral(" (%1)").arg(database.database);
    // Tested before the error, so a database file that is not there yet reads as "not created yet"
    // even if the report also failed for it.
    if (database.isFile && !database.exists)
        return text + QStringLiteral(": not created yet");
    if (database.error)
        return text + QStringLiteral(": ") + *database.error;
    // The numbers are filled into the literal before it is joined to the text, so a percent sign
    // in a database name is not taken for a placeholder.
    return text + QStringLiteral(": %1 applied, %2 pending").arg(database.upCount).arg(database.downCount);
}

// Returns null for an empty list and for a single database that was reported without an error, as
// a line would add little there. The caller must check before adding the result to a layout.
QWidget* makeDatabaseStatesSection(const std::vector<DatabaseState>& databases, QWidget* parent) {
    const bool plain = databases.size() == 1 && databases.front().reported && !databases.front().error;
    if (databases.empty() || plain)
        return nullptr;
    auto* section = new QWidget(parent);
    section->setAccessibleName(QStringLiteral("Databases"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const DatabaseState& database : databases) {
        QLabel* line = ui::makeLabel(databaseStateText(database), ui::TextStyle::Subheadline, section,
                                     !database.error);
        line->setTextFormat(Qt::PlainText); // the error is the command's own output
        line->setWordWrap(true);
        // Lets the user select a line by mouse or keyboard, for instance to copy an error message.
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (database.error) {
            QPalette palette = line->palette();
            palette.setColor(QPalette::WindowText, ui::namedColor(NamedColor::Red));
            line->setPalette(palette);
        }
        layout->addWidget(line);
    }
    return section;
}

// The font is scaled from the label's own, so a 10 point font becomes 8.5 points. The text also
// serves as the accessible name, so the state does not depend on colour alone.
QLabel* makeStatusBadge(MigrationRunStatus status, QWidget* parent) {
    auto* badge = new QLabel(badgeText(status), parent);
    badge->setAccessibleName(badgeText(status));
    QFont font = badge->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::Medium);
    badge->setFont(font);
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; padding: 4px 8px; }")
                             .arg(statusColor(status).name()));
    return badge;
}

// Rows keep the order of the vector; no sorting happens here. onSelected must hold a function,
// since a click calls it unchecked.
QWidget* makeMigrationsListSection(const std::vector<RailsMigration>& migrations,
                                   const std::function<void(const RailsMigration&)>& onSelected, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(headline(QStringLiteral("Migrations"), section));
    // An empty list still returns a section with its headline and a note, so unlike the database
    // lines this never yields null.
    if (migrations.empty()) {
        QLabel* none = ui::makeLabel(QStringLiteral("No migrations found"), ui::TextStyle::Subheadline, section, true);
        QFont font = none->font();
        font.setItalic(true);
        none->setFont(font);
        layout->addWidget(none);
        return section;
    }
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // Each row's handler captures copies of the callback and the migration, because a click comes
    // after this function has returned, when the caller's vector may have been replaced.
    for (const RailsMigration& migration : migrations)
        rows->addWidget(migrationRow(migration, [onSelected, migration] { onSelected(migration); }, section));
    layout->addLayout(rows);
    return section;
}

} // namespace velmora::database::sitetab::views
