#pragma once

#include "mail/EmailRecords.h"
#include "platform/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace velmora::mail {

enum class EmailParserErrorKind {
    InvalidMultipartBoundary,
    InvalidBase64Content,
    AttachmentSaveFailed,
    InvalidEmailData,
    MimeParsingFailed,
    TooManyHeaderLines, // a header block longer than EmailParser::kMaxHeaderLines
    Cancelled,          // the parse was asked to stop (the application quits)
};

struct EmailParserError {
    EmailParserErrorKind kind = EmailParserErrorKind::MimeParsingFailed;
    QString detail;
    QString message() const;
    bool operator==(const EmailParserError&) const = default;
};

// The headers of one block, as written, with an index by case-folded name: a later header of the
// same name in any letter case replaces the earlier one, and a lookup ignores case, each in
// logarithmic time, so a block of many thousand lines is read in one pass.
class HeaderBlock {
public:
    enum class Keeps { All, PartContent };
    // A part's block keeps only the headers read of a part (its type, encoding, disposition and
    // content id): the others are counted and passed over without being copied.
    explicit HeaderBlock(Keeps keeps = Keeps::All)
        : m_keeps(keeps) {}
    HeaderBlock(const HeaderBlock&) = delete;
    HeaderBlock& operator=(const HeaderBlock&) = delete;
    const HeaderMap& map() const { return m_map; }
    HeaderMap takeMap() { return std::move(m_map); }
    void insert(const QString& name, const QString& value);
    // Appends one space and the text to the header inserted last; nothing when there is none.
    void continueLast(QStringView text);
    bool keeps(QStringView name) const;
    void passOver() { m_hasLast = false; } // a header not kept, and the lines that continue it
    std::optional<QString> value(const QString& name) const;
    // Lines read into the block, folded ones included.
    qsizetype lines = 0;
    bool tooLong = false; // the block had more lines than the parser reads

private:
    HeaderMap m_map;
    QHash<QString, QString> m_keyByFolded;
    HeaderMap::iterator m_last = m_map.end();
    bool m_hasLast = false;
    Keeps m_keeps = Keeps::All;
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
    // More header lines in one block (the message's or a part's) than any mailer writes: the
    // message is refused rather than read, so no message can hold the parser for long.
    static constexpr qsizetype kMaxHeaderLines = 10'000;
    // Attachments kept as files per message; the parts past it are counted, not written.
    static constexpr qsizetype kMaxAttachments = 1'000;

    // Asked between header blocks and between parts; true stops the parse with `Cancelled`.
    using StopCheck = std::function<bool()>;

    explicit EmailParser(QString attachmentsDirectory);

    // On failure no attachment file of the message is left behind.
    Result<Email, EmailParserError> parseEmail(const QString& raw, const QString& envelopeFrom,
                                               const QStringList& envelopeTo,
                                               const StopCheck& stopRequested = {}) const;

    const QString& attachmentsDirectory() const { return m_attachmentsDirectory; }

    static MimeSplit splitHeaders(QStringView text);
    // Reads the header block into `headers`; returns where the body starts.
    static qsizetype readHeaders(QStringView text, HeaderBlock& headers);
    // Case-insensitive header lookup.
    static std::optional<QString> header(const HeaderBlock& headers, const QString& name) {
        return headers.value(name);
    }
    static std::optional<QString> extractBoundary(const QString& contentType);
    static EmailAddress parseEmailAddress(const QString& text);
    static QList<EmailAddress> parseEmailAddresses(const QString& text);
    static std::optional<QDateTime> parseDate(const std::optional<QString>& value);
    static QString extractSiteId(const QString& address);
    static std::optional<QString> extractFilename(const HeaderBlock& partHeaders);
    // One safe path component for a file name taken from a message.
    static QString safeFileComponent(const QString& filename);

private:
    struct Walk;
    Result<MimeContent, EmailParserError> extractContent(const HeaderBlock& headers, QStringView body,
                                                         const StopCheck& stopRequested,
                                                         qsizetype& notKept) const;
    void walk(Walk& w, const HeaderBlock& headers, QStringView body, int depth) const;
    void walkParts(Walk& w, QStringView body, const QString& boundary, int depth) const;
    void addAttachment(Walk& w, const HeaderBlock& headers, QStringView body, const QString& filename) const;

    QString m_attachmentsDirectory;
};

} // namespace velmora::mail
