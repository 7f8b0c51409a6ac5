/*
 * Builds the variable map a Kamal child process runs with, and creates the project's secrets file
 * when there is none. buildCommandEnvironment layers its sources into one map, and a later layer
 * replaces a name set by an earlier one, so the order of its steps decides which value wins.
 * Secrets are read line by line by loadSecrets and parseSecrets, and each value passes through
 * resolveFiles and then resolveVariables. Reads of the secrets file, the files it names and the
 * active Ruby settings share readText and its limits. No state is kept between calls, and problems
 * are both logged and appended to the caller's list.
 */
#include "deploy/KamalEnvironment.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"
#include "platform/TextReading.h"
#include "process/EnvFileLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::deploy::kamal {

namespace {

const QString kPath = QStringLiteral("PATH");

// The project names these files: only a regular file is read, opened without waiting (a FIFO
// would block the open and every read), and no more than the cap, so /dev/zero or a huge file
// cannot fill the memory. The error names the file and what is wrong with it.
Result<QString, QString> readText(const QString& path) {
    using R = Result<QString, QString>;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child processes
    // started meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return R::failure(path + QStringLiteral(" cannot be opened"));
    // Closes the descriptor on every return below, including the error paths.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    // The type is checked on the open descriptor rather than on the path, so the file examined is
    // the one that is read even if the path is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return R::failure(path + QStringLiteral(" is not a regular file"));
    // A file of exactly kMaxSecretFileBytes is accepted. This check turns away a large file before
    // anything is read, and the one in the loop covers a size that changes afterwards.
    if (info.st_size > kMaxSecretFileBytes)
        return R::failure(path + QStringLiteral(" is larger than 1 MB"));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives. That is not a failure, so the
        // read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return R::failure(path + QStringLiteral(" cannot be read"));
        if (got == 0)
            break;
        // The cap is tested after each append, so the array exceeds it by at most one buffer
        // before the read is given up.
        bytes.append(buffer, got);
        if (bytes.size() > kMaxSecretFileBytes) // grew while being read
            return R::failure(path + QStringLiteral(" is larger than 1 MB"));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // Invalid bytes make the whole read fail, so replacement characters do not slip into a
    // password or a path.
    if (decoder.hasError())
        return R::failure(path + QStringLiteral(" is not UTF-8 text"));
    return text;
}

// Splits at every kind of line break the readers accept.
QStringList splitLines(const QString& text) {
    // Each break character splits on its own, so "A=1\r\nB=2" gives "A=1", an empty string and
    // "B=2". Callers therefore have to skip empty lines.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

QString nameList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Narrows a map to the names worth showing when a variable was not found. Only keys are returned,
// so the log line built from them carries no values.
QStringList registryNames(const Environment& environment) {
    QStringList names;
    for (const QString& name : environment.keys())
        if (name.contains(QStringLiteral("KAMAL")) || name.contains(QStringLiteral("REGISTRY")))
            names.append(name);
    return names;
}

QString mapText(const Environment& map) {
    if (map.isEmpty())
        return QStringLiteral("[:]");
    QStringList pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs.append(QLatin1Char('"') + it.key() + QStringLiteral("\": \"") + it.value() + QLatin1Char('"'));
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString inProject(const QString& project, const QString& relative) {
    return QDir(project).filePath(relative);
}

// Takes `text` by value and edits that copy. A relative name is resolved against the project
// folder, not against the working directory of the application.
QString resolveFiles(QString text, const QString& project, QStringList* problems) {
    static const QRegularExpression pattern(QStringLiteral("\\$\\(cat\\s+([^)]+)\\)"));
    QList<QRegularExpressionMatch> matches;
    // The matches are collected before the first replacement, because their offsets refer to the
    // text as it was passed in.
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    // Replacing from the last match to the first keeps the remaining offsets valid. In "$(cat
    // a)-$(cat b)" the second match starts at 9; replacing the first one earlier would shift it by
    // the difference in length.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const QString name = text::trimmedBlanks(m->captured(1));
        const QString path = name.startsWith(QLatin1Char('/')) ? name : inProject(project, name);
        const auto content = readText(path);
        if (content) {
            // Trimming drops the newline that usually ends a key file, which would otherwise
            // become part of the secret. Line breaks inside the content stay.
            text.replace(m->capturedStart(), m->capturedLength(), content.value().trimmed());
        } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            // A missing file is left as written, as before; anything else that was not read is told.
            const QString problem = QStringLiteral(".kamal/secrets: $(cat ") + name +
                                    QStringLiteral(") was not read: ") + content.error();
            SystemLog::print(problem);
            if (problems)
                problems->append(problem);
        }
    }
    return text;
}

// Only upper-case names directly after the dollar sign match, so "$home" and "${NAME}" stay as
// written. The name is matched as far as it goes: "$DB_URL" is never read as "$DB" followed by
// text. Inserted values are not scanned again, so a value that itself contains "$OTHER" keeps it.
QString resolveVariables(QString text, const Environment& environment, const Environment& processEnvironment) {
    static const QRegularExpression pattern(QStringLiteral("\\$([A-Z_][A-Z0-9_]*)"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    // Goes backwards for the same reason as resolveFiles: a replacement changes the offsets of
    // whatever follows it.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const QString name = m->captured(1);
        // The loaded environment takes precedence, and the process environment is asked only for
        // names it lacks. A name found in neither stays in the text with its dollar sign, and the
        // log lists similar names to help find a misspelling.
        if (!environment.isEmpty() && environment.contains(name)) {
            text.replace(m->capturedStart(), m->capturedLength(), environment.value(name));
            SystemLog::print(QStringLiteral("DEBUG: Found ") + name + QStringLiteral(" in loaded environment"));
        } else if (processEnvironment.contains(name)) {
            text.replace(m->capturedStart(), m->capturedLength(), processEnvironment.value(name));
            SystemLog::print(QStringLiteral("DEBUG: Found ") + name + QStringLiteral(" in system environment"));
        } else {
            SystemLog::print(QStringLiteral("DEBUG: Warning - Environment variable ") + name +
                             QStringLiteral(" not found in loaded environment or system environment"));
            SystemLog::print(QStringLiteral("DEBUG: Available loaded variables: ") +
                             nameList(registryNames(environment)));
            SystemLog::print(QStringLiteral("DEBUG: Available system variables: ") +
                             nameList(registryNames(processEnvironment)));
        }
    }
    return text;
}

// Lookup on PATH takes the first match, so the order is the rule here: the active Ruby's folder,
// then the shims, then the common system folders. The earlier PATH goes last, so it adds tools
// without hiding the ones in front.
QString composePath(const HomePaths& home, const std::optional<QString>& rubyBin, const Environment& before) {
    QStringList entries;
    if (rubyBin)
        entries.append(*rubyBin);
    entries << home.shimsDir() << home.binDir() << QStringLiteral("/usr/local/bin")
            << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/bin") << QStringLiteral("/bin")
            << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    if (before.contains(kPath))
        entries.append(before.value(kPath));
    return entries.join(QLatin1Char(':'));
}

} // namespace

// Only the first "=" separates name and value, so "A=b=c" gives "b=c" for A. When a name occurs
// twice the later line wins, because insert replaces the earlier entry.
Environment readActiveEnvironment(const HomePaths& home) {
    Environment pairs;
    const auto text = readText(home.configDir() + QStringLiteral("/active-environment"));
    if (!text)
        return pairs;
    for (const QString& raw : splitLines(text.value())) {
        const QString line = text::trimmedBlanks(raw);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        // The file is written for the shell: a quoted value loses the backslashes of its escapes.
        const QString quoted = line.mid(equals + 1);
        QString value = text::shellDoubleQuotedValue(quoted);
        // An unchanged result means no quoting was undone. Quotes left at either end are then
        // stripped, so a value with only an opening quote, such as "\"/opt/ruby", still becomes a
        // plain path.
        if (value == quoted) {
            while (value.startsWith(QLatin1Char('"')))
                value.remove(0, 1);
            while (value.endsWith(QLatin1Char('"')))
                value.chop(1);
        }
        pairs.insert(line.left(equals), value);
    }
    return pairs;
}

QString resolveSecretValue(const QString& value, const QString& project, const Environment& environment,
                           const Environment& processEnvironment, QStringList* problems) {
    // Files go first, so a "$NAME" that occurs in a file's content is replaced by the variable
    // step as well. With the order reversed, a variable could supply the text of a "$(cat ...)" to
    // be read.
    return resolveVariables(resolveFiles(value, project, problems), environment, processEnvironment);
}

// The text is split into lines before values are resolved, so a file with several lines, such as a
// private key, stays one value instead of being parsed as further pairs.
Environment parseSecrets(const QString& text, const QString& project, const Environment& environment,
                         const Environment& processEnvironment, QStringList* problems) {
    Environment pairs;
    for (const QString& raw : splitLines(text)) {
        const QString line = text::trimmedBlanks(raw);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        const QString key = text::trimmedBlanks(line.left(equals));
        // Names are looked up in `environment`, not in `pairs`, so a secret cannot refer to
        // another one defined in the same text.
        pairs.insert(key, resolveSecretValue(text::trimmedBlanks(line.mid(equals + 1)), project, environment,
                                             processEnvironment, problems));
    }
    for (const QString& key : pairs.keys())
        SystemLog::print(QStringLiteral("DEBUG: Loaded secret ") + key);
    return pairs;
}

// Returning nullopt tells the caller that there was nothing to read, while a file with only
// comments gives an empty map.
std::optional<Environment> loadSecrets(const QString& project, const Environment& environment,
                                       const Environment& processEnvironment, QStringList* problems) {
    const QString path = inProject(project, QStringLiteral(".kamal/secrets"));
    const auto text = readText(path);
    if (!text) {
        // readText reports a missing file and an unreadable one alike, so existence is checked
        // afterwards. Having no secrets file is normal and only logged; a file that exists but
        // cannot be read is also reported to the caller.
        if (!QFileInfo::exists(path)) {
            SystemLog::print(QStringLiteral("DEBUG: No .kamal/secrets file found at ") + path);
        } else {
            const QString problem = QStringLiteral(".kamal/secrets was not read: ") + text.error();
            SystemLog::print(problem);
            if (problems)
                problems->append(problem);
        }
        return std::nullopt;
    }
    return parseSecrets(text.value(), project, environment, processEnvironment, problems);
}

Environment buildCommandEnvironment(const QString& destination, const QString& project, const HomePaths& home,
                                    const Environment& processEnvironment, QStringList* problems) {
    // The process environment is the lowest layer. RAILS_ENV is set next, so a dotenv file or a
    // secret that defines RAILS_ENV overrides the destination.
    Environment env = processEnvironment;
    env.insert(QStringLiteral("RAILS_ENV"), destination);
    const dotenv::Variables dotenvPairs = dotenv::loadEnvFiles(project);
    for (auto it = dotenvPairs.cbegin(); it != dotenvPairs.cend(); ++it)
        env.insert(it.key(), it.value());
    if (!dotenvPairs.isEmpty())
        SystemLog::print(QStringLiteral("DEBUG: Loaded %1 variables from .env files").arg(dotenvPairs.size()));
    // Secrets are resolved against the map built so far, which lets a "$NAME" in them refer to a
    // dotenv variable. Inserting them afterwards replaces variables of the same name.
    if (const auto secrets = loadSecrets(project, env, processEnvironment, problems)) {
        env.insert(*secrets);
        SystemLog::print(QStringLiteral("DEBUG: Loaded %1 secrets from .kamal/secrets").arg(secrets->size()));
    }
    // Keeps the state before the Ruby settings are applied; composePath takes the earlier PATH
    // from it, including one set by a dotenv file or a secret.
    const Environment before = env;
    const Environment active = readActiveEnvironment(home);
    std::optional<QString> rubyBin;
    if (active.contains(QStringLiteral("RUBY_ROOT")))
        env.insert(QStringLiteral("RUBY_ROOT"), active.value(QStringLiteral("RUBY_ROOT")));
    if (active.contains(QStringLiteral("RUBY_BIN_PATH"))) {
        rubyBin = active.value(QStringLiteral("RUBY_BIN_PATH"));
        env.insert(QStringLiteral("RUBY_BIN_PATH"), *rubyBin);
    }
    // Set even when no Ruby is active, so the shims and system folders are reachable whatever PATH
    // the application was started with.
    env.insert(kPath, composePath(home, rubyBin, before));
    for (const QString& name : {QStringLiteral("GEM_HOME"), QStringLiteral("GEM_PATH")})
        if (active.contains(name))
            env.insert(name, active.value(name));
    // Inserted last, so no earlier layer can redirect it.
    env.insert(QStringLiteral("VELMORA_ROOT"), home.velmoraRoot());
    const auto shown = [&env](const QString& name) { return env.value(name, QStringLiteral("not set")); };
    SystemLog::print(QStringLiteral("DEBUG: Velmora config: ") + mapText(active));
    SystemLog::print(QStringLiteral("DEBUG: PATH: ") + shown(kPath));
    SystemLog::print(QStringLiteral("DEBUG: GEM_HOME: ") + shown(QStringLiteral("GEM_HOME")));
    SystemLog::print(QStringLiteral("DEBUG: RUBY_ROOT: ") + shown(QStringLiteral("RUBY_ROOT")));
    return env;
}

QString secretsFileTemplate(const QString& project) {
    // The "$(cat config/master.key)" line is active only when that file exists now. Otherwise a
    // commented placeholder is written, which parseSecrets skips.
    const bool masterKey = QFileInfo::exists(inProject(project, QStringLiteral("config/master.key")));
    const QStringList lines{
        QStringLiteral("# Secrets defined here are available for reference under registry/password, env/secret, builder/secrets,"),
        QStringLiteral("# and accessories/*/env/secret in config/deploy.yml. All secrets should be pulled from either"),
        QStringLiteral("# password manager, ENV, or a file. DO NOT ENTER RAW CREDENTIALS HERE! This file needs to be safe for git."),
        QString(),
        QStringLiteral("# Example of extracting secrets from 1password (or another compatible pw manager)"),
        QStringLiteral("# SECRETS=$(kamal secrets fetch --adapter 1password --account your-account --from Vault/Item KAMAL_REGISTRY_PASSWORD RAILS_MASTER_KEY)"),
        QStringLiteral("# KAMAL_REGISTRY_PASSWORD=$(kamal secrets extract KAMAL_REGISTRY_PASSWORD ${SECRETS})"),
        QStringLiteral("# RAILS_MASTER_KEY=$(kamal secrets extract RAILS_MASTER_KEY ${SECRETS})"),
        QString(),
        QStringLiteral("# Use a GITHUB_TOKEN if private repositories are needed for the image"),
        QStringLiteral("# GITHUB_TOKEN=$(gh config get -h github.com oauth_token)"),
        QString(),
        QStringLiteral("# Grab the registry password from ENV"),
        QStringLiteral("KAMAL_REGISTRY_PASSWORD=$KAMAL_REGISTRY_PASSWORD"),
        QString(),
        QStringLiteral("# Improve security by using a password manager. Never check config/master.key into git!"),
        masterKey ? QStringLiteral("RAILS_MASTER_KEY=$(cat config/master.key)")
                  : QStringLiteral("# RAILS_MASTER_KEY=fill_in_app_credential_now"),
        QString(),
        QStringLiteral("# Add any other secrets your application needs"),
        QStringLiteral("# DATABASE_URL=$DATABASE_URL"),
        QStringLiteral("# REDIS_URL=$REDIS_URL"),
        QStringLiteral("# SECRET_KEY_BASE=$SECRET_KEY_BASE"),
    };
    return lines.join(QLatin1Char('\n'));
}

// Does nothing when the secrets file exists, so callers can run it before every command without
// losing edits.
Result<void, QString> createSecretsFileIfNeeded(const QString& project) {
    const QString folder = inProject(project, QStringLiteral(".kamal"));
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        return Result<void, QString>::failure(QStringLiteral("Could not create the folder ") + folder);
    const QString path = folder + QStringLiteral("/secrets");
    // QFileInfo::exists follows links and is false for a dangling one. The extra test counts such
    // a link as existing, so it is not replaced by a new file.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {};
    auto written = writeFileAtomically(path, secretsFileTemplate(project).toUtf8(),
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        return written;
    SystemLog::print(QStringLiteral("DEBUG: Created .kamal/secrets file at ") + path);
    return {};
}

} // namespace velmora::deploy::kamal
