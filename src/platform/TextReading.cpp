#include "platform/TextReading.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace velmora::text {

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool isBreak = c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' ||
                             c == u'\u2028' || c == u'\u2029';
        if (!isBreak)
            continue;
        lines << text.sliced(start, i - start);
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.sliced(start);
    return lines;
}

namespace {

// A large text is written once from one end to the other: on Linux its memory is asked for in
// large pages (2 MB, where the system gives them on request), so that a 50 MB schema's text of
// 100 MB takes fifty page faults rather than twenty-five thousand, which cost more than the
// decoding. Only the whole large pages inside the buffer are named; elsewhere nothing changes.
void preferLargePages(void* buffer, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t largePage = uintptr_t(2) << 20;
    if (bytes < 4 * largePage)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + largePage - 1) & ~(largePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(largePage - 1);
    // Advice only: where it is refused, the pages come as before.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

} // namespace

// The file is read a part at a time into a buffer small enough to stay in the cache, and each
// part decoded from there into the text, made the size of the whole file at the start: the bytes
// are never held whole beside their text, and they come from memory once. The decoder keeps a
// character cut by the end of a part for the next one.
Result<QString, QString> readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Result<QString, QString>::failure(file.errorString());
    constexpr qsizetype partSize = 64 * 1024;
    const auto part = std::make_unique_for_overwrite<char[]>(partSize);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Room for the text of the bytes the file has now, and for a character cut at a part's end;
    // a file that says it is empty, or grows while it is read, still has its whole text read.
    QString text(decoder.requiredSpace(qsizetype(std::max<qint64>(file.size(), 0))) + 4, Qt::Uninitialized);
    preferLargePages(text.data(), size_t(text.size()) * sizeof(QChar));
    qsizetype length = 0;
    for (;;) {
        const qint64 read = file.read(part.get(), partSize);
        if (read < 0)
            return Result<QString, QString>::failure(file.errorString());
        if (read == 0)
            break;
        const qsizetype needed = length + decoder.requiredSpace(qsizetype(read));
        if (needed > text.size())
            text.resize(std::max(needed, text.size() * 2));
        QChar* const start = text.data();
        length = decoder.appendToBuffer(start + length, QByteArrayView(part.get(), qsizetype(read))) - start;
    }
    if (decoder.hasError())
        return Result<QString, QString>::failure(u"The file is not valid UTF-8 text."_s);
    text.resize(length);
    return text;
}

QString joinPath(const QString& base, const QString& relative) {
    QString result = base;
    while (result.endsWith(u'/') && result.size() > 1)
        result.chop(1);
    if (!result.endsWith(u'/'))
        result += u'/';
    return result + relative;
}

QString trimmedBlanks(const QString& value) {
    return trimmedOf(value, u" \t");
}

QString trimmedOf(const QString& value, QStringView characters) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && characters.contains(value.at(begin)))
        ++begin;
    while (end > begin && characters.contains(value.at(end - 1)))
        --end;
    return value.sliced(begin, end - begin);
}

QString shellDoubleQuotedValue(const QString& text) {
    if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return text;
    QString value;
    value.reserve(text.size() - 2);
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool escape = c == u'\\' && i + 2 < text.size() && QStringView(u"\"\\$`").contains(text.at(i + 1));
        if (escape)
            value += text.at(++i);
        else if (c == u'"')
            return text; // a bare quote: not one quoted value
        else
            value += c;
    }
    return value;
}

std::optional<int64_t> integerValue(QStringView text) {
    qsizetype digitsStart = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        digitsStart = 1;
    if (text.size() == digitsStart)
        return std::nullopt;
    for (qsizetype i = digitsStart; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    bool ok = false;
    // toLongLong does not take a leading "+", so the sign is applied by hand.
    const qlonglong magnitude = text.sliced(digitsStart).toLongLong(&ok);
    if (!ok) {
        // -9223372036854775808 has no positive counterpart; it is still in range.
        const qlonglong whole = text.toLongLong(&ok);
        return ok ? std::optional<int64_t>(whole) : std::nullopt;
    }
    return text.startsWith(u'-') ? -magnitude : magnitude;
}

} // namespace velmora::text
