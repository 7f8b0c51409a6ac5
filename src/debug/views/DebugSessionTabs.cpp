#include "debug/views/DebugSessionTabs.h"

#include "debug/DebugTexts.h"
#include "debug/DebugConsoleModel.h"
#include "debug/views/DebugConsoleDelegate.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

namespace velmora::debug::views {

namespace {

QFont monoFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QPushButton* plainIconButton(const QString& symbol, const QString& text, const QString& help, QWidget* parent) {
    QPushButton* button = ui::makeButton(text, ui::ButtonKind::Plain, parent);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setToolTip(help);
    ui::setSmallControl(button);
    return button;
}

QListView* plainList(QStandardItemModel* model, QWidget* parent, const QString& name) {
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setFont(monoFont());
    list->setAccessibleName(name);
    list->setWordWrap(true);
    list->setUniformItemSizes(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QVBoxLayout* bareColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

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
    connect(m_copyAll, &QPushButton::clicked, this, [this] { copyText(sessionExport(*m_session)); });
    header->addWidget(m_copyAll);
    layout->addLayout(header);
    layout->addWidget(ui::makeDivider(this));
    m_model = new DebugConsoleModel(m_session, this);
    m_delegate = new DebugConsoleDelegate(this);
    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Console"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSpacing(4);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette plain = m_list->palette();
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    m_list->setPalette(plain);
    layout->addWidget(m_list, 1);
    addCopyAction(QStringLiteral("Copy command"), QKeySequence::Copy);
    addCopyAction(QStringLiteral("Copy response"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    addCopyAction(QStringLiteral("Copy command and response"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    addCopyAction(QStringLiteral("OK"), QKeySequence(Qt::Key_Escape));
    connect(m_list, &QListView::customContextMenuRequested, this, &ConsoleTab::openContextMenu);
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
                emit m_delegate->sizeHintChanged(from);
                if (atEnd && from.row() == m_model->rowCount() - 1)
                    scrollToLast();
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ConsoleTab::rowsAdded);
    m_copyAll->setVisible(m_model->rowCount() > 0);
    m_shown = true; // an existing history opens at its first entry
}

void ConsoleTab::addCopyAction(const QString& name, const QKeySequence& keys) {
    auto* action = new QAction(name, m_list);
    action->setShortcut(keys);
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

void ConsoleTab::scrollToLast() {
    // Once the list has laid out its rows anew, the end of the last entry comes into sight.
    QTimer::singleShot(0, m_list, [list = m_list] { list->scrollToBottom(); });
}

void ConsoleTab::copyToClipboard(int row, const QString& text) {
    copyText(text);
    m_model->setCopyAlertShown(row, true);
    // Each copy closes the notice a second later; none is cancelled by a later copy.
    QTimer::singleShot(1000, m_model, [model = m_model, id = m_model->command(row).id] { model->closeCopyAlert(id); });
}

bool ConsoleTab::isCopyAlertShown(int row) const {
    return m_model->index(row).data(DebugConsoleModel::CopyAlertRole).toBool();
}

QStringList ConsoleTab::contextMenuEntries(int row) const {
    if (!m_model->command(row).response)
        return {QStringLiteral("Copy Command")};
    return {QStringLiteral("Copy Command"), QStringLiteral("Copy Response"), QStringLiteral("Copy Both"),
            QStringLiteral("Copy as Formatted Text")};
}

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
    const QModelIndex index = m_list->indexAt(at).isValid() ? m_list->indexAt(at) : m_list->currentIndex();
    if (!index.isValid())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList entries = contextMenuEntries(index.row());
    for (const QString& entry : entries) {
        if (entry == QStringLiteral("Copy as Formatted Text"))
            menu->addSeparator();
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

VariablesTab::VariablesTab(SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_model(new QStandardItemModel(this)) {
    m_list = plainList(m_model, this, QStringLiteral("Variables"));
    bareColumn(this)->addWidget(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at).isValid() ? m_list->indexAt(at) : m_list->currentIndex();
        if (!index.isValid())
            return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QString& entry : {QStringLiteral("Copy Variable Name"), QStringLiteral("Copy Variable Value"),
                                     QStringLiteral("Copy Variable Info")})
            menu->addAction(entry, this, [this, row = index.row(), entry] { copyVariable(row, entry); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_session.get(), &DebugSession::variablesChanged, this, &VariablesTab::reload);
    reload();
}

void VariablesTab::reload() {
    m_model->clear();
    for (const DebugVariable& variable : m_session->variables()) {
        auto* item = new QStandardItem(variable.name + QStringLiteral("  [") + variable.type + QStringLiteral("]\n") +
                                       variable.value.section(QLatin1Char('\n'), 0, 2));
        item->setToolTip(variable.value);
        m_model->appendRow(item);
    }
}

void VariablesTab::copyVariable(int row, const QString& entry) {
    const QList<DebugVariable>& variables = m_session->variables();
    if (row < 0 || row >= variables.size())
        return;
    const DebugVariable& variable = variables[row];
    if (entry == QStringLiteral("Copy Variable Name"))
        copyText(variable.name);
    else if (entry == QStringLiteral("Copy Variable Value"))
        copyText(variable.value);
    else
        copyText(variableInfoText(variable));
}

StackTab::StackTab(SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_model(new QStandardItemModel(this)) {
    m_list = plainList(m_model, this, QStringLiteral("Stack"));
    bareColumn(this)->addWidget(m_list);
    connect(m_session.get(), &DebugSession::stackChanged, this, &StackTab::reload);
    reload();
}

void StackTab::reload() {
    m_model->clear();
    for (const DebugStackFrame& frame : m_session->stackTrace()) {
        QString text = frame.method + QStringLiteral("    Line ") + QString::number(frame.line) +
                       QLatin1Char('\n') + frame.file;
        if (frame.context)
            text += QLatin1Char('\n') + *frame.context;
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        m_model->appendRow(item);
    }
}

ContextTab::ContextTab(SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session)) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    bareColumn(this)->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);

    m_contextSection = new QWidget(content);
    auto* section = new QVBoxLayout(m_contextSection);
    section->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout;
    heading->addWidget(ui::makeLabel(QStringLiteral("Current Context"), ui::TextStyle::Headline, m_contextSection));
    heading->addStretch();
    QPushButton* copy = plainIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"),
                                        QStringLiteral("Copy current context"), m_contextSection);
    connect(copy, &QPushButton::clicked, this, [this] { copyText(m_session->currentContext()); });
    heading->addWidget(copy);
    section->addLayout(heading);
    m_context = ui::makeLabel({}, ui::TextStyle::Body, m_contextSection);
    m_context->setFont(monoFont());
    m_context->setTextFormat(Qt::PlainText);
    m_context->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_context->setAccessibleName(QStringLiteral("Current Context"));
    m_context->setStyleSheet(QStringLiteral("background: rgba(128,128,128,26); border-radius: 8px; padding: 8px;"));
    m_context->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_context, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Copy Context"), this, [this] { copyText(m_session->currentContext()); });
        menu->addAction(QStringLiteral("Copy with Timestamp"), this,
                        [this] { copyText(contextWithTimestamp(*m_session)); });
        menu->popup(m_context->mapToGlobal(at));
    });
    section->addWidget(m_context);
    column->addWidget(m_contextSection);

    column->addWidget(ui::makeLabel(QStringLiteral("Project Path"), ui::TextStyle::Headline, content));
    QLabel* path = ui::makeLabel(m_session->projectPath(), ui::TextStyle::Body, content, true);
    path->setFont(monoFont());
    column->addWidget(path);

    column->addWidget(ui::makeLabel(QStringLiteral("Session Info"), ui::TextStyle::Headline, content));
    auto addFact = [&](const QString& label) {
        auto* row = new QHBoxLayout;
        QLabel* name = ui::makeLabel(label, ui::TextStyle::Body, content, true);
        QLabel* value = ui::makeLabel({}, ui::TextStyle::Body, content, true);
        name->setFont(monoFont());
        value->setFont(monoFont());
        value->setAccessibleName(label);
        row->addWidget(name);
        row->addStretch();
        row->addWidget(value);
        column->addLayout(row);
        return value;
    };
    m_started = addFact(QStringLiteral("Started:"));
    m_duration = addFact(QStringLiteral("Duration:"));
    m_commands = addFact(QStringLiteral("Commands:"));
    column->addStretch();
    scroll->setWidget(content);
    connect(m_session.get(), &DebugSession::changed, this, [this] {
        if (isVisible())
            reload();
    });
    reload();
}

void ContextTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void ContextTab::reload() {
    const QString& context = m_session->currentContext();
    m_contextSection->setVisible(!context.isEmpty());
    m_context->setText(displayTail(context, 200, 16 * 1024));
    m_started->setText(QLocale().toString(m_session->createdAt().time(), QLocale::ShortFormat));
    m_duration->setText(durationText(m_session->createdAt()));
    m_commands->setText(QString::number(m_session->commandHistory().size()));
}

} // namespace velmora::debug::views
