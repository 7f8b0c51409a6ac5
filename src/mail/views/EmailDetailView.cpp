/*
 * Lays out one message as a header, a toolbar and a stack that holds a single body page at a time.
 * The toolbar's mode buttons and outside callers both go through setViewMode, which discards the
 * old page and has makeBody build the new one from the stored copy of the message. One table of
 * modes feeds the buttons and the conversion between modes and text. The toolbar and the stack
 * must exist before the first setViewMode, which is why the constructor calls it last. Copying and
 * link opening go through the services passed in.
 */
#include "mail/views/EmailDetailView.h"

#include "mail/EmailExport.h"
#include "mail/MailLog.h"
#include "mail/views/AttachmentsView.h"
#include "mail/views/EmailWebView.h"
#include "mail/views/MailPlaceholder.h"
#include "platform/AtomicFile.h"
#include "ui/AccessibleRole.h"
#include "ui/Theme.h"
#include "ui/Dialogs.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

// What a mode button shows. `raw` is the visible label and also the text that rawValue and
// modeFromRawValue translate, so a change to it affects both.
struct ModeInfo {
    EmailDetailView::ViewMode mode;
    QString raw;
    QString symbol;
};
// The one table behind the buttons and the conversions; its order is the order on the toolbar. It
// is built at the first call and kept. A new ViewMode needs an entry here, because setViewMode
// expects a button for each mode, and a case in makeBody.
const QList<ModeInfo>& modes() {
    static const QList<ModeInfo> list{
        {EmailDetailView::ViewMode::Html, u"HTML"_s, u"safari"_s},
        {EmailDetailView::ViewMode::Text, u"Text"_s, u"doc.text"_s},
        {EmailDetailView::ViewMode::Decoded, u"Decoded"_s, u"doc.plaintext"_s},
        {EmailDetailView::ViewMode::Raw, u"Raw"_s, u"chevron.left.forwardslash.chevron.right"_s}};
    return list;
}

// Plain text is set because a QLabel otherwise guesses the format: a subject such as "<b>Hi</b>"
// has to appear with its tags, not in bold.
QLabel* selectableLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(text);
    label->setWordWrap(true);
    return label;
}

// A read-only page in a fixed-width font. QPlainTextEdit takes the text literally, so HTML given
// to it is shown as source and not rendered.
QPlainTextEdit* sourceText(const QString& text, QWidget* parent, const QString& name) {
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setReadOnly(true);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setAccessibleName(name);
    return edit;
}

// An absent body and an empty one count alike as no text; only the log in makeHtmlBody tells them
// apart.
bool hasText(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}
} // namespace

QString EmailDetailView::rawValue(ViewMode mode) {
    for (const auto& m : modes())
        if (m.mode == mode)
            return m.raw;
    return {};
}

// The match is exact and case-sensitive: "HTML" gives Html, while "html" gives nullopt.
std::optional<EmailDetailView::ViewMode> EmailDetailView::modeFromRawValue(const QString& raw) {
    for (const auto& m : modes())
        if (m.raw == raw)
            return m.mode;
    return std::nullopt;
}

EmailDetailView::EmailDetailView(const Email& email, MailViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_email(email)
    , m_services(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeToolbar());
    m_bodies = new QStackedWidget(this);
    layout->addWidget(m_bodies, 1);
    setViewMode(ViewMode::Html);
}

QWidget* EmailDetailView::makeHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(u"emailHeader"_s);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* outer = new QVBoxLayout(header);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* subject = selectableLabel(m_email.subject, header);
    subject->setObjectName(u"subject"_s);
    QFont title = subject->font();
    // Scaled from the widget's own font, so the subject follows the application's text size: 10
    // points become 15.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setWeight(QFont::DemiBold);
    subject->setFont(title);
    left->addWidget(subject);
    QStringList lines{u"From: "_s + m_email.from.displayName(), u"To: "_s + joinedDisplayNames(m_email.to)};
    if (m_email.cc && !m_email.cc->isEmpty())
        lines << u"CC: "_s + joinedDisplayNames(*m_email.cc);
    for (const auto& text : lines) {
        auto* label = selectableLabel(text, header);
        label->setForegroundRole(QPalette::PlaceholderText);
        left->addWidget(label);
    }
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    // The day is taken after the conversion to local time, so a message stamped 23:30 UTC is
    // listed under the next day in a zone one hour ahead.
    const QDateTime local = m_email.timestamp.toLocalTime();
    const QLocale locale;
    auto* date = new QLabel(locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s +
                                locale.toString(local.time(), QLocale::ShortFormat),
                            header);
    date->setObjectName(u"date"_s);
    date->setForegroundRole(QPalette::PlaceholderText);
    right->addWidget(date, 0, Qt::AlignRight);
    right->addWidget(makeBadge(m_email.siteId, u"#1f6feb"_s, false, header), 0, Qt::AlignRight);
    // EmailInboxView marks its copy as read before it builds this view, so a message opened there
    // has no such badge.
    if (!m_email.isRead)
        right->addWidget(makeBadge(u"UNREAD"_s, u"#d1242f"_s, true, header), 0, Qt::AlignRight);
    right->addStretch();
    row->addLayout(right);
    outer->addLayout(row);
    // The section also appears when no attachment was kept but some were dropped, so that their
    // number is still told.
    if (!m_email.attachments.isEmpty() || attachmentsNotKept(m_email) > 0)
        outer->addWidget(
            new AttachmentsView(m_email.attachments, m_services, header, attachmentsNotKept(m_email)));
    return header;
}

QWidget* EmailDetailView::makeToolbar() {
    auto* bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(bar);
    m_modeButtons = new QButtonGroup(this);
    for (const auto& m : modes()) {
        // One mode of several; its accessible action switches the mode as a click does.
        auto* button = new ui::RoleToolButton(QAccessible::RadioButton, bar);
        button->setText(m.raw);
        button->setIcon(ui::paletteIcon(m.symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setProperty("segment", true); // the chosen mode is filled with the accent
        button->setAccessibleName(m.raw);
        button->setToolTip(u"View Mode: "_s + m.raw);
        // The enum value serves as the button's id (Html 0 to Raw 3). The click handler casts the
        // id back to a mode and setViewMode finds the button by it, so both sides must keep using
        // the same number.
        m_modeButtons->addButton(button, int(m.mode));
        layout->addWidget(button);
    }
    m_modeButtons->setExclusive(true);
    // idClicked answers to clicks only. The setChecked call in setViewMode doesn't raise it, so
    // the two don't call each other in a loop.
    connect(m_modeButtons, &QButtonGroup::idClicked, this, [this](int id) { setViewMode(ViewMode(id)); });
    layout->addStretch();
    auto* actions = new QToolButton(bar);
    actions->setText(u"Actions"_s);
    actions->setAccessibleName(u"Actions"_s);
    actions->setPopupMode(QToolButton::InstantPopup);
    // setMenu doesn't take ownership of a menu; the button as its parent is what deletes it.
    auto* menu = new QMenu(actions);
    menu->addAction(u"Copy Subject"_s, this, &EmailDetailView::copySubject);
    menu->addAction(u"Copy From Address"_s, this, &EmailDetailView::copyFromAddress);
    menu->addSeparator();
    menu->addAction(u"Export Email"_s, this, &EmailDetailView::exportEmail);
    menu->addAction(u"View Headers"_s, this, &EmailDetailView::showHeaders);
    actions->setMenu(menu);
    ui::exposeMenuButton(actions);
    layout->addWidget(actions);
    return bar;
}

// Works for clicks and for calls from code alike: setting the button checked unchecks the others
// through the exclusive group, so the toolbar agrees with m_mode. Asking for the current mode
// again also rebuilds the page.
void EmailDetailView::setViewMode(ViewMode mode) {
    m_mode = mode;
    m_modeButtons->button(int(mode))->setChecked(true);
    // Each switch builds the body again, so the HTML is checked and loaded again too.
    while (m_bodies->count() > 0) {
        QWidget* old = m_bodies->widget(0);
        // removeWidget only takes the page out of the stack, which lowers the count and ends the
        // loop. The page remains a child of the stack until deleteLater destroys it, once control
        // is back in the event loop.
        m_bodies->removeWidget(old);
        old->deleteLater();
    }
    // The stack is empty at this point, so the added page becomes the current one by itself.
    m_bodies->addWidget(makeBody(mode));
}

QWidget* EmailDetailView::currentBody() const {
    return m_bodies->currentWidget();
}

// Returns a new page, which the stack then adopts. The switch has no default, so a compiler can
// warn about a mode that was left out; the null at the end is reached only by a value outside the
// enum.
QWidget* EmailDetailView::makeBody(ViewMode mode) {
    switch (mode) {
    case ViewMode::Html:
        return makeHtmlBody();
    case ViewMode::Text:
        if (!hasText(m_email.textBody))
            return makePlaceholder(u"doc.text"_s, u"No Text Content"_s,
                                   u"This email doesn't contain plain text content"_s, this);
        return sourceText(*m_email.textBody, this, u"Text Content"_s);
    case ViewMode::Decoded:
        return makeDecodedBody();
    case ViewMode::Raw:
        // Raw has no placeholder: an empty rawContent gives an empty page. EmailInboxView may load
        // that text later and then builds a new detail view with it.
        return sourceText(m_email.rawContent, this, u"Raw Content"_s);
    }
    return nullptr;
}

// Runs again at each switch to Html, so the log gets an entry each time and the web view starts
// afresh. The logged length counts UTF-16 units, not bytes.
QWidget* EmailDetailView::makeHtmlBody() {
    if (hasText(m_email.htmlBody)) {
        contentLog(u"📧 EmailDetailView HTML tab appeared - HTML length: %1"_s.arg(m_email.htmlBody->size()));
        return new EmailWebView(*m_email.htmlBody, m_email.siteId, m_email.attachments, m_services.openUrl,
                                this);
    }
    mailLog(u"❌ EmailDetailView HTML tab - No HTML content available"_s);
    mailLog(u"❌ Email htmlBody is: "_s + (m_email.htmlBody ? u"empty"_s : u"nil"_s));
    return makePlaceholder(u"doc.text"_s, u"No HTML Content"_s, u"This email doesn't contain HTML content"_s,
                           this);
}

QWidget* EmailDetailView::makeDecodedBody() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(u"Decoded"_s);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(16);
    // Captures by reference, which holds because it is called only while this method runs. Each
    // section adds a bold caption and its text to the layout, in call order.
    const auto section = [&](const QString& caption, const QString& text) {
        auto* label = new QLabel(caption, content);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
        auto* body = sourceText(text, content, caption);
        body->setMinimumHeight(160);
        layout->addWidget(body);
    };
    if (hasText(m_email.htmlBody))
        section(u"Decoded HTML Content:"_s, *m_email.htmlBody);
    if (hasText(m_email.textBody))
        section(u"Decoded Text Content:"_s, *m_email.textBody);
    if (!hasText(m_email.htmlBody) && !hasText(m_email.textBody))
        layout->addWidget(makePlaceholder(u"doc.plaintext"_s, u"No Decoded Content"_s,
                                          u"Email content could not be decoded properly"_s, content));
    layout->addStretch();
    // The layout is set and filled before the widget is handed over, as QScrollArea requires for
    // the content to show. The scroll area owns the content from here on.
    scroll->setWidget(content);
    return scroll;
}

void EmailDetailView::copySubject() {
    if (m_services.copyText)
        m_services.copyText(m_email.subject);
}

void EmailDetailView::copyFromAddress() {
    // Copies the bare address, while the header shows the sender's display name. Without a
    // copyText service nothing happens.
    if (m_services.copyText)
        m_services.copyText(m_email.from.email);
}

void EmailDetailView::exportEmail() {
    // The text is made before the dialog opens and captured by value, so the callback doesn't
    // depend on this view. An empty path writes nothing.
    const QString text = email_text::detailExport(m_email);
    ui::FileDialog::saveFile(this, {}, email_text::exportFileName(m_email), u"Text files (*.txt)"_s,
                             [text](const QString& path) {
                                 if (!path.isEmpty())
                                     (void)writeFileAtomically(path, text.toUtf8());
                             });
}

// The answer comes through a callback, and this view may have been replaced by then, as
// EmailInboxView does when another message is opened. The QPointer turns null in that case and the
// press is ignored.
void EmailDetailView::showHeaders() {
    // The Copy button is the prompt's Apply button under its own text.
    QPointer<EmailDetailView> self(this);
    ui::MessageBox::inform(
        this, u"Email Headers"_s, email_text::headerLines(m_email),
        [self](ui::MessageBox::Button pressed) {
            if (self && pressed == QMessageBox::Apply && self->m_services.copyText)
                self->m_services.copyText(email_text::headerLines(self->m_email));
        },
        {{QMessageBox::Apply, u"Copy"_s}});
}

} // namespace velmora::mail
