// Mail capture throughput: real SMTP deliveries on loopback into the real store, each message
// committed before its 250. Same-run baselines on the same machine, interleaved with the store
// round by round: a canned responder that keeps nothing, and a bare sink that inserts each
// message's raw text into SQLite before its 250, in WAL mode with the store's own synchronous
// setting (NORMAL). Hostile shapes (header floods, thousands of parts, deep nesting, an over-long
// line) and one 16 MB message with the resident memory it leaves behind are measured beside them.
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::bench;
using namespace Qt::StringLiterals;

namespace {
int g_port = 0;
int g_baselinePort = 0;
int g_sinkPort = 0;
EmailStorageManager* g_inboxStorage = nullptr;
EmailStorageManager* g_captureStorage = nullptr;
qint64 g_startRssKb = 0; // resident memory once everything is set up, before any message
std::atomic<int> g_announced{0}; // messages the capture server announced, as the inbox hears them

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

// The bare sink's store: one table of raw messages, each insert committed on its own, with the
// synchronous setting of the capture store.
class SqliteSink {
public:
    explicit SqliteSink(const QString& path) {
        m_db = std::move(SqliteDatabase::open(path).value());
        if (!m_db.exec(u"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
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

qint64 procStatusKb(const char* key) {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Messages per second of one delivery run into the server on `port`.
double rateOf(benchmark::State& state, int port, const QByteArray& message, int messages) {
    const auto start = std::chrono::steady_clock::now();
    if (deliverParallel(port, message, messages, 4) != messages)
        state.SkipWithError("not every message was answered 250");
    return messages / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rounds of the store, the like-for-like SQLite sink and the canned responder, one after the other
// and in a rotating order, so that the load of a shared machine falls on all three alike. Each
// round gives one ratio of the store to each baseline; the counters are their medians and ranges.
void interleaved(benchmark::State& state, const QByteArray& message, int messages) {
    const int rounds = int(state.range(0));
    std::vector<double> store, sink, canned, toSink, toCanned;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double rates[3] = {};
            for (int k = 0; k < 3; ++k) {
                const int which = (round + k) % 3; // 0 store, 1 sink, 2 canned
                rates[which] = rateOf(state, which == 0 ? g_port : which == 1 ? g_sinkPort : g_baselinePort,
                                      message, messages);
            }
            store.push_back(rates[0]);
            sink.push_back(rates[1]);
            canned.push_back(rates[2]);
            toSink.push_back(rates[0] / rates[1]);
            toCanned.push_back(rates[0] / rates[2]);
        }
    }
    state.counters["store_msg_per_s"] = median(store);
    state.counters["sink_msg_per_s"] = median(sink);
    state.counters["canned_msg_per_s"] = median(canned);
    state.counters["store_to_sink"] = median(toSink);
    state.counters["store_to_sink_min"] = *std::min_element(toSink.begin(), toSink.end());
    state.counters["store_to_sink_max"] = *std::max_element(toSink.begin(), toSink.end());
    state.counters["store_to_canned"] = median(toCanned);
    state.counters["store_to_canned_min"] = *std::min_element(toCanned.begin(), toCanned.end());
    state.counters["store_to_canned_max"] = *std::max_element(toCanned.begin(), toCanned.end());
}

void BM_Deliver2KB(benchmark::State& state) {
    interleaved(state, textMessage(2048), 2000);
}
BENCHMARK(BM_Deliver2KB)->Arg(7)->ArgName("rounds")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Deliver1MBAttachment(benchmark::State& state) {
    interleaved(state, attachmentMessage(1024 * 1024), 100);
}
BENCHMARK(BM_Deliver1MBAttachment)
    ->Arg(5)
    ->ArgName("rounds")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One hostile message each iteration, on a connection of its own: the time from its end-of-data
// line to the reply, which is a 250 or the refusal the shape deserves.
void BM_HostileShape(benchmark::State& state) {
    struct Shape {
        QByteArray message;
        const char* reply;
    };
    const Shape shapes[] = {
        {manyHeadersMessage(9'000), "250"},   // 0: many header lines, under the cap
        {manyHeadersMessage(200'000), "554"}, // 1: a header flood, refused
        {manyPartsMessage(100'000), "250"},   // 2: 100,000 tiny parts, 1,000 kept as files
        {nestedMessage(1'000), "250"},        // 3: nested 1,000 deep
        {longLineMessage(1'500'000), "500"},  // 4: one line of 1.5 MB
    };
    const Shape& shape = shapes[state.range(0)];
    QByteArray error; // kept for the report
    for (auto _ : state) {
        LoadClient client(g_port);
        std::chrono::nanoseconds elapsed{};
        client.deliver(shape.message, &elapsed);
        if (!client.lastReply().startsWith(shape.reply)) {
            error = "unexpected reply " + client.lastReply();
            state.SkipWithError(error.constData());
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        client.quit();
    }
    state.counters["message_MB"] = double(shape.message.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HostileShape)
    ->DenseRange(0, 4)
    ->ArgName("shape")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One message of 16 MB stored and announced to the inbox: kind 0 an attachment of 12 MB in base64,
// 1 a plain-text body, 2 an HTML body. The resident memory is read before it and once the inbox has
// it and the store has gone idle; rss_kept_MB is what the message left behind.
void BM_Resident16MB(benchmark::State& state) {
    constexpr int kSize = 16 * 1024 * 1024;
    const QByteArray message = state.range(0) == 0   ? attachmentMessage(12 * 1024 * 1024)
                               : state.range(0) == 1 ? textMessage(kSize)
                                                     : htmlMessage(kSize);
    double growth = 0;
    double after = 0;
    for (auto _ : state) {
        const qint64 before = procStatusKb("VmRSS:");
        const int announced = g_announced;
        LoadClient client(g_port);
        if (!client.deliver(message))
            state.SkipWithError("the message was not answered 250");
        client.quit();
        while (g_announced == announced)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)g_captureStorage->queue().waitIdle(std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the session's own clean-up
        after = double(procStatusKb("VmRSS:")) / 1024.0;
        growth = std::max(growth, after - double(before) / 1024.0);
    }
    state.counters["message_MB"] = double(message.size()) / (1024.0 * 1024.0);
    state.counters["rss_after_MB"] = after;
    state.counters["rss_over_start_MB"] = after - double(g_startRssKb) / 1024.0;
    state.counters["rss_kept_MB"] = growth;
#if defined(__GLIBC__) // where the memory lies: in use, or free and kept by the allocator
    {
        struct mallinfo2 mi = mallinfo2();
        state.counters["heap_in_use_MB"] = double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
        state.counters["heap_free_MB"] = double(mi.fordblks) / (1024.0 * 1024.0);
    }
#endif
}
BENCHMARK(BM_Resident16MB)
    ->DenseRange(0, 2)
    ->ArgName("kind")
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
// The load itself; freeing the previous list is timed apart (it happens when a reload replaces it).
void BM_InboxLoad10k(benchmark::State& state) {
    static const bool filled = (fillInbox(*g_inboxStorage), true); // here, so other runs do not share its disk work
    (void)filled;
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    QTemporaryDir dir;
    NotificationCenter notifications;
    EmailStorageManager storage(dir.filePath(u"capture"_s));
    EmailStorageManager inbox(dir.filePath(u"inbox"_s));
    g_inboxStorage = &inbox;
    g_captureStorage = &storage;
    // Stands in for the inbox, which keeps what it is told of new mail (here only the last message).
    QObject inboxModel;
    Email lastAnnounced;
    notifications.addObserver(u"emailReceived"_s, &inboxModel, [&lastAnnounced](const Notification& n) {
        lastAnnounced = n.object.value<Email>();
        ++g_announced;
    });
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

    g_startRssKb = procStatusKb("VmRSS:");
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
