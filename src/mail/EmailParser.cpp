/*
 * Turns the raw text of a message into an Email record and writes its attachments to files.
 * parseEmail reads the top header block, fills the addresses with the envelope as substitute, and
 * passes the rest to extractContent. There walk and walkParts call each other down the MIME tree
 * and gather bodies, attachments and the first fatal error in one shared Walk. A fatal error ends
 * the walk, and the files written so far are deleted, so a refused message leaves none of its
 * recorded files behind.
 */
#include "mail/EmailParser.h"

#include "mail/HtmlSanitizer.h"
#include "mail/MailLog.h"
#include "mail/MimeDecoding.h"
#include "mail/WideScan.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

// Bounds the recursion between walk and walkParts: multiparts at depths 0 to 11 are opened, one at
// depth 12 is kept whole as an attachment.
constexpr int kMaxDepth = 12; // nesting deeper than any real mailer produces

// Lines are split at the line feed alone, so a CRLF message leaves one carriage return at the end
// of each line.
QStringView chopCr(QStringView line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

} // namespace

QString EmailParserError::message() const {
    switch (kind) {
    case EmailParserErrorKind::InvalidMultipartBoundary:
        return u"Invalid multipart boundary in email"_s;
    case EmailParserErrorKind::InvalidBase64Content:
        return u"Invalid base64 content in attachment"_s;
    case EmailParserErrorKind::AttachmentSaveFailed:
        return detail.isEmpty() ? u"Failed to save email attachment"_s
                                : u"Failed to save email attachment: "_s + detail;
    case EmailParserErrorKind::InvalidEmailData:
        return u"Invalid email data format"_s;
    case EmailParserErrorKind::MimeParsingFailed:
        return u"The message's MIME structure could not be parsed"_s;
    case EmailParserErrorKind::Cancelled:
        return u"Parsing the message was cancelled"_s;
    case EmailParserErrorKind::TooManyHeaderLines:
        return u"The message has more than %1 header lines in one block"_s.arg(EmailParser::kMaxHeaderLines);
    }
    return {};
}

// Names are unique whatever their case, and the last one wins with both its value and its
// spelling: "Subject" followed by "SUBJECT" leaves one entry, "SUBJECT". m_keyByFolded maps the
// folded name to the spelling used in m_map, so the two must change together.
void HeaderBlock::insert(const QString& name, const QString& value) {
    const QString folded = name.toCaseFolded();
    auto known = m_keyByFolded.find(folded);
    if (known != m_keyByFolded.end()) {
        if (*known != name)
            m_map.remove(*known);
        *known = name;
    } else {
        m_keyByFolded.insert(folded, name);
    }
    // Remembers the entry itself, so that continueLast can lengthen its value without another
    // lookup. It is set after the old spelling is removed, so it points into the map as it now
    // stands.
    m_last = m_map.insert(name, value);
    m_hasLast = true;
}

// Joins a continuation line with a single space. With no header to continue, the text is dropped.
void HeaderBlock::continueLast(QStringView text) {
    if (!m_hasLast)
        return;
    QString& value = *m_last;
    value += u' ';
    value += text;
}

// A MIME part needs just these four headers for the walk; the others are not stored, which saves
// the copies.
bool HeaderBlock::keeps(QStringView name) const {
    if (m_keeps == Keeps::All)
        return true;
    for (QStringView kept : {u"Content-Type", u"Content-Transfer-Encoding", u"Content-Disposition", u"Content-ID"})
        if (name.compare(kept, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Goes through the folded name to the spelling in use, so callers may write the name in any case.
std::optional<QString> HeaderBlock::value(const QString& name) const {
    const auto known = m_keyByFolded.constFind(name.toCaseFolded());
    if (known == m_keyByFolded.constEnd())
        return std::nullopt;
    return m_map.value(*known);
}

// What one walk over a message shares between its levels. writtenFiles lists the paths to delete
// if the walk fails, notKept counts the attachments over the limit, and once fatal is set no
// further part is read. stopRequested is a reference and must live as long as the walk.
struct EmailParser::Walk {
    const StopCheck& stopRequested;
    MimeContent content;
    QStringList writtenFiles;
    qsizetype notKept = 0;
    std::optional<EmailParserError> fatal;
};

EmailParser::EmailParser(QString attachmentsDirectory)
    : m_attachmentsDirectory(std::move(attachmentsDirectory)) {}

MimeSplit EmailParser::splitHeaders(QStringView text) {
    HeaderBlock headers;
    const qsizetype bodyStart = readHeaders(text, headers);
    return MimeSplit{headers.takeMap(), text.mid(bodyStart).toString()};
}

// One pass over the block; it stops at the line past kMaxHeaderLines and marks the block too long.
qsizetype EmailParser::readHeaders(QStringView text, HeaderBlock& headers) {
    // Becomes true at the first header, so that an unindented parameter line has something to
    // continue.
    bool current = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            end = text.size();
        const QStringView line = chopCr(text.mid(pos, end - pos));
        const QStringView trimmed = line.trimmed();
        const qsizetype next = end + 1;
        // The blank line belongs to neither side: the body starts after it. Where the text ends
        // without a line break, `next` is one past the end, hence the min.
        if (trimmed.isEmpty())
            return std::min(next, text.size());
        // Tested before the line is counted and after the blank-line test, so a block of exactly
        // kMaxHeaderLines lines is still accepted. Continuation lines count too.
        if (headers.lines == kMaxHeaderLines) {
            headers.tooLong = true;
            return pos;
        }
        // front() is valid here: a line that is not blank after trimming has at least one
        // character.
        const bool folded = line.front() == u' ' || line.front() == u'\t';
        // Accepts a parameter whose indentation was lost: "Content-Type: multipart/mixed;"
        // followed by "boundary=b1" at the line start becomes "multipart/mixed; boundary=b1".
        const bool bareParameter = trimmed.contains(u'=') && !trimmed.contains(u':');
        if (folded || (bareParameter && current)) {
            ++headers.lines;
            headers.continueLast(trimmed);
            pos = next;
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return pos; // not a header: the body starts with this line
        ++headers.lines;
        current = true;
        const QStringView name = line.left(colon).trimmed();
        if (headers.keeps(name))
            headers.insert(name.toString(), line.mid(colon + 1).trimmed().toString());
        else
            headers.passOver();
        pos = next;
    }
    return text.size();
}

// A blank boundary counts as none. Otherwise the delimiter would be a bare "--", and ordinary
// lines of dashes could split the body.
std::optional<QString> EmailParser::extractBoundary(const QString& contentType) {
    auto b = mime::headerParameter(contentType, u"boundary");
    if (!b || b->trimmed().isEmpty())
        return std::nullopt;
    return b->trimmed();
}

EmailAddress EmailParser::parseEmailAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    static const QRegularExpression angle(u"<(.+?)>"_s);
    const auto m = angle.match(trimmed);
    if (!m.hasMatch())
        return {trimmed, std::nullopt};
    const QString email = m.captured(1).remove(u'<').remove(u'>');
    QString name = QString(trimmed.left(m.capturedStart()) + trimmed.mid(m.capturedEnd())).trimmed();
    // The outer quotes go before the encoded words are decoded, so quotes that come out of the
    // decoding stay part of the name.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).replace(u"\\\""_s, u"\""_s);
    name = mime::decodeEncodedWords(name).trimmed();
    return {email, name.isEmpty() ? std::nullopt : std::optional<QString>(name)};
}

QList<EmailAddress> EmailParser::parseEmailAddresses(const QString& text) {
    // Commas inside a quoted display name or inside angle brackets do not separate addresses.
    QStringList pieces;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Copies an escaped character together with its backslash, so that \" inside a quoted name
        // does not end the quotes. parseEmailAddress removes the backslash later.
        if (c == u'\\' && quoted && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++angle;
        else if (!quoted && c == u'>' && angle > 0)
            --angle;
        if (c == u',' && !quoted && angle == 0) {
            pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    pieces << current;
    QList<EmailAddress> list;
    for (const auto& piece : pieces)
        if (!piece.trimmed().isEmpty())
            list.append(parseEmailAddress(piece));
    // The list is never empty: text without an address gives one blank entry.
    if (list.isEmpty())
        list.append(EmailAddress{});
    return list;
}

// Tries the mail format first, then an ISO-like form that must carry a zone, since without one the
// moment would be ambiguous.
std::optional<QDateTime> EmailParser::parseDate(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed();
    QDateTime dt = QDateTime::fromString(v, Qt::RFC2822Date);
    if (dt.isValid())
        return dt;
    static const QRegularExpression iso(
        u"^(\\d{4}-\\d\\d-\\d\\d)[ T](\\d\\d:\\d\\d:\\d\\d) ?([+-]\\d\\d:?\\d\\d|Z)$"_s);
    const auto m = iso.match(v);
    if (!m.hasMatch())
        return std::nullopt;
    // Qt's ISO format gets the zone with a colon: "+0100" has its colon put in at index 3 and
    // becomes "+01:00", while "+01:00" loses its colon first and gets it back.
    QString zone = m.captured(3);
    dt = QDateTime::fromString(m.captured(1) + u'T' + m.captured(2) +
                                   (zone == u"Z"_s ? zone : zone.remove(u':').insert(3, u':')),
                               Qt::ISODate);
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

QString EmailParser::extractSiteId(const QString& address) {
    if (address.contains(u"localhost"_s) || address.contains(u".local"_s))
        return u"localhost"_s;
    // The last @ separates the domain; an address without one is returned whole.
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? address : address.mid(at + 1);
}

// The Content-Disposition name takes precedence. An empty name counts as missing, so the search
// goes on to the Content-Type.
std::optional<QString> EmailParser::extractFilename(const HeaderBlock& partHeaders) {
    if (auto disposition = header(partHeaders, u"Content-Disposition"_s))
        if (auto name = mime::headerParameter(*disposition, u"filename"); name && !name->isEmpty())
            return name;
    // Inline images often name themselves only in the Content-Type.
    if (auto type = header(partHeaders, u"Content-Type"_s))
        if (auto name = mime::headerParameter(*type, u"name"); name && !name->isEmpty())
            return name;
    return std::nullopt;
}

QString EmailParser::safeFileComponent(const QString& filename) {
    QString out;
    for (QChar c : filename) {
        // Control and format characters, such as zero-width marks, are invisible in a file name
        // and are left out.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format)
            continue;
        out += (c == u'/' || c == u'\\') ? u'_' : c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == u"."_s || out == u".."_s)
        out = u"attachment"_s;
    // Keep the name well under the common 255-byte limit, with its extension.
    constexpr int kMaxBytes = 180;
    // The limit is in UTF-8 bytes, as file systems count, so the size is measured again after each
    // removal. Characters go from just before a short extension: 200 letters plus ".pdf" are 204
    // bytes, and 24 letters are removed to reach 180. The rest leaves room for the prefix
    // addAttachment puts in front.
    while (out.toUtf8().size() > kMaxBytes) {
        const qsizetype dot = out.lastIndexOf(u'.');
        const qsizetype cut = (dot > 0 && out.size() - dot <= 16) ? dot - 1 : out.size() - 1;
        out.remove(cut, 1);
    }
    return out;
}

// Decodes one part into a new file and records it. Past kMaxAttachments the part is only counted
// and the message is still accepted, while a decoding or writing error sets w.fatal and refuses
// the whole message.
void EmailParser::addAttachment(Walk& w, const HeaderBlock& headers, QStringView body,
                                const QString& filename) const {
    if (w.content.attachments.size() >= kMaxAttachments) {
        ++w.notKept;
        return;
    }
    const QString encoding = header(headers, u"Content-Transfer-Encoding"_s).value_or(QString());
    const auto bytes = mime::decodeBytes(body, encoding);
    if (!bytes) { // never stored without it: the whole message is refused, so the sender learns of it
        mailLog(u"❌ Attachment with invalid base64 content; the message is refused"_s);
        w.fatal = EmailParserError{EmailParserErrorKind::InvalidBase64Content, filename};
        return;
    }
    // The fresh UUID keeps two attachments of the same name apart, and NewOnly makes the open fail
    // rather than overwrite a file that is there.
    const QString path = QDir(m_attachmentsDirectory)
                             .filePath(uuidText(QUuid::createUuid()) + u'_' + safeFileComponent(filename));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(*bytes) != bytes->size() || !file.flush()) {
        // The error text is taken before remove(), which could replace it with its own.
        w.fatal = EmailParserError{EmailParserErrorKind::AttachmentSaveFailed, file.errorString()};
        file.remove();
        return;
    }
    file.close();
    // Listed only once fully written; a file that failed has been removed above.
    w.writtenFiles << path;
    std::optional<QString> contentId;
    if (auto cid = header(headers, u"Content-ID"_s)) {
        QString id = cid->trimmed();
        if (id.startsWith(u'<') && id.endsWith(u'>'))
            id = id.mid(1, id.size() - 2);
        contentId = id;
    }
    // The record keeps the file name as the sender gave it; the cleaned form is used in the path
    // only. The content type is the whole header value, parameters included.
    w.content.attachments.append(
        EmailAttachment{QUuid::createUuid(), filename,
                        header(headers, u"Content-Type"_s).value_or(u"application/octet-stream"_s),
                        bytes->size(), path, contentId});
}

namespace {

// Where the next line that starts with the delimiter begins, less one (its line break), from
// `from` on; -1 when none does. A part is mostly long lines of base64, where no line starts with
// the delimiter's "--": the search looks for a line break followed by those two on whole vectors,
// and compares the rest of the delimiter only there.
// Whether the line that starts at `at` is a delimiter line: the delimiter followed by nothing but
// white space, or by "--" for the closing one. A line that only begins with it is content, so a
// boundary that is the start of another ("b1" of "b10") ends only its own parts.
bool isDelimiterLine(QStringView body, qsizetype at, QStringView delimiter) {
    if (!body.sliced(at).startsWith(delimiter))
        return false;
    const qsizetype rest = at + delimiter.size();
    if (body.sliced(rest).startsWith(u"--"))
        return true;
    for (qsizetype i = rest; i < body.size() && body[i] != u'\n'; ++i)
        if (!body[i].isSpace())
            return false;
    return true;
}

// The delimiter must have at least two characters, which the "--" put in front by walkParts
// ensures. The result is the index of the line break, not of the delimiter, so that the break
// stays out of the part before it.
qsizetype nextDelimiterLine(QStringView body, QStringView delimiter, qsizetype from) {
    const char16_t first = delimiter[0].unicode();
    const char16_t second = delimiter[1].unicode();
    for (qsizetype lineBreak = wide::findBreakBefore(body, from, first, second); lineBreak >= 0;
         lineBreak = wide::findBreakBefore(body, lineBreak + 1, first, second))
        if (isDelimiterLine(body, lineBreak + 1, delimiter))
            return lineBreak;
    return -1;
}

} // namespace

// The parts between the delimiter lines of a multipart body, each walked in turn; the preamble
// before the first delimiter and the epilogue after the closing one are not content.
void EmailParser::walkParts(Walk& w, QStringView body, const QString& boundary, int depth) const {
    const QString delimiter = u"--"_s + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0 && !w.fatal) {
        // indexOf also finds the delimiter in the middle of a line or as the start of a longer
        // boundary; such a hit is content and the search goes on behind it.
        if ((pos > 0 && body[pos - 1] != u'\n') || !isDelimiterLine(body, pos, delimiter)) {
            pos = body.indexOf(delimiter, pos + 1);
            continue;
        }
        qsizetype lineEnd = body.indexOf(u'\n', pos);
        if (body.mid(pos + delimiter.size()).startsWith(u"--"))
            break; // the closing delimiter; the epilogue is ignored
        if (lineEnd < 0)
            break;
        // For "--b1\nX: y\n\nhi\n--b1--" the first line ends at 4 and the next delimiter's break
        // is at 13, so the part is the 8 characters from 5, "X: y\n\nhi". The walk resumes at 14,
        // sees the closing "--" and stops.
        const qsizetype next = nextDelimiterLine(body, delimiter, lineEnd);
        // Without a further delimiter, as in a message cut short, the last part runs to the end of
        // the body.
        const qsizetype partEnd = next < 0 ? body.size() : next;
        const QStringView part = body.mid(lineEnd + 1, partEnd - lineEnd - 1);
        // Asked before each part, so a stop waits for at most the leaf part in hand.
        if (w.stopRequested && w.stopRequested()) {
            w.fatal = EmailParserError{EmailParserErrorKind::Cancelled, {}};
            return;
        }
        HeaderBlock partHeaders(HeaderBlock::Keeps::PartContent);
        const qsizetype partBody = readHeaders(part, partHeaders);
        if (partHeaders.tooLong) {
            w.fatal = EmailParserError{EmailParserErrorKind::TooManyHeaderLines, {}};
            return;
        }
        walk(w, partHeaders, part.mid(partBody), depth + 1);
        pos = next < 0 ? -1 : next + 1;
    }
}

// Decides what one entity becomes: a multipart goes to walkParts, text that is not marked as an
// attachment becomes a body, and the rest becomes a file if it has a name. The message itself
// comes in at depth 0, its parts from 1 up.
void EmailParser::walk(Walk& w, const HeaderBlock& headers, QStringView body, int depth) const {
    if (w.fatal)
        return;
    // An entity without a Content-Type is plain text, the default of MIME.
    const QString type = header(headers, u"Content-Type"_s).value_or(u"text/plain"_s);
    const QString lower = type.toLower();
    const auto boundary = lower.contains(u"multipart"_s) ? extractBoundary(type) : std::nullopt;
    if (boundary && depth < kMaxDepth)
        return walkParts(w, body, *boundary, depth);
    if (boundary) { // too deep to walk: kept whole as a file, never read as text with its delimiters
        mailLog(u"⚠️ Multipart nested too deeply; the part is kept as an attachment"_s);
        return addAttachment(w, headers, body, extractFilename(headers).value_or(u"nested-part.txt"_s));
    }
    if (lower.contains(u"multipart"_s))
        mailLog(u"❌ Failed to extract boundary from a multipart Content-Type; reading the body as text"_s);
    const QString encoding = header(headers, u"Content-Transfer-Encoding"_s).value_or(QString());
    const QString disposition =
        header(headers, u"Content-Disposition"_s).value_or(QString()).trimmed().toLower();
    const bool attached = disposition.startsWith(u"attachment"_s);
    const QString charset = mime::headerParameter(type, u"charset").value_or(QString());
    // A text part marked as an attachment goes on to the file branch below. A multipart without a
    // usable boundary is read as text, so its content is not lost.
    if (!attached && (lower.contains(u"text/html"_s) || lower.contains(u"text/plain"_s) ||
                      lower.contains(u"multipart"_s))) {
        QString text = mime::decodeText(body, encoding, charset);
        // Also removes the carriage return that stays before the delimiter's line feed in a CRLF
        // message. The body of a message that has no parts keeps its white space.
        if (depth > 0)
            text = text.trimmed();
        // HTML is stored only after the sanitizer has gone over it; the unchanged source remains
        // in rawContent.
        if (lower.contains(u"text/html"_s))
            w.content.htmlBody = HtmlSanitizer::sanitizeForWebView(text);
        else
            w.content.textBody = text;
        return;
    }
    auto filename = extractFilename(headers);
    if (!filename)
        if (auto cid = header(headers, u"Content-ID"_s))
            filename = cid->trimmed().remove(u'<').remove(u'>');
    if (filename)
        addAttachment(w, headers, body, *filename);
}

// Runs the walk and settles its files: on failure the recorded ones are deleted, on success they
// stay and the caller finds them through the attachments' paths. notKept is written only on
// success.
Result<MimeContent, EmailParserError> EmailParser::extractContent(const HeaderBlock& headers,
                                                                  QStringView body,
                                                                  const StopCheck& stopRequested,
                                                                  qsizetype& notKept) const {
    Walk w{stopRequested, {}, {}, 0, {}};
    walk(w, headers, body, 0);
    if (w.fatal) {
        for (const auto& path : w.writtenFiles)
            QFile::remove(path);
        return Result<MimeContent, EmailParserError>::failure(*w.fatal);
    }
    if (w.notKept > 0)
        mailLog(u"⚠️ Message has more than %1 attachments; %2 were not kept"_s.arg(kMaxAttachments).arg(w.notKept));
    notKept = w.notKept;
    return w.content;
}

// The envelope's sender and recipients stand in for missing From and To headers. A stop request is
// honoured before the headers are read and again before each part.
Result<Email, EmailParserError> EmailParser::parseEmail(const QString& raw, const QString& envelopeFrom,
                                                        const QStringList& envelopeTo,
                                                        const StopCheck& stopRequested) const {
    using R = Result<Email, EmailParserError>;
    if (stopRequested && stopRequested())
        return R::failure({EmailParserErrorKind::Cancelled, {}});
    contentLog(u"🔍 EmailParser: Starting Maildock parsing with %1 characters"_s.arg(raw.size()));
    HeaderBlock h;
    const qsizetype bodyStart = readHeaders(raw, h);
    if (h.tooLong) {
        mailLog(u"❌ Message refused: more than %1 header lines"_s.arg(kMaxHeaderLines));
        return R::failure({EmailParserErrorKind::TooManyHeaderLines, {}});
    }
    Email e;
    e.id = QUuid::createUuid();
    e.messageId = header(h, u"Message-ID"_s).value_or(uuidText(QUuid::createUuid()));
    e.subject =
        header(h, u"Subject"_s) ? mime::decodeEncodedWords(*header(h, u"Subject"_s)) : u"No Subject"_s;
    e.from = parseEmailAddress(header(h, u"From"_s).value_or(envelopeFrom));
    e.to = parseEmailAddresses(header(h, u"To"_s).value_or(envelopeTo.join(u", "_s)));
    if (auto cc = header(h, u"Cc"_s))
        e.cc = parseEmailAddresses(*cc);
    if (auto bcc = header(h, u"Bcc"_s))
        e.bcc = parseEmailAddresses(*bcc);
    e.siteId = extractSiteId(e.from.email);
    qsizetype notKept = 0;
    // The body is a view into raw, not a copy, so raw must stay unchanged until the walk is done.
    auto content = extractContent(h, QStringView(raw).mid(bodyStart), stopRequested, notKept);
    if (!content)
        return R::failure(content.error());
    e.htmlBody = content.value().htmlBody;
    e.textBody = content.value().textBody;
    e.attachments = content.value().attachments;
    // A missing or unreadable Date gives the time of parsing, so the timestamp is always set.
    e.timestamp = parseDate(header(h, u"Date"_s)).value_or(QDateTime::currentDateTimeUtc());
    // Taken after the last lookup in h, which is the Date above.
    e.headers = h.takeMap();
    // The note is the parser's own: a sender's header of that name is not taken for it.
    const QString note = QString::fromUtf16(kAttachmentsNotKeptHeader);
    e.headers.removeIf([&note](const auto& entry) { return entry.key().compare(note, Qt::CaseInsensitive) == 0; });
    // The header appears only when something was left out, so its presence alone tells that
    // attachments are missing.
    if (notKept > 0)
        e.headers.insert(QString::fromUtf16(kAttachmentsNotKeptHeader), QString::number(notKept));
    e.isRead = false;
    e.rawContent = raw;
    contentLog(u"✅ Maildock: Successfully parsed email '"_s + e.subject + u"'"_s);
    return e;
}

} // namespace velmora::mail
