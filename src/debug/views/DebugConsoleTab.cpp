/*
 * Shows a session's command history as a list and puts pieces of it on the clipboard. Delegate
 * presses, the real buttons over the current entry, the list's shortcuts and the context menu all
 * end in `trigger`, which picks the text from a row and a name and passes it to `copyToClipboard`.
 * One set of buttons serves the whole list: selection, model, scroll and resize changes go through
 * `schedulePlacing`, which moves the set onto the current entry in a later event loop turn.
 * `setModel` has to run before `buildEntryButtons`, which connects to the list's selection model.
 */
#include "debug/views/DebugConsoleTab.h"

#include "debug/DebugConsoleModel.h"
#include "debug/DebugTexts.h"
#include "debug/views/DebugConsoleDelegate.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace velmora::debug::views {

QPushButton* plainIconButton(const QString& symbol, const QString& text, const QString& help, QWidget* parent) {
    QPushButton* button = ui::makeButton(text, ui::ButtonKind::Plain, parent);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setToolTip(help);
    ui::setSmallControl(button);
    return button;
}

QVBoxLayout* bareColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void copyText(const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

ConsoleTab::ConsoleTab(SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session)) {
    QVBoxLayout* layout = bareColumn(this);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 4);
    header->addWidget(ui::makeLabel(QStringLiteral("Console History"), ui::TextStyle::Headline, this));
    header->addStretch();
    m_copyAll = plainIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy All"),
                                QStringLiteral("Copy entire debug session"), this);
    // The export is built at the click, so it covers the history as it stands then.
    connect(m_copyAll, &QPushButton::clicked, this, [this] { copyText(sessionExport(*m_session)); });
    header->addWidget(m_copyAll);
    layout->addLayout(header);
    layout->addWidget(ui::makeDivider(this));
    // Takes `m_session`, because the `session` parameter has been moved from by now.
    m_model = new DebugConsoleModel(m_session, this);
    // The view does not take ownership of its delegate or model; `this` as parent keeps both alive
    // and frees them.
    m_delegate = new DebugConsoleDelegate(this);
    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Console"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSpacing(4);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps an editor from opening on a row; presses still reach the delegate's `editorEvent`,
    // where its buttons are handled.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette plain = m_list->palette();
    // Gives the list the window's own background instead of the usual field colour.
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    m_list->setPalette(plain);
    layout->addWidget(m_list, 1);
    addCopyAction(QStringLiteral("Copy command"), QKeySequence::Copy);
    addCopyAction(QStringLiteral("Copy response"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    addCopyAction(QStringLiteral("Copy command and response"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    addCopyAction(QStringLiteral("OK"), QKeySequence(Qt::Key_Escape));
    connect(m_list, &QListView::customContextMenuRequested, this, &ConsoleTab::openContextMenu);
    // The target is turned into its name, so a press on a painted button takes the same path
    // through `trigger` as a real button or a shortcut.
    connect(m_delegate, &DebugConsoleDelegate::pressed, this,
            [this](const QModelIndex& index, DebugConsoleDelegate::Target target) {
                trigger(index.row(), DebugConsoleDelegate::targetName(target));
            });
    // A row whose height changes is measured again (only its height is asked for); any other
    // change repaints the row alone.
    connect(m_model, &QAbstractItemModel::dataChanged, m_delegate,
            [this](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(DebugConsoleModel::ShownResponseRole) && roles.size() == 1)
                    return;
                // The console follows a growing last entry while it shows the end.
                const bool atEnd = m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->maximum();
                // `atEnd` is read before this signal, since the new layout can raise the maximum
                // and the old value would no longer match it. With everything in sight, value and
                // maximum are both 0, which counts as being at the end.
                emit m_delegate->sizeHintChanged(from);
                if (atEnd && from.row() == m_model->rowCount() - 1)
                    scrollToLast();
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ConsoleTab::rowsAdded);
    // Needs the model set, because `setModel` creates the selection model whose `currentChanged`
    // is connected in there. Giving the list another model later would replace that selection
    // model and leave the buttons behind.
    buildEntryButtons();
    m_copyAll->setVisible(m_model->rowCount() > 0);
    m_shown = true; // an existing history opens at its first entry
}

// Creates one button per target as a child of the viewport, so that the rectangles from `targets`
// can serve as geometry without mapping. The buttons stay hidden until `placeEntryButtons` finds a
// spot for them.
void ConsoleTab::buildEntryButtons() {
    using Target = DebugConsoleDelegate::Target;
    for (Target target : {Target::CopyCommand, Target::CopyResponse, Target::CopyBoth, Target::CloseAlert}) {
        const QString name = DebugConsoleDelegate::targetName(target);
        QAbstractButton* button = nullptr;
        if (target == Target::CloseAlert) {
            QPushButton* ok = ui::makeButton(name, ui::ButtonKind::Bordered, m_list->viewport());
            ui::setSmallControl(ok);
            button = ok;
        } else {
            auto* copy = new QToolButton(m_list->viewport());
            copy->setIcon(QIcon(DebugConsoleDelegate::icon(target)));
            copy->setAutoRaise(true);
            copy->setToolTip(name);
            button = copy;
        }
        button->setAccessibleName(name);
        button->hide();
        // Looks up the current entry at the click, not at creation, as the same button moves from
        // entry to entry.
        connect(button, &QAbstractButton::clicked, this, [this, name] {
            if (m_list->currentIndex().isValid())
                trigger(m_list->currentIndex().row(), name);
        });
        // The target is stored as an int because the header only forward-declares the delegate and
        // so cannot name its nested enum.
        m_entryButtons.append({int(target), button});
    }
    // They follow the current entry wherever it is drawn.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &ConsoleTab::schedulePlacing);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ConsoleTab::schedulePlacing);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ConsoleTab::schedulePlacing);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ConsoleTab::schedulePlacing);
    m_list->viewport()->installEventFilter(this);
}

// A resize changes the rectangles of the rows, so the buttons must move too. The event is only
// observed: the base result lets it go on to the viewport.
bool ConsoleTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        schedulePlacing();
    return QWidget::eventFilter(watched, event);
}

// Merges a burst of changes into one placement: the first call sets `m_placing` and starts the
// timer, further calls return until it fires. Three signals in one turn thus place the buttons
// once.
void ConsoleTab::schedulePlacing() {
    if (std::exchange(m_placing, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before placing, so that a change caused by the placement itself can schedule
        // another pass.
        m_placing = false;
        placeEntryButtons();
    });
}

// Matches each button with a spot the current entry offers now and hides those without one. With
// no current entry `spots` stays empty and all buttons hide. The delegate learns the live index
// first, so that the repaint at the end leaves out its own buttons on that row.
void ConsoleTab::placeEntryButtons() {
    const QModelIndex current = m_list->currentIndex();
    m_delegate->setLiveIndex(current);
    QList<std::pair<DebugConsoleDelegate::Target, QRect>> spots;
    if (current.isValid())
        spots = m_delegate->targets(m_list->visualRect(current), current);
    for (const auto& [target, button] : m_entryButtons) {
        const auto spot = std::find_if(spots.cbegin(), spots.cend(),
                                       [target](const auto& found) { return int(found.first) == target; });
        if (spot != spots.cend())
            button->setGeometry(spot->second);
        button->setVisible(spot != spots.cend());
    }
    if (current.isValid())
        m_list->update(current);
}

// Tests `isHidden` and not `isVisible`, so a placed button is found even while the tab itself is
// not on screen.
QAbstractButton* ConsoleTab::entryButton(const QString& name) const {
    for (const auto& [target, button] : m_entryButtons)
        if (button->accessibleName() == name && !button->isHidden())
            return button;
    return nullptr;
}

void ConsoleTab::addCopyAction(const QString& name, const QKeySequence& keys) {
    auto* action = new QAction(name, m_list);
    action->setShortcut(keys);
    // The keys work only while the list itself has the focus, so Escape and the copy keys keep
    // their meaning in other widgets.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, name] {
        if (m_list->currentIndex().isValid())
            trigger(m_list->currentIndex().row(), name);
    });
    m_list->addAction(action);
}

void ConsoleTab::rowsAdded() {
    m_copyAll->setVisible(true);
    if (m_shown)
        scrollToLast();
}

// The list is the timer's context object, so a pending scroll is dropped if the list is destroyed
// first.
void ConsoleTab::scrollToLast() {
    // Once the list has laid out its rows anew, the end of the last entry comes into sight.
    QTimer::singleShot(0, m_list, [list = m_list] { list->scrollToBottom(); });
}

// Expects a valid row; `trigger` checks the range before it calls this.
void ConsoleTab::copyToClipboard(int row, const QString& text) {
    copyText(text);
    m_model->setCopyAlertShown(row, true);
    // Each copy closes the notice a second later; none is cancelled by a later copy.
    QTimer::singleShot(1000, m_model, [model = m_model, id = m_model->command(row).id] { model->closeCopyAlert(id); });
}

bool ConsoleTab::isCopyAlertShown(int row) const {
    return m_model->index(row).data(DebugConsoleModel::CopyAlertRole).toBool();
}

// Without a response only the command can be copied. These titles are also the names `trigger`
// compares with, so a changed title must be changed there as well.
QStringList ConsoleTab::contextMenuEntries(int row) const {
    if (!m_model->command(row).response)
        return {QStringLiteral("Copy Command")};
    return {QStringLiteral("Copy Command"), QStringLiteral("Copy Response"), QStringLiteral("Copy Both"),
            QStringLiteral("Copy as Formatted Text")};
}

// A row out of range or an unknown name does nothing. The first two cases come before the response
// check because they also apply to an entry still executing.
void ConsoleTab::trigger(int row, const QString& name) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const DebugCommand& command = m_model->command(row);
    if (name == QStringLiteral("OK")) {
        m_model->setCopyAlertShown(row, false);
    } else if (name.compare(QStringLiteral("Copy command"), Qt::CaseInsensitive) == 0) {
        copyToClipboard(row, command.command);
    } else if (!command.response) {
        return; // the rest copy the response
    } else if (name.compare(QStringLiteral("Copy response"), Qt::CaseInsensitive) == 0) {
        copyToClipboard(row, *command.response);
    } else if (name == QStringLiteral("Copy command and response")) {
        copyToClipboard(row, commandAndResponseText(command));
    } else if (name == QStringLiteral("Copy Both")) {
        copyToClipboard(row, bothWithPromptText(command));
    } else if (name == QStringLiteral("Copy as Formatted Text")) {
        copyToClipboard(row, formattedCommandText(command));
    }
}

void ConsoleTab::openContextMenu(const QPoint& at) {
    // A position over no entry, as can happen with the menu key, falls back to the current entry.
    const QModelIndex index = m_list->indexAt(at).isValid() ? m_list->indexAt(at) : m_list->currentIndex();
    if (!index.isValid())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList entries = contextMenuEntries(index.row());
    for (const QString& entry : entries) {
        if (entry == QStringLiteral("Copy as Formatted Text"))
            menu->addSeparator();
        // The menu does not block, so the history can change while it is open. The action
        // therefore keeps the id and searches for its row when chosen; if the entry is gone,
        // nothing is copied.
        menu->addAction(entry, this, [this, id = m_model->command(index.row()).id, entry] {
            // The row of the entry the menu was opened on, wherever it is now.
            const QList<DebugCommand>& history = m_session->commandHistory();
            for (int row = 0; row < history.size(); ++row)
                if (history[row].id == id)
                    trigger(row, entry);
        });
    }
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

} // namespace velmora::debug::views
