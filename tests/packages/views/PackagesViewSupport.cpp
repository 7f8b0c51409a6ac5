/*
 * Builds the surroundings the tab tests share: fixture files in a temporary home, stub commands
 * that record how they were called, and the services a tab needs. A stub and recordedArguments
 * work as a pair through the .args file beside the script.
 */
#include "PackagesViewSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>

namespace velmora::test {

void copyFixture(const QString& fixture, const QString& to) {
    const QString from = fixturePath(fixture);
    // Hidden is needed for dot files: without it .env would be left out and the environment tests
    // would start with no file.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeFile(to + QLatin1Char('/') + QDir(from).relativeFilePath(file), readFile(file));
    }
}

// Writes one argument per line, so "update -- rack" gives three lines. The redirect empties the
// file first, which leaves just the last run.
void writeRecordingStub(const QString& bin, const QString& name, const QString& outputFile, int status) {
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin + QLatin1Char('/') + name).toUtf8() +
                        ".args'\n";
    if (!outputFile.isEmpty())
        script += "cat '" + outputFile.toUtf8() + "'\n";
    script += "exit " + QByteArray::number(status) + "\n";
    const QString path = bin + QLatin1Char('/') + name;
    writeFile(path, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

QStringList recordedArguments(const QString& bin, const QString& name) {
    // A run without arguments leaves a single blank line, which is skipped and gives an empty
    // list.
    return QString::fromUtf8(readFile(bin + QLatin1Char('/') + name + QStringLiteral(".args")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool showsLabel(const QWidget& root, const QString& text) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && label->text() == text)
            return true;
    return false;
}

PackagesViewFixture::PackagesViewFixture()
    : cache(home.file(QStringLiteral(".cache/Velmora/GemMetadata/gem_metadata.json")),
            [this] { return server.url().toString(); })
    , services{cache, [this] { return home.path(); }, [] { return 0; }, [] { return 0; },
               [this](const QUrl& url) { opened.append(url); }, changes}
    , site(QStringLiteral("Shop"), home.file(QStringLiteral("shop"))) {}

PackagesViewFixture::~PackagesViewFixture() {
    // The site holds plain pointers to the runtimes, which are destroyed before it, so it lets go
    // of them first.
    site.setEnvironments({});
}

QString PackagesViewFixture::rubyBin(const QString& version) const {
    return home.file(QStringLiteral("versions/ruby/") + version + QStringLiteral("/bin"));
}

QString PackagesViewFixture::nodeBin(const QString& version) const {
    return home.file(QStringLiteral("versions/node/") + version + QStringLiteral("/bin"));
}

void PackagesViewFixture::addRuntime(RuntimeType type, const QString& version) {
    // The vector owns the runtime through a pointer, so the address given to the site stays valid
    // when the vector grows.
    runtimes.push_back(std::make_unique<RuntimeEnvironment>(QStringLiteral("Runtime"), type, version));
    site.addEnvironment(runtimes.back().get());
}

} // namespace velmora::test
