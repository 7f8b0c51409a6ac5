#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::mail {

// One mailbox: an address and, when the message gives one, a display name.
struct EmailAddress {
    QString email;
    std::optional<QString> name;

    // "Name <address>" when a non-empty name is present, else the bare address.
    QString displayName() const;

    QJsonObject toJson() const;
    static std::optional<EmailAddress> fromJson(const QJsonObject& object);
    bool operator==(const EmailAddress&) const = default;
};

// One attachment saved to disk by the parser. `contentId` is the part's Content-ID without its
// angle brackets, kept so that the message view can show inline "cid:" images.
struct EmailAttachment {
    QUuid id;
    QString filename;
    QString contentType;
    qint64 size = 0;
    QString filePath;
    std::optional<QString> contentId;

    QJsonObject toJson() const;
    static std::optional<EmailAttachment> fromJson(const QJsonObject& object);
    bool operator==(const EmailAttachment&) const = default;
};

using HeaderMap = QMap<QString, QString>;

// One captured message. Only `isRead` changes after creation.
struct Email {
    QUuid id;
    QString messageId;
    QString siteId;
    QDateTime timestamp;
    EmailAddress from;
    QList<EmailAddress> to;
    std::optional<QList<EmailAddress>> cc;
    std::optional<QList<EmailAddress>> bcc;
    QString subject;
    std::optional<QString> htmlBody;
    std::optional<QString> textBody;
    QList<EmailAttachment> attachments;
    HeaderMap headers;
    bool isRead = false;
    QString rawContent;

    QJsonObject toJson() const;
    static std::optional<Email> fromJson(const QJsonObject& object);
    bool operator==(const Email&) const = default;
};

size_t qHash(const EmailAddress& a, size_t seed = 0);
size_t qHash(const EmailAttachment& a, size_t seed = 0);
size_t qHash(const Email& e, size_t seed = 0);

// How many attachments of the message the parser counted and did not keep, past its cap: the
// parser notes the number in the message's headers under this name.
inline constexpr char16_t kAttachmentsNotKeptHeader[] = u"X-Velmora-Attachments-Not-Kept";
int attachmentsNotKept(const Email& email);

// The canonical upper-case hyphenated text of a UUID, as the store writes it.
QString uuidText(const QUuid& id);

// Addresses as a compact JSON array, and back (nothing when the text is not such an array).
QString addressesToJson(const QList<EmailAddress>& list);
std::optional<QList<EmailAddress>> addressesFromJson(const QString& text);
QString joinedDisplayNames(const QList<EmailAddress>& list);

} // namespace velmora::mail

Q_DECLARE_METATYPE(velmora::mail::Email)
