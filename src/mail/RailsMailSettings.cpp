/*
 * Writes the capture server's address into a Rails project's development.rb as a block between two
 * marker lines, and takes it out again. configureSite() checks that the project loads Action
 * Mailer, reads the file, lets insertBlock() build the new text and writes it back;
 * removeSiteConfiguration() does the reverse through removeBlock(). Both text functions rest on
 * removeMarked(), which finds a block by its markers, so settingsBlock() has to write the very
 * lines of kCurrent.
 */
#include "mail/RailsMailSettings.h"

#include "mail/MailLog.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace velmora::mail::rails_mail {

namespace {
using namespace Qt::StringLiterals;

// Two whole lines, compared after trimming, that bound a block. New blocks are written with
// kCurrent; changing its text would leave the blocks already in projects unrecognised, unless the
// old pair is still removed, as insertBlock() does for kEarlier.
struct Markers {
    QString start;
    QString end;
};
const Markers kCurrent{u"# Velmora Maildock Configuration - Auto-generated"_s,
                       u"# End Velmora Maildock Configuration"_s};
const Markers kEarlier{u"# Velmora SMTP Configuration - Auto-generated"_s,
                       u"# End Velmora SMTP Configuration"_s};

// A project's file as text, when it is a regular file; at most 1 MiB of it.
std::optional<QString> projectText(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(1 << 20));
}

QString developmentFile(const QString& projectPath) {
    return QDir(projectPath).filePath(u"config/environments/development.rb"_s);
}

// Lines with their terminators, so that joining them gives the text back byte for byte.
QStringList linesOf(const QString& text) {
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        end = end < 0 ? text.size() : end + 1;
        lines << text.mid(pos, end - pos);
        pos = end;
    }
    return lines;
}

// Trimming takes off the indentation and the line break that linesOf() leaves on, so markers and
// "end" are found at any indentation and with LF or CRLF.
QString content(const QString& line) {
    return line.trimmed();
}

QString removeMarked(const QString& text, const Markers& markers) {
    QStringList lines = linesOf(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (content(lines[i]) != markers.start)
            continue;
        qsizetype last = i + 1;
        // The scan also stops at a second start marker. Otherwise a start marker whose end was
        // deleted would pair with the end of a later block, and the project's own lines between
        // them would be removed.
        while (last < lines.size() && content(lines[last]) != markers.end &&
               content(lines[last]) != markers.start)
            ++last;
        if (last >= lines.size() || content(lines[last]) != markers.end)
            continue; // a lone start marker: not ours to remove
        // settingsBlock() puts this empty line in front, so inserting a block and removing it
        // gives the former text back.
        qsizetype first =
            (i > 0 && content(lines[i - 1]).isEmpty()) ? i - 1 : i; // the block's own empty line
        lines.remove(first, last - first + 1);
        // The loop's ++i then lands on the line that moved into the gap; with first at 0, i
        // becomes -1 and then 0.
        i = first - 1;
    }
    return lines.join(QString());
}
} // namespace

// The closing line break matters: the block goes in directly before the "end" line, which must
// keep a line of its own.
QString settingsBlock(const QString& host, const QString& port) {
    return u"\n"_s + u"  "_s + kCurrent.start + u"\n"_s +
           u"  config.action_mailer.delivery_method = :smtp\n"_s
           u"  config.action_mailer.smtp_settings = {\n"_s
           u"    address: '"_s +
           host + u"',\n"_s + u"    port: "_s + port + u",\n"_s +
           u"    domain: 'localhost'\n"_s
           u"  }\n"_s +
           u"  "_s + kCurrent.end + u"\n"_s;
}

QString hostSetting(const QVariantMap& settings) {
    return settings.contains(u"host"_s) ? settings.value(u"host"_s).toString() : u"localhost"_s;
}

// The default applies when the key is missing. It is also the first port that
// SmtpCaptureServer::portCandidates() offers.
QString portSetting(const QVariantMap& settings) {
    return settings.contains(u"port"_s) ? settings.value(u"port"_s).toString() : u"2525"_s;
}

QString removeBlock(const QString& text) {
    return removeMarked(text, kCurrent);
}

std::optional<QString> insertBlock(const QString& text, const QString& host, const QString& port) {
    // Old blocks go first, so repeated site starts replace the block instead of stacking copies.
    const QString cleaned = removeMarked(removeMarked(text, kCurrent), kEarlier);
    QStringList lines = linesOf(cleaned);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // The closing "end" of the configure block stands alone on its line, at whatever
        // indentation; an "end" inside a word or a comment is no anchor. Searching from the
        // bottom, the first one found closes the outermost block.
        if (content(lines[i]) != u"end"_s)
            continue;
        // The whole block goes in as one list entry, which is enough because the list is joined
        // again at once.
        lines.insert(i, settingsBlock(host, port));
        return lines.join(QString());
    }
    return std::nullopt;
}

bool loadsActionMailer(const QString& projectPath) {
    const QDir project(projectPath);
    const auto application = projectText(project.filePath(u"config/application.rb"_s));
    // An application.rb that is missing or cannot be opened counts as not loading Action Mailer.
    if (!application)
        return false;
    // The [^#\n]* on both sides of `require` keeps the match on one line with no "#" before the
    // library name, so a commented-out require does not count.
    static const QRegularExpression railtie(
        uR"(^[ \t]*[^#\n]*\brequire\b[^#\n]*["'](rails/all|action_mailer/railtie)["'])"_s,
        QRegularExpression::MultilineOption);
    if (!railtie.match(*application).hasMatch())
        return false;
    const auto lock = projectText(project.filePath(u"Gemfile.lock"_s));
    // The name must be indented and followed by a space or the line's end, so a longer gem name
    // that starts with "actionmailer" does not match. Without a lock file, application.rb alone
    // decides.
    static const QRegularExpression gem(uR"(^[ \t]+actionmailer( |$))"_s, QRegularExpression::MultilineOption);
    return !lock || gem.match(*lock).hasMatch();
}

void configureSite(const QString& siteName, const QString& projectPath, const QVariantMap& settings) {
    const QString path = developmentFile(projectPath);
    if (!QFile::exists(path)) {
        mailLog(u"Rails development.rb not found for site: "_s + siteName);
        return;
    }
    if (!loadsActionMailer(projectPath)) {
        // config.action_mailer is unknown there: the block would stop the server at start.
        removeSiteConfiguration(siteName, projectPath);
        mailLog(u"Mail capture not set up for site "_s + siteName +
                u": the application does not load Action Mailer, so its mail settings are left as they are"_s);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        mailLog(u"Failed to configure Maildock for site "_s + siteName + u": "_s + file.errorString());
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString port = portSetting(settings);
    const auto updated = insertBlock(text, hostSetting(settings), port);
    // With no "end" line to anchor the block, the file stays as it was.
    if (!updated) {
        mailLog(u"Failed to configure Maildock for site "_s + siteName +
                u": development.rb has no closing \"end\" line to put the settings before"_s);
        return;
    }
    if (auto written = writeFileAtomically(path, updated->toUtf8()); !written) {
        mailLog(u"Failed to configure Maildock for site "_s + siteName + u": "_s + written.error());
        return;
    }
    mailLog(u"Configured Maildock for site: "_s + siteName + u" on port "_s + port);
}

void removeSiteConfiguration(const QString& siteName, const QString& projectPath) {
    const QString path = developmentFile(projectPath);
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        mailLog(u"Failed to remove Maildock configuration for site "_s + siteName + u": "_s +
                file.errorString());
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString updated = removeBlock(text);
    // Writes just when a block was taken out, so a file without one is not touched.
    if (updated != text) {
        if (auto written = writeFileAtomically(path, updated.toUtf8()); !written) {
            mailLog(u"Failed to remove Maildock configuration for site "_s + siteName + u": "_s +
                    written.error());
            return;
        }
    }
    mailLog(u"Removed Maildock configuration for site: "_s + siteName);
}

} // namespace velmora::mail::rails_mail
