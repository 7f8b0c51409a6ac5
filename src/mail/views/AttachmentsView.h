#pragma once

#include "mail/EmailRecords.h"
#include "mail/views/MailViewServices.h"

#include <QWidget>

namespace velmora::mail {

// The message's attachments: a title with their count, a line saying how many more were not kept
// when there were more than the parser keeps, and one row each with a symbol for the content type,
// the file name, the size and a Save button that copies the stored file.
class AttachmentsView : public QWidget {
    Q_OBJECT
public:
    AttachmentsView(const QList<EmailAttachment>& attachments, MailViewServices services,
                    QWidget* parent = nullptr, int notKept = 0);

    // Copies the stored file to `destination` (replacing it); failures go to the log only.
    static bool saveAttachment(const EmailAttachment& attachment, const QString& destination);

private:
    QWidget* makeRow(const EmailAttachment& attachment);

    MailViewServices m_services;
};

} // namespace velmora::mail
