/*
 * Pairs a sidebar list of debug sessions with the detail view of one of them, and paints the
 * list's rows. A change of row in the list, a breakpoint notification and a session announced
 * before construction lead to select, which replaces the detail view and lines the list up with
 * it. Model resets run sessionsChanged, which picks the sidebar page and restores the highlight.
 * These paths share m_selected, which holds its own pointer, so a session that has left the list
 * keeps its detail.
 */
#include "debug/views/DebugOverviewView.h"

#include "debug/DebugSessionListModel.h"
#include "debug/views/DebugHelpView.h"
#include "debug/views/DebugSessionTabs.h"
#include "debug/views/DebugSessionView.h"
#include "platform/NotificationCenter.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::debug::views {

namespace {

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

DebugOverviewView::DebugOverviewView(DebugManager& manager, NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_model(new DebugSessionListModel(manager, this)) {
    setWindowTitle(QStringLiteral("Debug Sessions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 6, 12, 0);
    toolbar->addWidget(ui::makeLabel(QStringLiteral("Debug Sessions"), ui::TextStyle::Title3, this));
    toolbar->addStretch();
    auto* help = new ui::ToolbarButton(QStringLiteral("questionmark.circle"), QStringLiteral("Debug Help"), this);
    help->setToolTip(QStringLiteral("Debug Help"));
    connect(help, &QToolButton::clicked, this, &DebugOverviewView::showHelp);
    toolbar->addWidget(help);
    layout->addLayout(toolbar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    // The sidebar goes in first as index 0. The detail stack is index 1, which the stretch factor
    // below names, so extra width goes to the detail.
    split->addWidget(buildSidebar());
    m_detailStack = new QStackedWidget(split);
    // Page 0 shows until the first select puts a session's view in front. There is no way back to
    // it, as select ignores a null session.
    m_detailStack->addWidget(buildHelpPage());
    split->addWidget(m_detailStack);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    layout->addWidget(split, 1);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DebugOverviewView::sessionsChanged);
    notifications.addObserver(debugBreakpointHitNotification(), this, [this](const Notification& posted) {
        if (SessionPtr session = m_manager.sessionFor(posted.object.value<QObject*>())) {
            m_manager.takeAnnouncedSession(); // shown here: a screen made later need not select it
            select(session);
        }
    });
    // Run once by hand: the reset signal was connected only now, and the model may already hold
    // sessions.
    sessionsChanged();
    // The main window makes this screen on the announcement itself, after it was delivered.
    if (SessionPtr announced = m_manager.takeAnnouncedSession())
        select(announced);
}

// Builds two pages whose order is a contract: page 0 is the empty state and page 1 the list.
// sessionsChanged sets these numbers and showsEmptyList reads them.
QWidget* DebugOverviewView::buildSidebar() {
    m_sidebar = new QStackedWidget(this);
    m_sidebar->setMinimumWidth(250);
    auto* empty = new QWidget(m_sidebar);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(12, 40, 12, 40);
    column->setSpacing(12);
    column->addWidget(symbolLabel(QStringLiteral("ladybug"), 40, ui::currentColors().secondaryText, empty));
    column->addWidget(centred(ui::makeLabel(QStringLiteral("No Active Debug Sessions"), ui::TextStyle::Headline, empty, true)));
    QLabel* hint = centred(ui::makeRichLabel(
        QStringLiteral("Debug sessions will appear here when your Ruby processes hit breakpoints like "
                       "<code>binding.irb</code> or <code>binding.pry</code>."),
        ui::TextStyle::Caption, empty, true));
    column->addWidget(hint);
    column->addStretch();
    m_sidebar->addWidget(empty);

    m_list = new QListView(m_sidebar);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new DebugSessionRowDelegate(m_list));
    m_list->setAccessibleName(QStringLiteral("Debug Sessions"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Arrow keys change the current row as clicks do.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &DebugOverviewView::rowSelected);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // A point below the last row, or a menu asked for from the keyboard, may hit no row; the
        // current row is used then, and without one no menu opens.
        const QModelIndex index = m_list->indexAt(at).isValid() ? m_list->indexAt(at) : m_list->currentIndex();
        if (!index.isValid())
            return;
        // popup returns at once, so the menu lives on the heap and deletes itself on closing. Its
        // actions carry the row number, which endSessionAt and copyPidAt turn back into a session.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("End Session"), this, [this, row = index.row()] { endSessionAt(row); });
        menu->addAction(QStringLiteral("Copy PID"), this, [this, row = index.row()] { copyPidAt(row); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    m_sidebar->addWidget(m_list);
    return m_sidebar;
}

QWidget* DebugOverviewView::buildHelpPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->addStretch();
    column->addWidget(symbolLabel(QStringLiteral("ladybug.fill"), 60, ui::namedColor(ui::NamedColor::Blue), page));
    QLabel* title = centred(ui::makeLabel(QStringLiteral("Interactive Ruby Debugging"), ui::TextStyle::Title2, page));
    column->addWidget(title);
    column->addWidget(centred(ui::makeLabel(QStringLiteral("Select a debug session from the sidebar to start debugging"),
                                            ui::TextStyle::Body, page, true)));
    auto* box = new QFrame(page);
    box->setObjectName(QStringLiteral("debugHowTo"));
    // The selector names this one frame. QLabel is a QFrame too, so a rule for the class would
    // also paint a background behind the texts inside.
    box->setStyleSheet(QStringLiteral("#debugHowTo { background: rgba(128,128,128,26); border-radius: 12px; }"));
    auto* steps = new QVBoxLayout(box);
    steps->setSpacing(8);
    steps->addWidget(ui::makeLabel(QStringLiteral("How to use:"), ui::TextStyle::Headline, box));
    int number = 0;
    for (const char* step : {"Add <code>binding.irb</code> or <code>binding.pry</code> to your Ruby code",
                             "Trigger the code path in your running application",
                             "The debug session will appear automatically in Velmora"}) {
        auto* line = new QHBoxLayout;
        line->addWidget(ui::makeLabel(QString::number(++number) + QLatin1Char('.'), ui::TextStyle::Body, box), 0, Qt::AlignTop);
        QLabel* text = ui::makeRichLabel(QString::fromUtf8(step), ui::TextStyle::Body, box);
        line->addWidget(text, 1);
        steps->addLayout(line);
    }
    column->addWidget(box, 0, Qt::AlignHCenter);
    QPushButton* help = ui::makeButton(QStringLiteral("Show Debug Help"), ui::ButtonKind::Bordered, page);
    connect(help, &QPushButton::clicked, this, &DebugOverviewView::showHelp);
    column->addWidget(help, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

bool DebugOverviewView::showsEmptyList() const {
    return m_sidebar->currentIndex() == 0;
}

// A reset drops the view's current row, so it is looked up again by session: if the selected one
// moves from row 2 to row 1, row 1 is highlighted. With none selected, or one no longer listed,
// row is -1 and the highlight is cleared.
void DebugOverviewView::sessionsChanged() {
    m_sidebar->setCurrentIndex(m_model->rowCount() == 0 ? 0 : 1);
    // The selection follows the selected session's row while it is listed; the detail stays.
    const int row = m_selected ? m_model->rowOf(m_selected.get()) : -1;
    // Without the blocker, setting the row would emit currentChanged and run rowSelected, as if
    // the user had picked it.
    const QSignalBlocker quiet(m_list->selectionModel());
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row));
    else
        m_list->selectionModel()->clear();
}

void DebugOverviewView::rowSelected() {
    if (SessionPtr session = m_model->sessionAt(m_list->currentIndex().row()))
        select(session);
}

void DebugOverviewView::select(const SessionPtr& session) {
    // Picking the shown session again must not rebuild its view, which would lose the open tab and
    // a half-typed command.
    if (!session || session == m_selected)
        return;
    m_selected = session;
    // The old view leaves the stack when it is destroyed. deleteLater puts that off until control
    // is back in the event loop, so a handler still running in it can finish.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = new DebugSessionView(m_manager, session, m_detailStack);
    m_detailStack->addWidget(m_detail);
    m_detailStack->setCurrentWidget(m_detail);
    // If the model doesn't list the session yet, row is -1 and the next sessionsChanged sets the
    // highlight from m_selected. When the choice came from the list, the row already matches.
    const int row = m_model->rowOf(session.get());
    if (row >= 0 && m_list->currentIndex().row() != row) {
        const QSignalBlocker quiet(m_list->selectionModel());
        m_list->setCurrentIndex(m_model->index(row));
    }
}

void DebugOverviewView::showHelp() {
    DebugHelpView::present(this);
}

void DebugOverviewView::endSessionAt(int row) {
    if (SessionPtr session = m_model->sessionAt(row))
        m_manager.endSession(session);
}

void DebugOverviewView::copyPidAt(int row) {
    if (SessionPtr session = m_model->sessionAt(row))
        copyText(QString::number(session->pid()));
}

// Draws three text lines, each starting line + 6 below the one before. sizeHint adds up the same
// numbers, so a change to the spacing has to be made in both.
void DebugSessionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The style draws the background and the selection. The text is cleared first, or it would
    // appear under the lines drawn by hand below.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
    painter->save();
    ui::ThemeColors colors = ui::currentColors();
    if (option.state & QStyle::State_Selected) // readable on the selection's colour
        colors.text = colors.secondaryText = option.palette.color(QPalette::HighlightedText);
    const QRect area = option.rect.adjusted(10, 4, -10, -4);
    const int line = option.fontMetrics.height();
    const bool active = index.data(DebugSessionListModel::ActiveRole).toBool();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::namedColor(active ? ui::NamedColor::Green : ui::NamedColor::Red));
    // Centres the 8 pixel dot on the first text line: with a line height of 16 it starts 4 pixels
    // down and leaves 4 below.
    painter->drawEllipse(QRect(area.left(), area.top() + line / 2 - 4, 8, 8));
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(colors.text);
    const QString pid = QStringLiteral("PID ") + QString::number(index.data(DebugSessionListModel::PidRole).toInt());
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(pid) + 12;
    // Skips 14 pixels for the dot and its gap. With an area 230 wide and a badge of 60, the name
    // covers 14 to 163 and the badge starts at 169, since right() is 229.
    painter->drawText(QRect(area.left() + 14, area.top(), area.width() - 20 - badgeWidth, line),
                      Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    const QRect badge(area.right() - badgeWidth, area.top(), badgeWidth, line);
    painter->setBrush(ui::withOpacity(colors.secondaryText, 0.1));
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(badge, 4, 4);
    painter->setFont(small);
    painter->setPen(colors.secondaryText);
    painter->drawText(badge, Qt::AlignCenter, pid);
    painter->setFont(option.font);
    painter->drawText(QRect(area.left(), area.top() + line + 6, area.width(), line), Qt::AlignLeft,
                      index.data(DebugSessionListModel::SiteNameRole).toString());
    painter->setFont(small);
    const QRect third(area.left(), area.top() + 2 * (line + 6), area.width(), line);
    const QTime started = index.data(DebugSessionListModel::CreatedAtRole).toDateTime().time();
    painter->drawText(third, Qt::AlignLeft, QStringLiteral("Started: ") + QLocale().toString(started, QLocale::ShortFormat));
    painter->drawText(third, Qt::AlignRight,
                      DebugSessionListModel::commandCountText(index.data(DebugSessionListModel::CommandCountRole).toLongLong()));
    painter->restore();
}

// At a line height of 16 this gives 48 + 12 + 8 = 68: three lines, two gaps of 6, and the 4 pixels
// paint leaves at top and bottom.
QSize DebugSessionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {250, 3 * option.fontMetrics.height() + 2 * 6 + 8};
}

} // namespace velmora::debug::views
