/*
 * Shows what a debug session knows in three tabs: its variables, its stack, and its context with a
 * few facts. Data flows one way: a signal from the session runs the tab's reload, which builds the
 * texts again from the session. The constructors also run reload once themselves, since the
 * session may have data before the signals are connected. Copy actions read the session again and
 * don't take the shown text, which can be shortened.
 */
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

QListView* plainList(QStandardItemModel* model, QWidget* parent, const QString& name) {
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setFont(monoFont());
    list->setAccessibleName(name);
    list->setWordWrap(true);
    // Rows differ in their number of text lines, so the view must not take the first row's size
    // for the rest.
    list->setUniformItemSizes(false);
    // Standard items are editable by default; without this a double click would open an editor
    // over a row.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

} // namespace

VariablesTab::VariablesTab(SessionPtr session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_model(new QStandardItemModel(this)) {
    m_list = plainList(m_model, this, QStringLiteral("Variables"));
    bareColumn(this)->addWidget(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // An empty spot or a keyboard request may hit no row; the current row then stands in.
        const QModelIndex index = m_list->indexAt(at).isValid() ? m_list->indexAt(at) : m_list->currentIndex();
        if (!index.isValid())
            return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The title is also the key: copyVariable compares against these same texts, so a changed
        // wording has to change in both places.
        for (const QString& entry : {QStringLiteral("Copy Variable Name"), QStringLiteral("Copy Variable Value"),
                                     QStringLiteral("Copy Variable Info")})
            menu->addAction(entry, this, [this, row = index.row(), entry] { copyVariable(row, entry); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_session.get(), &DebugSession::variablesChanged, this, &VariablesTab::reload);
    reload();
}

// Rows are rebuilt in the order of variables(), so a row number is also an index into that list,
// which copyVariable relies on.
void VariablesTab::reload() {
    m_model->clear();
    for (const DebugVariable& variable : m_session->variables()) {
        // The row shows the first three lines of the value and the tooltip the whole of it. A
        // variable x of type Integer with the value 5 reads x  [Integer], with 5 on the next line.
        auto* item = new QStandardItem(variable.name + QStringLiteral("  [") + variable.type + QStringLiteral("]\n") +
                                       variable.value.section(QLatin1Char('\n'), 0, 2));
        item->setToolTip(variable.value);
        m_model->appendRow(item);
    }
}

void VariablesTab::copyVariable(int row, const QString& entry) {
    const QList<DebugVariable>& variables = m_session->variables();
    // The list may have become shorter since the menu opened, so the row is checked before it is
    // used as an index.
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
        // Enabled alone leaves out the selectable and editable flags, so frames can be read but
        // not picked.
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
    // Reads the session at the time of the click, so the copy is the whole context, whatever
    // displayTail made of it for the label.
    connect(copy, &QPushButton::clicked, this, [this] { copyText(m_session->currentContext()); });
    heading->addWidget(copy);
    section->addLayout(heading);
    m_context = ui::makeLabel({}, ui::TextStyle::Body, m_contextSection);
    m_context->setFont(monoFont());
    // The context comes from the debugged program: as plain text, angle brackets in it show as
    // they are and aren't taken for rich text.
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
    // Adds a row and returns its empty value label, which reload fills. It captures the locals by
    // reference, so it is for use inside this constructor.
    auto addFact = [&](const QString& label) {
        auto* row = new QHBoxLayout;
        QLabel* name = ui::makeLabel(label, ui::TextStyle::Body, content, true);
        QLabel* value = ui::makeLabel({}, ui::TextStyle::Body, content, true);
        name->setFont(monoFont());
        value->setFont(monoFont());
        ui::labelValue(name, value);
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
    // Changes that come while another tab is in front are skipped; showEvent catches up when this
    // tab is shown.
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
    // With no context the heading and the copy button go too, since they sit in the same section.
    m_contextSection->setVisible(!context.isEmpty());
    m_context->setText(displayTail(context, 200, 16 * 1024));
    m_started->setText(QLocale().toString(m_session->createdAt().time(), QLocale::ShortFormat));
    m_duration->setText(durationText(m_session->createdAt()));
    m_commands->setText(QString::number(m_session->commandHistory().size()));
}

} // namespace velmora::debug::views
