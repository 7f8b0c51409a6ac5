#pragma once

#include "mail/EmailRecords.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace velmora::mail {

enum class EmailParserErrorKind {
    InvalidMultipartBoundary,
    InvalidBase64Content,
    AttachmentSaveFailed,
    InvalidEmailData,
    MimeParsingFailed,
};

struct EmailParserError {
    EmailParserErrorKind kind = EmailParserErrorKind::MimeParsingFailed;
    QString detail;
    QString message() const;
    bool operator==(const EmailParserError&) const = default;
};

// A header block and the body after it.
struct MimeSplit {
    HeaderMap headers;
    QString body;
};

// The bodies and attachments found in a message's content.
struct MimeContent {
    std::optional<QString> htmlBody;
    std::optional<QString> textBody;
    QList<EmailAttachment> attachments;
};

// Turns the text of one SMTP transaction into an `Email`, writing attachment files into the
// attachments folder it is given. Holds no state but that folder, so one parser serves every
// connection at once.
class EmailParser {
public:
    explicit EmailParser(QString attachmentsDirectory);

    // On failure no attachment file of the message is left behind.
    Result<Email, EmailParserError> parseEmail(const QString& raw, const QString& envelopeFrom,
                                               const QStringList& envelopeTo) const;

    const QString& attachmentsDirectory() const { return m_attachmentsDirectory; }

    static MimeSplit splitHeaders(QStringView text);
    // Reads the header block into `headers`; returns where the body starts.
    static qsizetype readHeaders(QStringView text, HeaderMap& headers);
    // Case-insensitive header lookup.
    static std::optional<QString> header(const HeaderMap& headers, const QString& name);
    static std::optional<QString> extractBoundary(const QString& contentType);
    static EmailAddress parseEmailAddress(const QString& text);
    static QList<EmailAddress> parseEmailAddresses(const QString& text);
    static std::optional<QDateTime> parseDate(const std::optional<QString>& value);
    static QString extractSiteId(const QString& address);
    static std::optional<QString> extractFilename(const HeaderMap& partHeaders);
    // One safe path component for a file name taken from a message.
    static QString safeFileComponent(const QString& filename);

private:
    struct Walk;
    Result<MimeContent, EmailParserError> extractContent(const HeaderMap& headers, QStringView body) const;
    void walk(Walk& w, const HeaderMap& headers, QStringView body, int depth) const;
    void walkParts(Walk& w, QStringView body, const QString& boundary, int depth) const;
    void addAttachment(Walk& w, const HeaderMap& headers, QStringView body, const QString& filename) const;

    QString m_attachmentsDirectory;
};

} // namespace velmora::mail
