/*
 * Builds a titled, two-column grid of attachment rows once, in the constructor, and copies a
 * stored file out when the Save button of a row is pressed. The press opens a file dialog, whose
 * answer hands the attachment and the chosen path to the static saveAttachment. The rows are not
 * refreshed later, so another set of attachments needs a new widget.
 */
#include "mail/views/AttachmentsView.h"

#include "mail/EmailExport.h"
#include "mail/MailLog.h"
#include "platform/AtomicFile.h"
#include "ui/Theme.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
constexpr int kColumns = 2;
} // namespace

AttachmentsView::AttachmentsView(const QList<EmailAttachment>& attachments, MailViewServices services,
                                 QWidget* parent, int notKept)
    : QWidget(parent)
    , m_services(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    // The count covers the kept attachments only: with 20 kept and 5 not, the title reads
    // "Attachments (20)" and the line below it names the other 5.
    auto* title = new QLabel(u"Attachments (%1)"_s.arg(attachments.size()), this);
    title->setObjectName(u"attachmentsTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title);
    if (notKept > 0) {
        auto* dropped = new QLabel(u"%1 more attachments were not kept"_s.arg(notKept), this);
        dropped->setObjectName(u"attachmentsNotKept"_s);
        dropped->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(dropped);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Rows fill from left to right: the fifth attachment, i = 4, lands in row 4 / 2 = 2 and column
    // 4 % 2 = 0.
    for (int i = 0; i < attachments.size(); ++i)
        grid->addWidget(makeRow(attachments[i]), i / kColumns, i % kColumns);
    layout->addLayout(grid);
}

QWidget* AttachmentsView::makeRow(const EmailAttachment& attachment) {
    auto* row = new QFrame(this);
    row->setObjectName(u"attachmentRow"_s);
    row->setFrameShape(QFrame::StyledPanel);
    row->setMinimumWidth(200);
    row->setAccessibleName(attachment.filename);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* icon = new QLabel(row);
    icon->setPixmap(ui::paletteIcon(email_text::attachmentIconName(attachment.contentType)).pixmap(20, 20));
    icon->setFixedWidth(20);
    icon->setAccessibleName(email_text::attachmentIconName(attachment.contentType));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(attachment.filename, row);
    auto* size = new QLabel(email_text::byteCount(attachment.size), row);
    size->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name);
    texts->addWidget(size);
    layout->addLayout(texts, 1);
    auto* save = new QPushButton(u"Save"_s, row);
    save->setAccessibleName(u"Save "_s + attachment.filename);
    // The attachment is captured by value, since the list it came from may be gone by the time of
    // the click. The dialog's callback takes its own copy and not the widget, so it needs nothing
    // of this view when the path arrives.
    connect(save, &QPushButton::clicked, this, [this, attachment] {
        const QString offered = email_text::offeredFileName(attachment.filename, u"attachment"_s);
        ui::FileDialog::saveFile(this, {}, offered, {}, [attachment](const QString& path) {
            if (!path.isEmpty())
                saveAttachment(attachment, path);
        });
    });
    layout->addWidget(save);
    return row;
}

bool AttachmentsView::saveAttachment(const EmailAttachment& attachment, const QString& destination) {
    // The source is opened before the destination is touched, so a stored file that can't be
    // opened leaves an existing destination as it was.
    QFile source(attachment.filePath);
    if (!source.open(QIODevice::ReadOnly)) {
        mailLog(u"Failed to save attachment: "_s + source.errorString());
        return false;
    }
    // The file passes through memory in one piece, so the size of the attachment sets the memory a
    // save needs.
    if (auto written = writeFileAtomically(destination, source.readAll()); !written) {
        mailLog(u"Failed to save attachment: "_s + written.error());
        return false;
    }
    return true;
}

} // namespace velmora::mail
