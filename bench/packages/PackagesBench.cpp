// The dependency tabs on large projects:
// - a Gemfile.lock of 500 gems read into the sorted gem list (goal: under 5 ms);
// - the Gems tab over those 500 gems, every one with fresh cached metadata, from coming into view
//   to its list painted (goal: under 50 ms);
// - a .env file of 10,000 lines saved after one change, only that line different (goal: under 20 ms).
#include "../sites/BenchSupport.h"

#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "packages/EnvFile.h"
#include "packages/GemList.h"
#include "packages/GemMetadataCache.h"
#include "packages/views/PackagesScreenServices.h"
#include "packages/views/SiteGemsView.h"

#include <QDir>
#include <QListView>

using namespace velmora;
using namespace velmora::packages;

namespace {

// Pads to three digits, so 7 gives "gem-007" and 499 gives "gem-499". Up to 1,000 gems, the order
// of the names is therefore the order of the numbers.
QString gemName(int i) {
    return QStringLiteral("gem-%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Indentation carries the meaning in this format: four spaces for a resolved gem, six for a
// dependency of the gem above it. Each gem depends on the next one and the one seven further on,
// wrapping at the end so that every name exists: of 500, gem-499 needs gem-000 and gem-006.
QByteArray lockFile(int gems) {
    QByteArray text = "GEM\n  remote: https://rubygems.org/\n  specs:\n";
    for (int i = 0; i < gems; ++i) {
        text += "    " + gemName(i).toUtf8() + " (1." + QByteArray::number(i) + ".0)\n";
        text += "      " + gemName((i + 1) % gems).toUtf8() + " (>= 1.0)\n";
        text += "      " + gemName((i + 7) % gems).toUtf8() + " (~> 1." + QByteArray::number(i) + ")\n";
    }
    text += "\nPLATFORMS\n  x86_64-linux\n\nDEPENDENCIES\n";
    for (int i = 0; i < gems; i += 5)
        text += "  " + gemName(i).toUtf8() + "\n";
    return text + "\nBUNDLED WITH\n   2.3.15\n";
}

// Steps by five just as the DEPENDENCIES part of lockFile does, so both files declare the same
// gems: 100 of 500, the rest coming in only as dependencies.
QByteArray gemfile(int gems) {
    QByteArray text = "source \"https://rubygems.org\"\n\n";
    for (int i = 0; i < gems; i += 5)
        text += "gem \"" + gemName(i).toUtf8() + "\", \"~> 1." + QByteArray::number(i) + "\"\n";
    return text;
}

// QFile does not create missing folders, so the parent path is made first. A file that cannot be
// opened is passed over silently and shows only in the caller's later checks.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void BM_GemfileLockOf500Gems(benchmark::State& state) {
    const QString lock = QString::fromUtf8(lockFile(500));
    const QString declared = QString::fromUtf8(gemfile(500));
    for (auto _ : state) {
        QList<GemInfo> gems = buildGemList(parseGemfileLock(lock), parseGemfile(declared));
        benchmark::DoNotOptimize(gems);
        if (gems.size() != 500)
            state.SkipWithError("not 500 gems");
    }
}
BENCHMARK(BM_GemfileLockOf500Gems)->Unit(benchmark::kMillisecond);

void BM_GemsTabOf500GemsShown(benchmark::State& state) {
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("shop"));
    writeFile(project + QStringLiteral("/Gemfile.lock"), lockFile(500));
    writeFile(project + QStringLiteral("/Gemfile"), gemfile(500));
    QHash<QString, GemMetadata> cached;
    // Every entry is stamped with the current time, which is what makes it count as fresh when the
    // view reads the cache.
    for (int i = 0; i < 500; ++i)
        cached.insert(gemName(i), {{QStringLiteral("https://example.org/changes"), QStringLiteral("https://example.org"),
                                    QStringLiteral("https://github.com/example/") + gemName(i),
                                    QStringLiteral("A gem that does one thing well, described in one sentence.")},
                                   QDateTime::currentDateTimeUtc()});
    const QString cacheFile = folder.filePath(QStringLiteral("cache/gem_metadata.json"));
    writeFile(cacheFile, encodeGemMetadata(cached));
    // The address is a loopback port, so a lookup that did go out would stay on this machine.
    GemMetadataCache cache(cacheFile, [] { return QStringLiteral("http://127.0.0.1:9"); });
    TaskOwner changes(QStringLiteral("bench.packages.changes"));
    const views::PackagesScreenServices services{cache, [] { return QString(); }, [] { return 200; },
                                                 [] { return 100; }, [](const QUrl&) {}, changes};
    ProjectSite site(QStringLiteral("Shop"), project);
    for (auto _ : state) {
        views::SiteGemsView view(site, services);
        view.resize(1100, 800);
        view.show(); // starts the read
        while (view.state() != views::SiteGemsView::State::List)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // repaint() paints at once, where update() would only queue it, so the painting falls
        // inside the measured time.
        view.list()->viewport()->repaint();
        if (!view.gems().first().links.summary)
            state.SkipWithError("the cached metadata was not applied");
        // Hiding and the events it leaves are not timed. The view is destroyed after timing
        // resumes, so its destructor is counted.
        state.PauseTiming();
        view.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GemsTabOf500GemsShown)->Unit(benchmark::kMillisecond);

void BM_EnvFileOf10000LinesSavedAfterOneChange(benchmark::State& state) {
    QTemporaryDir folder;
    QByteArray text;
    // Every tenth line is a comment, which makes 1,000 comments and 9,000 variables. Number 4500
    // is a comment, so the index 4500 used below is not the number in a variable's name.
    for (int i = 0; i < 10000; ++i)
        text += i % 10 == 0 ? QByteArray("# section " + QByteArray::number(i) + "\n")
                            : QByteArray("VARIABLE_" + QByteArray::number(i) + "=value-" + QByteArray::number(i) + "\n");
    const EnvDocument document = EnvDocument::parse(QString::fromUtf8(text));
    EnvironmentVariables working = document.variables();
    working[4500].value = QStringLiteral("changed");
    for (auto _ : state) {
        // Both inputs stay unchanged, so every pass renders and saves the same text.
        auto rendered = document.render(working);
        if (!rendered || !writeEnvFile(folder.path(), rendered.value().text))
            state.SkipWithError("the save failed");
    }
    QFile written(folder.filePath(QStringLiteral(".env")));
    written.open(QIODevice::ReadOnly);
    const QList<QByteArray> before = text.split('\n');
    const QList<QByteArray> now = written.readAll().split('\n');
    // -1 stands for a different number of lines: it skips the comparison and still fails the check
    // for exactly 1. A file that cannot be read ends here too, as empty content splits into one
    // piece against 10,001.
    int different = before.size() == now.size() ? 0 : -1;
    for (qsizetype i = 0; different >= 0 && i < before.size(); ++i)
        different += before[i] != now[i] ? 1 : 0;
    state.counters["lines_different"] = different;
    if (different != 1)
        state.SkipWithError("more than the changed line differs");
}
BENCHMARK(BM_EnvFileOf10000LinesSavedAfterOneChange)->Unit(benchmark::kMillisecond);


} // namespace

// The set-up has nothing to share, since each benchmark builds its own input; 0 is just a value to
// return.
int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] { return 0; });
}
