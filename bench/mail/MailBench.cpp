// Mail capture throughput: real SMTP deliveries on loopback into the real store, each message
// committed before its 250. Same-run baselines on the same machine: a canned responder that keeps
// nothing, and a bare sink that inserts each message's raw text into SQLite with a full sync before
// its 250.
#include "LoadClient.h"

#include "mail/EmailParser.h"
#include "mail/EmailStorageManager.h"
#include "mail/SmtpCaptureServer.h"
#include "platform/NotificationCenter.h"
#include "platform/Sqlite.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <thread>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::bench;
using namespace Qt::StringLiterals;

namespace {
int g_port = 0;
int g_baselinePort = 0;
int g_sinkPort = 0;
EmailStorageManager* g_inboxStorage = nullptr;

// Answers every command at once and every message with 250: the transport's own ceiling on this
// machine. `keep`, when given, receives each message's raw lines before its 250.
class CannedResponder : public QTcpServer {
public:
    using Keep = std::function<void(const QByteArray&)>;
    explicit CannedResponder(Keep keep = {}) {
        connect(this, &QTcpServer::newConnection, this, [this, keep] {
            while (QTcpSocket* s = nextPendingConnection()) {
                s->write("220 ready\r\n");
                auto inData = std::make_shared<bool>(false);
                auto buffer = std::make_shared<QByteArray>();
                auto message = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [s, inData, buffer, message, keep] {
                    buffer->append(s->readAll());
                    qsizetype lf;
                    qsizetype start = 0;
                    while ((lf = buffer->indexOf('\n', start)) >= 0) {
                        const QByteArrayView raw(buffer->constData() + start, lf + 1 - start);
                        const QByteArray line = raw.trimmed().toByteArray();
                        start = lf + 1;
                        if (*inData) {
                            if (line == ".") {
                                *inData = false;
                                if (keep)
                                    keep(*message);
                                message->clear();
                                s->write("250 OK\r\n");
                            } else if (keep) {
                                message->append(raw);
                            }
                        } else if (line == "DATA") {
                            *inData = true;
                            s->write("354 go\r\n");
                        } else {
                            s->write(line == "QUIT" ? "221 Bye\r\n" : "250 OK\r\n");
                        }
                    }
                    buffer->remove(0, start);
                });
            }
        });
    }
};

// The bare sink's store: one table of raw messages, each insert committed with a full sync.
class SqliteSink {
public:
    explicit SqliteSink(const QString& path) {
        m_db = std::move(SqliteDatabase::open(path).value());
        if (!m_db.exec(u"PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                       "CREATE TABLE messages (id INTEGER PRIMARY KEY, body BLOB NOT NULL);"_s))
            std::abort();
        m_insert.emplace(std::move(m_db.prepare(u"INSERT INTO messages (body) VALUES (?)"_s).value()));
    }
    void keep(const QByteArray& message) {
        m_insert->reset();
        if (!m_insert->bindBlob(1, message).run())
            std::abort();
    }

private:
    SqliteDatabase m_db;
    std::optional<SqliteStatement> m_insert;
};

int portFor(int server) {
    return server == 1 ? g_port : server == 2 ? g_sinkPort : g_baselinePort;
}

qint64 procStatusKb(const char* key) {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void deliverRun(benchmark::State& state, int port, const QByteArray& message, int messages) {
    for (auto _ : state) {
        const int delivered = deliverParallel(port, message, messages, 4);
        if (delivered != messages)
            state.SkipWithError("not every message was answered 250");
    }
    state.counters["msg_per_s"] =
        benchmark::Counter(double(messages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// stored:1 is the capture server into its store, stored:0 the canned responder and stored:2 the
// bare SQLite sink.
void BM_Deliver2KB(benchmark::State& state) {
    deliverRun(state, portFor(int(state.range(0))), textMessage(2048), 2000);
}
BENCHMARK(BM_Deliver2KB)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("stored")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Deliver1MBAttachment(benchmark::State& state) {
    deliverRun(state, portFor(int(state.range(0))), attachmentMessage(1024 * 1024), 100);
}
BENCHMARK(BM_Deliver1MBAttachment)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("stored")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_EndOfDataToStored10MB(benchmark::State& state) {
    const QByteArray message = attachmentMessage(10 * 1024 * 1024);
    double totalMs = 0;
    qint64 peakDelta = 0;
    for (auto _ : state) {
        LoadClient client(state.range(0) ? g_port : g_baselinePort);
        const qint64 before = procStatusKb("VmRSS:");
        QFile clear(u"/proc/self/clear_refs"_s); // resets the peak so it measures this message only
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        std::chrono::nanoseconds elapsed{};
        if (!client.deliver(message, &elapsed))
            state.SkipWithError("the message was not answered 250");
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        totalMs += std::chrono::duration<double, std::milli>(elapsed).count();
        peakDelta = std::max(peakDelta, procStatusKb("VmHWM:") - before);
        client.quit();
    }
    state.counters["end_to_250_ms"] = totalMs / double(state.iterations());
    state.counters["peak_rss_growth_MB"] = double(peakDelta) / 1024.0;
}
BENCHMARK(BM_EndOfDataToStored10MB)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("stored")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The load itself; freeing the previous list is timed apart (it happens when a reload replaces it).
void BM_InboxLoad10k(benchmark::State& state) {
    double freeMs = 0;
    for (auto _ : state) {
        QList<Email> list = g_inboxStorage->getEmailsNow(std::nullopt, 10000,
                                                         EmailStorageManager::RawContent::Omitted);
        state.PauseTiming();
        if (list.size() != 10000)
            state.SkipWithError("the inbox did not load 10,000 messages");
        const auto start = std::chrono::steady_clock::now();
        list = {};
        freeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["free_list_ms"] = freeMs / double(state.iterations());
}
BENCHMARK(BM_InboxLoad10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void fillInbox(EmailStorageManager& storage) {
    EmailParser parser(storage.attachmentsDirectory());
    const Email base =
        parser.parseEmail(QString::fromUtf8(textMessage(2048)), u"app@shop.test"_s, {u"u@x.test"_s}).value();
    const QStringList sites{u"shop.test"_s, u"blog.test"_s, u"admin.test"_s};
    for (int i = 0; i < 10000; ++i) {
        Email e = base;
        e.id = QUuid::createUuid();
        e.siteId = sites[i % 3];
        e.subject = u"Order %1"_s.arg(i);
        e.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
        (void)storage.saveEmailNow(e);
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    QTemporaryDir dir;
    NotificationCenter notifications;
    EmailStorageManager storage(dir.filePath(u"capture"_s));
    EmailStorageManager inbox(dir.filePath(u"inbox"_s));
    fillInbox(inbox);
    g_inboxStorage = &inbox;
    SmtpCaptureServer server({storage, notifications, nullptr}, {0});
    if (!server.start())
        return 1;
    g_port = server.port();
    CannedResponder baseline;
    baseline.listen(QHostAddress::LocalHost, 0);
    g_baselinePort = baseline.serverPort();
    SqliteSink sinkStore(dir.filePath(u"sink.sqlite"_s));
    CannedResponder sink([&sinkStore](const QByteArray& message) { sinkStore.keep(message); });
    sink.listen(QHostAddress::LocalHost, 0);
    g_sinkPort = sink.serverPort();

    benchmark::Initialize(&argc, argv);
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}
