/*
 * Turns dotenv text into a hash of names and values. Each file found is read whole, decoded as
 * UTF-8, parsed line by line and merged over what earlier files gave, so a file that cannot be
 * read drops out and the rest still count. No state is kept between calls.
 */
#include "process/EnvFileLoader.h"

#include "platform/SystemLog.h"
#include "process/ProcessResolution.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace velmora::dotenv {

namespace {

bool quotedBy(const QString& value, QChar quote) {
    return value.size() >= 1 && value.startsWith(quote) && value.endsWith(quote);
}

// One pair of matching quotes off the ends; a lone quote character becomes empty.
QString unquote(const QString& value) {
    // Both ends must carry the same quote: "a b" gives a b, while a value opening with " and
    // closing with ' stays as it is.
    if (quotedBy(value, QLatin1Char('"')) || quotedBy(value, QLatin1Char('\'')))
        return value.size() <= 2 ? QString() : value.mid(1, value.size() - 2);
    return value;
}

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file.readAll());
    // Invalid UTF-8 rejects the whole file, so no value is loaded with replacement characters in
    // it. The error is known only after the decoding above.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Variables parseEnvFile(const QString& text) {
    Variables result;
    QStringList order;
    for (const QString& raw : resolution::splitLines(text)) {
        const QString line = resolution::trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first "=" splits the line, so A=b=c gives the name A and the value b=c.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = resolution::trimBlanks(line.left(eq));
        // Blanks go before the quotes do, so those inside the quotes survive. A name repeated in
        // the text keeps its last value.
        result.insert(name, unquote(resolution::trimBlanks(line.mid(eq + 1))));
        order.append(name);
    }
    // Names only: values can be secrets and never reach a log.
    for (const QString& name : order)
        SystemLog::print(QStringLiteral("DEBUG: Loaded .env variable ") + name);
    return result;
}

Variables loadEnvFiles(const QString& folder) {
    Variables result;
    for (const QString& name :
         {QStringLiteral(".env"), QStringLiteral(".env.local"), QStringLiteral(".env.development")}) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo(path).isFile())
            continue;
        const auto text = readText(path);
        if (!text)
            continue;
        const Variables parsed = parseEnvFile(*text);
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
            result.insert(it.key(), it.value());
        SystemLog::print(QStringLiteral("DEBUG: Loaded ") + QString::number(parsed.size()) +
                         QStringLiteral(" variables from ") + name);
    }
    return result;
}

} // namespace velmora::dotenv
