/*
 * Shows one session with a header, four tabs and a command line, and passes the user's commands to
 * the manager. Typed text and quick commands meet in m_input, and sendCommand is where they leave
 * for the manager. After a command or an end request the view doesn't set the session's state
 * itself: signals from the session lead to refreshState and to the check that shows or hides the
 * Variables and Stack tabs. The constructor builds the widgets before it runs these two for the
 * first time.
 */
#include "debug/views/DebugSessionView.h"

#include "debug/views/DebugSessionTabs.h"
#include "platform/SystemLog.h"
#include "platform/views/SymbolIcons.h"
#include "ui/AccessibleRole.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::debug::views {

// Context leaves the switch for the last return, which gives the function a result on every path.
// With no default case, a compiler can warn when a new DebugTab value is missing here.
QString DebugSessionView::tabTitle(DebugTab tab) {
    switch (tab) {
    case DebugTab::Console:
        return QStringLiteral("Console");
    case DebugTab::Variables:
        return QStringLiteral("Variables");
    case DebugTab::Stack:
        return QStringLiteral("Stack");
    case DebugTab::Context:
        break;
    }
    return QStringLiteral("Context");
}

const QStringList& DebugSessionView::quickCommands() {
    // Built on the first call and kept, so the reference handed out stays valid. The order is that
    // of the Quick menu.
    static const QStringList commands{QStringLiteral("continue"), QStringLiteral("next"),
                                      QStringLiteral("step"),     QStringLiteral("list"),
                                      QStringLiteral("whereami"), QStringLiteral("ls"),
                                      QStringLiteral("exit")};
    return commands;
}

DebugSessionView::DebugSessionView(DebugManager& manager, SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_session(std::move(session)) {
    setWindowTitle(QStringLiteral("Debug: ") + m_session->processName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(QStringLiteral("Debug Session Tabs"));
    m_console = new ConsoleTab(m_session, m_tabs);
    // The tabs are added in an order that must match the DebugTab values, because showFilledTabs
    // uses those values as tab indexes.
    m_tabs->addTab(m_console, SymbolIcons::icon(QStringLiteral("terminal")), tabTitle(DebugTab::Console));
    m_tabs->addTab(new VariablesTab(m_session, m_tabs), SymbolIcons::icon(QStringLiteral("list.bullet")),
                   tabTitle(DebugTab::Variables));
    m_tabs->addTab(new StackTab(m_session, m_tabs), SymbolIcons::icon(QStringLiteral("list.number")),
                   tabTitle(DebugTab::Stack));
    m_tabs->addTab(new ContextTab(m_session, m_tabs), SymbolIcons::icon(QStringLiteral("doc.text")),
                   tabTitle(DebugTab::Context));
    layout->addWidget(m_tabs, 1);
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(buildCommandBar());
    connect(m_session.get(), &DebugSession::activeChanged, this, &DebugSessionView::refreshState);
    // Variables and Stack come from the debugger's answers to `info locals` and `bt`: until the
    // session has some, their tabs stay out of the way.
    const auto showFilledTabs = [this] {
        // Hiding a tab leaves its index in place, so these two numbers hold whether or not the
        // other tab is visible.
        m_tabs->setTabVisible(int(DebugTab::Variables), !m_session->variables().isEmpty());
        m_tabs->setTabVisible(int(DebugTab::Stack), !m_session->stackTrace().isEmpty());
    };
    connect(m_session.get(), &DebugSession::variablesChanged, this, showFilledTabs);
    connect(m_session.get(), &DebugSession::stackChanged, this, showFilledTabs);
    showFilledTabs();
    refreshState();
}

QWidget* DebugSessionView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(ui::makeLabel(QStringLiteral("Debug Session"), ui::TextStyle::Headline, header));
    auto* facts = new QHBoxLayout;
    // The facts added with this are written once and not refreshed, unlike the dot and the state
    // text.
    auto addFact = [&](const QString& label, const QString& value, bool mono) {
        facts->addWidget(ui::makeLabel(label, ui::TextStyle::Caption, header, true));
        QLabel* shown = ui::makeLabel(value, ui::TextStyle::Caption, header);
        QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : shown->font();
        font.setWeight(QFont::Medium);
        shown->setFont(font);
        shown->setAccessibleName(label + QLatin1Char(' ') + value);
        facts->addWidget(shown);
    };
    addFact(QStringLiteral("Process:"), m_session->processName(), false);
    facts->addStretch();
    addFact(QStringLiteral("Site:"), m_session->siteName(), false);
    facts->addStretch();
    addFact(QStringLiteral("PID:"), QString::number(m_session->pid()), true);
    column->addLayout(facts);
    row->addLayout(column, 1);
    row->addStretch();
    // Green is a starting value; refreshState sets the colour that fits the session at the end of
    // the constructor.
    m_dot = new ui::StatusDot(ui::namedColor(ui::NamedColor::Green), 8, header);
    row->addWidget(m_dot);
    m_state = ui::makeLabel({}, ui::TextStyle::Caption, header, true);
    row->addWidget(m_state);
    QPushButton* end = ui::makeButton(QStringLiteral("End Session"), ui::ButtonKind::Bordered, header);
    ui::setSmallControl(end);
    connect(end, &QPushButton::clicked, this, &DebugSessionView::endSession);
    row->addWidget(end);
    return header;
}

QWidget* DebugSessionView::buildCommandBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    m_input = new QLineEdit(bar);
    m_input->setPlaceholderText(QStringLiteral("Enter debug command..."));
    m_input->setAccessibleName(QStringLiteral("Debug command"));
    m_input->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(m_input, &QLineEdit::returnPressed, this, &DebugSessionView::sendCommand);
    row->addWidget(m_input, 1);
    m_send = ui::makeButton(QStringLiteral("Send"), ui::ButtonKind::Bordered, bar);
    connect(m_send, &QPushButton::clicked, this, &DebugSessionView::sendCommand);
    // textChanged also fires for setText and clear, so a quick command turns Send on and a sent
    // command turns it off. Three spaces trim to nothing and leave it off.
    connect(m_input, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_send->setEnabled(!text.trimmed().isEmpty()); });
    // The new field is empty and has sent no textChanged, so the first state is set by hand.
    m_send->setEnabled(false);
    row->addWidget(m_send);
    m_quick = new QToolButton(bar);
    m_quick->setText(QStringLiteral("Quick"));
    m_quick->setAccessibleName(QStringLiteral("Quick"));
    m_quick->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_quick);
    for (const QString& command : quickCommands())
        menu->addAction(command, this, [this, command] { chooseQuickCommand(command); });
    m_quick->setMenu(menu);
    ui::exposeMenuButton(m_quick);
    row->addWidget(m_quick);
    return bar;
}

void DebugSessionView::refreshState() {
    const bool active = m_session->isActive();
    m_dot->setColor(ui::namedColor(active ? ui::NamedColor::Green : ui::NamedColor::Red));
    m_state->setText(stateText());
    m_state->setAccessibleName(stateText());
}

QString DebugSessionView::stateText() const {
    return m_session->isActive() ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

void DebugSessionView::sendCommand() {
    const QString text = m_input->text().trimmed();
    // Return reaches this slot even while Send is disabled, so blank text is stopped here too.
    if (text.isEmpty())
        return;
    m_manager.sendCommand(text, m_session);
    SystemLog::log(QStringLiteral("Debug command sent: ") + text);
    m_input->clear();
    m_input->setFocus();
}

// Replaces what was typed and sends nothing, so the command can still be edited, for example list
// into list 20, before Return.
void DebugSessionView::chooseQuickCommand(const QString& command) {
    m_input->setText(command);
    m_input->setFocus();
}

// The view stays open; its header changes when the session reports activeChanged.
void DebugSessionView::endSession() {
    m_manager.endSession(m_session);
}

void DebugSessionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The zero timer runs once control is back in the event loop, after the show event, so the
    // focus is set on a field already on screen. m_input is the timer's context, which drops the
    // call if the field is destroyed first.
    QTimer::singleShot(0, m_input, [input = m_input] { input->setFocus(); });
}

} // namespace velmora::debug::views
