/*
 * Turns Ruby version texts into comparable values and orders any two texts. Input reaches parse()
 * directly or through parseAny(), which first picks the version out of a `ruby --version` line;
 * compare() builds on that and falls back to a natural text order when either side is unreadable.
 * Unreadable input comes back as nullopt, and nothing but the compiled patterns is kept between
 * calls.
 */
#include "runtimes/RubyVersionParser.h"

#include "models/RuntimeEnvironment.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora::runtimes::RubyVersionParser {

namespace {

// Digits read as a number; a text too large for 64 bits (or digits of another script that do not
// read as ASCII numbers) makes the whole text unreadable rather than wrong.
std::optional<qint64> number(const QString& digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> group(const QRegularExpressionMatch& m, int n) {
    // A group that took no part in the match starts at -1, so a missing "+build" becomes nullopt
    // and normalizedVersion() prints no "+".
    if (m.capturedStart(n) < 0)
        return std::nullopt;
    return m.captured(n);
}

} // namespace

QString ParsedVersion::normalizedVersion() const {
    QString text = QString::number(major) + u'.' + QString::number(minor) + u'.' + QString::number(patch);
    if (prerelease)
        text += u'-' + *prerelease;
    if (build)
        text += u'+' + *build;
    return text;
}

bool operator<(const ParsedVersion& a, const ParsedVersion& b) {
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.patch != b.patch)
        return a.patch < b.patch;
    // With equal numbers a release comes after its prereleases: 3.4.0-preview1 < 3.4.0, while two
    // releases are equal.
    if (!a.prerelease)
        return false;
    if (!b.prerelease)
        return true;
    return *a.prerelease < *b.prerelease;
}

std::optional<ParsedVersion> parse(const QString& text) {
    // The patterns exclude each other by what follows the numbers, so the order of the tests below
    // does not affect the result.
    static const QRegularExpression patchLevel(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)p(\\d+)$"));
    static const QRegularExpression prerelease(
        QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)-([^+]+)(?:\\+(.+))?$"));
    static const QRegularExpression release(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)(?:\\+(.+))?$"));
    static const QRegularExpression series(QStringLiteral("^(\\d+)\\.(\\d+)$"));

    const QString cleaned = text.startsWith(u'v') ? text.mid(1) : text;
    ParsedVersion v;
    v.original = text;
    QRegularExpressionMatch m;
    int numbers = 3;
    if ((m = patchLevel.match(cleaned)).hasMatch()) {
        // 3.2.2p53 gets the build tag "p53", so it equals 3.2.2 in comparisons and prints as
        // 3.2.2+p53.
        v.build = QStringLiteral("p") + m.captured(4);
    } else if ((m = prerelease.match(cleaned)).hasMatch()) {
        v.prerelease = m.captured(4);
        v.build = group(m, 5);
    } else if ((m = release.match(cleaned)).hasMatch()) {
        v.build = group(m, 4);
    } else if ((m = series.match(cleaned)).hasMatch()) {
        // This pattern has only two groups, so patch keeps its 0 and 3.4 equals 3.4.0.
        numbers = 2;
    } else {
        return std::nullopt;
    }
    qint64* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < numbers; ++i) {
        const auto n = number(m.captured(i + 1));
        if (!n)
            return std::nullopt;
        *fields[i] = *n;
    }
    return v;
}

std::optional<ParsedVersion> parseRubyVersionOutput(const QString& line) {
    // Splitting keeps empty pieces, so two spaces after "ruby" give an empty version text and
    // nullopt.
    const QStringList parts = line.split(u' ');
    if (parts.size() < 2)
        return std::nullopt;
    return parse(parts.at(1));
}

std::optional<ParsedVersion> parseAny(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QStringLiteral("ruby ")) ? parseRubyVersionOutput(trimmed) : parse(trimmed);
}

int compare(const QString& a, const QString& b) {
    const auto pa = parseAny(a);
    // Both texts must be readable for a version comparison; one unreadable side sends the
    // untrimmed originals to naturalLess().
    const auto pb = pa ? parseAny(b) : std::nullopt;
    if (pa && pb) {
        if (*pa < *pb)
            return -1;
        return *pb < *pa ? 1 : 0;
    }
    // Runs of digits compare by their value, so 3.10 comes after 3.9.
    if (naturalLess(a, b))
        return -1;
    return naturalLess(b, a) ? 1 : 0;
}

} // namespace velmora::runtimes::RubyVersionParser
