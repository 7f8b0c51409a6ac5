#include "runtimes/EnvironmentFactory.h"

#include "models/RuntimeEnvironment.h"
#include "platform/CommandExecutor.h"
#include "runtimes/InstallSupport.h"
#include "runtimes/RubyVersionParser.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace velmora::runtimes::EnvironmentFactory {

namespace {
std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

RuntimeEnvironment* createNodeEnvironment(const QString& name, const QString& version,
                                          PackageManager packageManager,
                                          const std::optional<QString>& projectPath) {
    auto* environment = new RuntimeEnvironment(name, RuntimeType::NodeJs, version, projectPath);
    EnvironmentConfiguration configuration;
    NodeConfiguration node;
    node.packageManager = packageManager;
    configuration.nodejs = node;
    environment->setConfiguration(configuration);
    environment->setInstallationStatus(InstallationStatus::Pending);
    return environment;
}

std::optional<QString> detectRubyVersion(CommandExecutor& executor, const QString& rubyPath) {
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 30;
    const auto outcome = executor.execute({rubyPath, QStringLiteral("--version")}, config);
    if (!outcome.ok())
        return std::nullopt;
    const auto parsed =
        RubyVersionParser::parseAny(outcome.value().standardOutput + outcome.value().standardError);
    return parsed ? std::optional<QString>(parsed->normalizedVersion()) : std::nullopt;
}

std::optional<QString> readRubyVersionFile(const QString& projectPath) {
    const auto text = readUtf8(projectPath + QStringLiteral("/.ruby-version"));
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

std::optional<QString> readGemfileRubyVersion(const QString& projectPath) {
    const auto text = readUtf8(projectPath + QStringLiteral("/Gemfile"));
    if (!text)
        return std::nullopt;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\v\\f]"));
    static const QRegularExpression pattern(QStringLiteral("ruby\\s+[\"']([^\"']+)[\"']"));
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    for (QString line : text->split(lineBreaks)) {
        line.remove(edges);
        if (!line.startsWith(QStringLiteral("ruby ")))
            continue;
        const auto match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}

} // namespace velmora::runtimes::EnvironmentFactory
