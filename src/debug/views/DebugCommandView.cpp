/*
 * Shows one console entry as a widget that holds its own copy of the command record. The
 * constructor builds the command line, a response row and a progress row once; refresh then fills
 * them from the record and shows either the response or the progress row. setCommand replaces the
 * record and goes through refresh again. The copy buttons and the context menu all end in
 * copyToClipboard, which also creates the notice when it is first needed. Screen text is
 * shortened, while copies are taken from the full record.
 */
#include "debug/views/DebugCommandView.h"

#include "debug/DebugTexts.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHash>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::debug::views {

namespace {

QLabel* monoLabel(const QString& text, QWidget* parent, bool secondary) {
    QLabel* label = ui::makeLabel(text, ui::TextStyle::Body, parent, secondary);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without this a label guesses the format, and a command that looks like HTML would be
    // rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The copy icons, drawn once: a console holds many entries, each with three of them.
QIcon copyIcon(const QString& symbol) {
    // One table for all entries, without a lock: icons are drawn and looked up on the GUI thread.
    static QHash<QString, QIcon> drawn;
    auto found = drawn.find(symbol);
    if (found == drawn.end()) {
        QIcon icon;
        // Fixed pixmaps at two sizes, so that later paints need not draw the symbol again; the
        // larger one serves high-density screens.
        for (int size : {16, 32})
            icon.addPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
        found = drawn.insert(symbol, icon);
    }
    return *found;
}

} // namespace

DebugCommandView::DebugCommandView(const DebugCommand& command, QWidget* parent)
    : QFrame(parent)
    , m_command(command) {
    setObjectName(QStringLiteral("debugCommandEntry"));
    setAccessibleName(QStringLiteral("Command ") + command.command);
    setFocusPolicy(Qt::TabFocus); // the menu key opens its context menu
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    // The build functions set the label and editor pointers that have no initial value, so all
    // three rows must exist before refresh uses them.
    layout->addWidget(buildCommandLine());
    layout->addWidget(m_responseRow = buildResponseRow());
    layout->addWidget(m_progressRow = buildProgressRow());
    refresh(); // the copy notice is built on the first copy

}

QToolButton* DebugCommandView::copyButton(const QString& symbol, const QString& help) {
    // The entry is only the first parent; the row layout that takes the button moves it under its
    // own box.
    auto* button = new QToolButton(this);
    button->setIcon(copyIcon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QWidget* DebugCommandView::buildCommandLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(consolePrompt(), line);
    // Colours through the palette, not a style sheet of the entry's own: a console holds many.
    QPalette blue = prompt->palette();
    // The colour is read while the line is built; refresh does not set it again.
    blue.setColor(QPalette::WindowText, ui::namedColor(ui::NamedColor::Blue));
    prompt->setPalette(blue);
    QFont bold = prompt->font();
    bold.setBold(true);
    prompt->setFont(bold);
    row->addWidget(prompt);
    m_text = monoLabel(m_command.command, line, false);
    QFont medium = m_text->font();
    medium.setWeight(QFont::Medium);
    m_text->setFont(medium);
    // The stretch gives the command all spare width and so keeps the time and the button at the
    // right edge.
    row->addWidget(m_text, 1);
    m_time = ui::makeLabel({}, ui::TextStyle::Caption, line, true);
    row->addWidget(m_time);
    QToolButton* copy = copyButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy command"));
    // The record is read at the click, not when the button is made, so a copy after setCommand
    // takes the new text.
    connect(copy, &QToolButton::clicked, this, [this] { copyToClipboard(m_command.command); });
    row->addWidget(copy);
    return line;
}

QWidget* DebugCommandView::buildResponseRow() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(8);
    // A plain-text view, selectable, laid out block by block: a long answer stays cheap to show.
    m_response = new QPlainTextEdit(box);
    m_response->setReadOnly(true);
    // Without wrapping, each line of text takes one row on screen, which the height computed in
    // refresh relies on.
    m_response->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_response->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_response->setFrameShape(QFrame::NoFrame);
    m_response->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_response->setAccessibleName(QStringLiteral("Response"));
    QPalette quiet = m_response->palette();
    quiet.setColor(QPalette::Text, ui::currentColors().secondaryText);
    // A transparent base and an unfilled viewport let the rounded background from paintEvent show
    // through the text area.
    quiet.setColor(QPalette::Base, Qt::transparent);
    m_response->setPalette(quiet);
    m_response->viewport()->setAutoFillBackground(false);
    // The height does not follow the layout: refresh sets it from the number of lines.
    m_response->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_response, 1, Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    QToolButton* response = copyButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy response"));
    connect(response, &QToolButton::clicked, this, [this] { copyToClipboard(m_command.response.value_or(QString())); });
    QToolButton* both = copyButton(QStringLiteral("doc.on.doc.fill"), QStringLiteral("Copy command and response"));
    connect(both, &QToolButton::clicked, this, [this] { copyToClipboard(commandAndResponseText(m_command)); });
    buttons->addWidget(response);
    buttons->addWidget(both);
    row->addLayout(buttons);
    return box;
}

QWidget* DebugCommandView::buildProgressRow() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 0, 0);
    auto* busy = new QProgressBar(box);
    // An empty range makes Qt show a busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(40, 8);
    busy->setAccessibleName(QStringLiteral("Executing"));
    row->addWidget(busy);
    row->addWidget(ui::makeLabel(QStringLiteral("Executing..."), ui::TextStyle::Caption, box, true));
    row->addStretch();
    return box;
}

QWidget* DebugCommandView::buildAlert() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("copyAlert"));
    box->setAccessibleName(QStringLiteral("Copied to Clipboard"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 0, 0);
    row->addWidget(ui::makeLabel(QStringLiteral("Copied to Clipboard"), ui::TextStyle::Headline, box));
    QPushButton* ok = ui::makeButton(QStringLiteral("OK"), ui::ButtonKind::Bordered, box);
    ui::setSmallControl(ok);
    connect(ok, &QPushButton::clicked, this, &DebugCommandView::closeCopyAlert);
    row->addWidget(ok);
    row->addStretch();
    // Starts hidden, so that the notice appears only through copyToClipboard.
    box->hide();
    return box;
}

void DebugCommandView::setCommand(const DebugCommand& command) {
    m_command = command;
    refresh();
}

void DebugCommandView::refresh() {
    m_text->setText(m_command.command);
    // Only the time of day is shown, in the user's short format; the date is left to the formatted
    // copy.
    m_time->setText(QLocale().toString(m_command.timestamp.time(), QLocale::ShortFormat));
    const bool answered = m_command.response.has_value();
    if (answered) {
        // At most 60 lines and 8192 characters reach the editor, however long the response has
        // grown.
        QString shown = displayTail(*m_command.response, kShownLines, 8 * 1024);
        if (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1); // the line feed that ends the last line opens no line of its own
        // An unchanged text is not set again, since that would drop the reader's selection and
        // scroll position.
        if (shown != m_response->toPlainText()) {
            m_response->setPlainText(shown);
            const int lines = m_response->document()->blockCount();
            // Up to kVisibleLines the editor is as tall as its text and needs no bar; beyond that
            // the rest scrolls.
            m_response->setVerticalScrollBarPolicy(lines > kVisibleLines ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
            // The document's margin and the frame lie on both sides. With a line spacing of 16 and
            // a margin of 4, three lines take 3 * 16 + 8 = 56 pixels, and 20 lines take 15 * 16 +
            // 8 = 248.
            const int margin = int(2 * m_response->document()->documentMargin()) + 2 * m_response->frameWidth();
            m_response->setFixedHeight(std::min(lines, kVisibleLines) * m_response->fontMetrics().lineSpacing() + margin);
            // Output is added at the end, so the view jumps to the newest lines whenever the text
            // changes.
            m_response->verticalScrollBar()->setValue(m_response->verticalScrollBar()->maximum());
        }
    }
    // One of the two rows shows at a time. An empty response counts as an answer and ends the
    // progress display.
    m_responseRow->setVisible(answered);
    m_progressRow->setVisible(!answered);
}

void DebugCommandView::copyToClipboard(const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    // Built once and then reused. It is added last to the layout made in the constructor, so it
    // sits below the other rows, and the cast relies on that layout being a QVBoxLayout.
    if (!m_alert) {
        m_alert = buildAlert();
        static_cast<QVBoxLayout*>(layout())->addWidget(m_alert);
    }
    m_alert->show();
    // Each copy closes the notice a second later; none is cancelled by a later copy.
    QTimer::singleShot(1000, this, &DebugCommandView::closeCopyAlert);
}

QString DebugCommandView::shownResponse() const {
    // Asks whether the row would show if the entry did, so the result does not depend on the
    // window being open. The editor may still hold an older text while its row is hidden.
    return m_responseRow->isVisibleTo(this) ? m_response->toPlainText() : QString();
}

bool DebugCommandView::isCopyAlertShown() const {
    // isHidden tells whether the notice itself was hidden, even when the entry is not on screen.
    return m_alert && !m_alert->isHidden();
}

void DebugCommandView::closeCopyAlert() {
    if (m_alert)
        m_alert->hide();
}

// Draws the faint rounded background; the child widgets are painted on top of it afterwards.
void DebugCommandView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(ui::currentColors().secondaryText, 0.05));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    QFrame::paintEvent(event);
}

// Lists the same labels, in the same order, as contextMenuEvent adds, without the separator. The
// two must be changed together.
QStringList DebugCommandView::contextMenuEntries() const {
    if (!m_command.response)
        return {QStringLiteral("Copy Command")};
    return {QStringLiteral("Copy Command"), QStringLiteral("Copy Response"), QStringLiteral("Copy Both"),
            QStringLiteral("Copy as Formatted Text")};
}

void DebugCommandView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this call; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy Command"), this, [this] { copyToClipboard(m_command.command); });
    if (m_command.response) {
        menu->addAction(QStringLiteral("Copy Response"), this, [this] { copyToClipboard(*m_command.response); });
        // Here the prompt stands before the command, unlike the text from the "Copy command and
        // response" button.
        menu->addAction(QStringLiteral("Copy Both"), this, [this] { copyToClipboard(bothWithPromptText(m_command)); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy as Formatted Text"), this,
                        [this] { copyToClipboard(formattedCommandText(m_command)); });
    }
    menu->popup(event->globalPos());
}

} // namespace velmora::debug::views
