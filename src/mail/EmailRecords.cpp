/*
 * Turns mail records into JSON objects and back, and hashes them for Qt's hashed containers. The
 * Email functions build on those of EmailAddress and EmailAttachment, while the address list
 * helpers also serve the functions that read and write a list as JSON text. Readers report input
 * they refuse as an empty optional rather than an error. An optional field that is unset is left
 * out of the JSON, so reading it back gives an unset field again. Nothing here keeps state between
 * calls.
 */
#include "mail/EmailRecords.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

// The presence flag is mixed in first, so an unset value and a set but empty one feed different
// data into the hash, as equality also tells them apart.
template <typename T> size_t hashOptional(const std::optional<T>& v, size_t seed) {
    seed = qHashMulti(seed, v.has_value());
    return v ? qHashMulti(seed, *v) : seed;
}

QJsonArray addressArray(const QList<EmailAddress>& list) {
    QJsonArray array;
    for (const auto& a : list)
        array.append(a.toJson());
    return array;
}

// All or nothing: one entry that is no object, or has no string address, voids the whole list. An
// empty array is valid and gives an empty list.
std::optional<QList<EmailAddress>> addressList(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<EmailAddress> list;
    for (const auto& item : value.toArray()) {
        auto a = EmailAddress::fromJson(item.toObject());
        if (!item.isObject() || !a)
            return std::nullopt;
        list.append(*a);
    }
    return list;
}

// Only a missing key gives an unset result. A key holding something other than a string gives a
// set, empty string.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
    if (!o.contains(key))
        return std::nullopt;
    return o.value(key).toString();
}
} // namespace

QString EmailAddress::displayName() const {
    if (name && !name->isEmpty())
        return *name + u" <"_s + email + u'>';
    return email;
}

QJsonObject EmailAddress::toJson() const {
    QJsonObject o{{u"email"_s, email}};
    // An empty name is written too, so that it does not come back as an unset one, which would
    // compare unequal.
    if (name)
        o.insert(u"name"_s, *name);
    return o;
}

std::optional<EmailAddress> EmailAddress::fromJson(const QJsonObject& o) {
    if (!o.value(u"email"_s).isString())
        return std::nullopt;
    return EmailAddress{o.value(u"email"_s).toString(), optionalString(o, u"name"_s)};
}

QJsonObject EmailAttachment::toJson() const {
    QJsonObject o{{u"id"_s, uuidText(id)},
                  {u"filename"_s, filename},
                  {u"contentType"_s, contentType},
                  {u"size"_s, size},
                  {u"filePath"_s, filePath}};
    if (contentId)
        o.insert(u"contentId"_s, *contentId);
    return o;
}

std::optional<EmailAttachment> EmailAttachment::fromJson(const QJsonObject& o) {
    for (const auto& key : {u"id"_s, u"filename"_s, u"contentType"_s, u"size"_s, u"filePath"_s})
        if (!o.contains(key))
            return std::nullopt;
    const QUuid id = QUuid::fromString(o.value(u"id"_s).toString());
    // An id that does not parse comes back as the null UUID and is refused. The size must be a
    // number, but one that is not a whole number, such as 1.5, passes this test and toInteger()
    // then reads it as 0.
    if (id.isNull() || !o.value(u"size"_s).isDouble())
        return std::nullopt;
    return EmailAttachment{id,
                           o.value(u"filename"_s).toString(),
                           o.value(u"contentType"_s).toString(),
                           o.value(u"size"_s).toInteger(),
                           o.value(u"filePath"_s).toString(),
                           optionalString(o, u"contentId"_s)};
}

QJsonObject Email::toJson() const {
    QJsonObject o;
    o.insert(u"id"_s, uuidText(id));
    o.insert(u"messageId"_s, messageId);
    o.insert(u"siteId"_s, siteId);
    // Written in UTC with milliseconds, so the text names the same instant whatever the time zone
    // of the reader.
    o.insert(u"timestamp"_s, timestamp.toUTC().toString(Qt::ISODateWithMs));
    o.insert(u"from"_s, from.toJson());
    o.insert(u"to"_s, addressArray(to));
    if (cc)
        o.insert(u"cc"_s, addressArray(*cc));
    if (bcc)
        o.insert(u"bcc"_s, addressArray(*bcc));
    o.insert(u"subject"_s, subject);
    if (htmlBody)
        o.insert(u"htmlBody"_s, *htmlBody);
    if (textBody)
        o.insert(u"textBody"_s, *textBody);
    QJsonArray atts;
    for (const auto& a : attachments)
        atts.append(a.toJson());
    o.insert(u"attachments"_s, atts);
    QJsonObject h;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        h.insert(it.key(), it.value());
    o.insert(u"headers"_s, h);
    o.insert(u"isRead"_s, isRead);
    o.insert(u"rawContent"_s, rawContent);
    return o;
}

std::optional<Email> Email::fromJson(const QJsonObject& o) {
    // These keys must exist, but this loop does not look at their types. Further down, a text
    // field of the wrong type is read as an empty string.
    for (const auto& key : {u"id"_s, u"messageId"_s, u"siteId"_s, u"timestamp"_s, u"from"_s, u"to"_s,
                            u"subject"_s, u"attachments"_s, u"headers"_s, u"isRead"_s, u"rawContent"_s})
        if (!o.contains(key))
            return std::nullopt;
    Email e;
    e.id = QUuid::fromString(o.value(u"id"_s).toString());
    auto from = EmailAddress::fromJson(o.value(u"from"_s).toObject());
    auto to = addressList(o.value(u"to"_s));
    if (e.id.isNull() || !from || !to || !o.value(u"isRead"_s).isBool())
        return std::nullopt;
    e.messageId = o.value(u"messageId"_s).toString();
    e.siteId = o.value(u"siteId"_s).toString();
    // Text that does not parse gives an invalid QDateTime here, and the message is still returned.
    e.timestamp = QDateTime::fromString(o.value(u"timestamp"_s).toString(), Qt::ISODateWithMs);
    e.from = *from;
    e.to = *to;
    // Unlike "to", a malformed "cc" or "bcc" does not refuse the message: it becomes a set but
    // empty list.
    if (o.contains(u"cc"_s))
        e.cc = addressList(o.value(u"cc"_s)).value_or(QList<EmailAddress>{});
    if (o.contains(u"bcc"_s))
        e.bcc = addressList(o.value(u"bcc"_s)).value_or(QList<EmailAddress>{});
    e.subject = o.value(u"subject"_s).toString();
    e.htmlBody = optionalString(o, u"htmlBody"_s);
    e.textBody = optionalString(o, u"textBody"_s);
    // One unreadable attachment refuses the whole message. A value that is not an array is read as
    // no attachments.
    for (const auto& item : o.value(u"attachments"_s).toArray()) {
        auto a = EmailAttachment::fromJson(item.toObject());
        if (!a)
            return std::nullopt;
        e.attachments.append(*a);
    }
    const QJsonObject h = o.value(u"headers"_s).toObject();
    for (auto it = h.begin(); it != h.end(); ++it)
        e.headers.insert(it.key(), it.value().toString());
    e.isRead = o.value(u"isRead"_s).toBool();
    e.rawContent = o.value(u"rawContent"_s).toString();
    return e;
}

size_t qHash(const EmailAddress& a, size_t seed) {
    return hashOptional(a.name, qHashMulti(seed, a.email));
}

size_t qHash(const EmailAttachment& a, size_t seed) {
    seed = qHashMulti(seed, a.id, a.filename, a.contentType, a.size, a.filePath);
    return hashOptional(a.contentId, seed);
}

size_t qHash(const Email& e, size_t seed) {
    seed = qHashMulti(seed, e.id, e.messageId, e.siteId, e.timestamp, e.from);
    seed = qHashRange(e.to.begin(), e.to.end(), seed);
    // An empty range hashes to 0, the same number used for an unset list, so only the flag
    // separates the two cases.
    seed = qHashMulti(seed, e.cc.has_value(), e.cc ? qHashRange(e.cc->begin(), e.cc->end()) : 0);
    seed = qHashMulti(seed, e.bcc.has_value(), e.bcc ? qHashRange(e.bcc->begin(), e.bcc->end()) : 0);
    // Evaluated from the inside out: subject, then HTML body, then text body, each result seeding
    // the next.
    seed = hashOptional(e.textBody, hashOptional(e.htmlBody, qHashMulti(seed, e.subject)));
    seed = qHashRange(e.attachments.begin(), e.attachments.end(), seed);
    // A QMap iterates in key order, so equal header maps give the same hash whatever order they
    // were filled in.
    for (auto it = e.headers.begin(); it != e.headers.end(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return qHashMulti(seed, e.isRead, e.rawContent);
}

int attachmentsNotKept(const Email& email) {
    // Gives 0 when the header is absent or its text is not an integer. The key must match in
    // letter case as well.
    return email.headers.value(QString::fromUtf16(kAttachmentsNotKeptHeader)).toInt();
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString addressesToJson(const QList<EmailAddress>& list) {
    return QString::fromUtf8(QJsonDocument(addressArray(list)).toJson(QJsonDocument::Compact));
}

std::optional<QList<EmailAddress>> addressesFromJson(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that fails to parse, empty text included, leaves a null document, which is no array and
    // so ends here.
    if (!doc.isArray())
        return std::nullopt;
    return addressList(doc.array());
}

QString joinedDisplayNames(const QList<EmailAddress>& list) {
    QStringList names;
    for (const auto& a : list)
        names.append(a.displayName());
    return names.join(u", "_s);
}

} // namespace velmora::mail
