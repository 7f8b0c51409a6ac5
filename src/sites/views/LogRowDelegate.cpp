#include "sites/views/LogRowDelegate.h"

#include "platform/MainThread.h"
#include "sites/views/LogListModel.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::sites::views {

// A line drawn ahead of time: waiting, taken by a thread that draws it, or drawn into `image`.
struct LogRowDelegate::Ahead {
    enum State { Waiting, Taken, Drawn };
    LogEntry entry;
    QSize size;
    QImage::Format format;
    std::atomic<int> state{Waiting};
    QImage image; // written before `state` becomes Drawn, read only after
};

// Lines handed over together; the workers take them one at a time, newest first, since the newest
// surely come on screen while the painting main thread goes from the oldest.
struct LogRowDelegate::AheadBatch {
    QFont font;
    QList<std::shared_ptr<Ahead>> lines;
    std::atomic<qsizetype> next{0};
    // The workers still drawing; the last one to finish posts `drawn` to the main thread.
    std::atomic<int> drawing{0};
    QPointer<QObject> receiver;
    std::function<void()> drawn;
    // Set when the delegate goes: the lines no worker has started are left, since no one will see
    // them.
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

namespace {

constexpr int kWorkersPerBatch = 3;
constexpr qsizetype kLinesPerWorker = 8;

// The drawing workers of every log pane, on the main thread's side: made when a pane first needs
// them and ended as the application begins to close (its post routines run first, while the fonts
// the threads hold are still there). Each pane had threads of its own before, which loaded the
// fonts anew while the pane's first paint waited on the font database for them, and unloaded them
// when it closed. None after the end: a pane left then draws its rows itself.
struct DrawingWorkers {
    TaskOwner owner{QStringLiteral("log rows drawn ahead"), TaskOwner::Kind::Concurrent};
    std::optional<QFont> readiedFor; // the font the threads were last readied for
};
DrawingWorkers* g_drawingWorkers = nullptr;
bool g_drawingEnded = false;

DrawingWorkers* drawingWorkers() {
    if (!g_drawingWorkers && !g_drawingEnded && QCoreApplication::instance()) {
        g_drawingWorkers = new DrawingWorkers;
        qAddPostRoutine([] {
            g_drawingEnded = true;
            delete std::exchange(g_drawingWorkers, nullptr); // waits for the lines being drawn
        });
    }
    return g_drawingWorkers;
}

} // namespace

LogRowDelegate::LogRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_font(rowFont())
    , m_painter(m_font) {}

LogRowDelegate::~LogRowDelegate() {
    m_gone->store(true);
}

QFont LogRowDelegate::rowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    return font;
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {m_painter.timeWidth() + processWidth + 2 * spacing + 400, m_painter.lineHeight() + 2};
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    m_rowSize = option.rect.size();
    // Rows drawn ahead are drawn into images of the screen's own format, so copying them is plain.
    if (const QPaintDevice* device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
        device && device->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        m_rowFormat = format == QImage::Format_RGB32 ? format : QImage::Format_ARGB32_Premultiplied;
    }
    if (copyDrawnAhead(painter, option, index))
        return;
    const LogRowContent row{index.data(LogListModel::TimeTextRole).toString(),
                            index.data(LogListModel::ProcessTextRole).toString(),
                            index.data(LogListModel::ProcessColorRole).value<QColor>(),
                            index.data(LogListModel::MessageLeadRole).toString(),
                            index.data(LogListModel::MessageColorRole).value<QColor>()};
    m_painter.paint(painter, option.rect, row, option.state & QStyle::State_Selected);
}

bool LogRowDelegate::copyDrawnAhead(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (m_ahead.isEmpty() || (option.state & QStyle::State_Selected))
        return false;
    const auto it = m_ahead.constFind(index.data(LogListModel::EntryIdRole).toUuid());
    if (it == m_ahead.constEnd())
        return false;
    Ahead& ahead = **it;
    // Not started yet: it is drawn here and now, and no worker takes it any more.
    int state = Ahead::Waiting;
    if (ahead.state.compare_exchange_strong(state, Ahead::Taken, std::memory_order_acquire) ||
        state != Ahead::Drawn || ahead.size != option.rect.size())
        return false;
    // The copy matches drawing in place only pixel for pixel on the pane itself.
    const QTransform transform = painter->deviceTransform();
    const bool whole = transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
                       transform.dy() == std::floor(transform.dy());
    if (!whole || painter->device()->devicePixelRatio() != 1 || painter->opacity() != 1 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    painter->drawImage(option.rect.topLeft(), ahead.image);
    return true;
}

void LogRowDelegate::drawAhead(const QList<LogEntry>& entries) {
    drawAhead(entries, nullptr, {});
}

bool LogRowDelegate::drawAhead(const QList<LogEntry>& entries, QObject* receiver, std::function<void()> drawn) {
    DrawingWorkers* shared = drawingWorkers();
    if (!canDrawAhead() || !shared)
        return false;
    TaskOwner* workers = &shared->owner;
    auto batch = std::make_shared<AheadBatch>();
    batch->font = m_font;
    batch->cancelled = m_gone;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        std::shared_ptr<Ahead>& ahead = m_ahead[entry->id];
        if (ahead && ahead->size == m_rowSize)
            continue;
        if (!ahead)
            m_aheadOrder.push_back(entry->id);
        ahead = std::make_shared<Ahead>();
        ahead->entry = *entry;
        ahead->size = m_rowSize;
        ahead->format = m_rowFormat;
        batch->lines.append(ahead);
    }
    // Kept: the lines of about two screens, a screen being the most lines handed over at once (a
    // small batch does not drop lines still on screen); older ones have scrolled away.
    m_mostHandedOver = std::max(m_mostHandedOver, entries.size());
    const qsizetype kept = 2 * m_mostHandedOver + 16;
    std::vector<std::shared_ptr<Ahead>> gone;
    while (qsizetype(m_aheadOrder.size()) > kept) {
        if (auto line = m_ahead.take(m_aheadOrder.front())) {
            // A line no worker has started is not drawn any more: while the workers are held up,
            // lines that have scrolled away must not cost them time.
            int state = Ahead::Waiting;
            line->state.compare_exchange_strong(state, Ahead::Taken, std::memory_order_acquire);
            gone.push_back(std::move(line));
        }
        m_aheadOrder.pop_front();
    }
    // Their images go back on a worker: freeing that much memory costs the main thread a frame.
    if (!gone.empty())
        workers->async([gone = std::move(gone)]() mutable { gone.clear(); });
    if (batch->lines.isEmpty())
        return false;
    const qsizetype drawing =
        std::min<qsizetype>(kWorkersPerBatch, (batch->lines.size() + kLinesPerWorker - 1) / kLinesPerWorker);
    if (drawn) {
        batch->drawing = int(drawing);
        batch->receiver = receiver;
        batch->drawn = std::move(drawn);
    }
    // The first worker calls in the others, so the main thread hands over once and goes on. The
    // workers outlive their running blocks.
    workers->async([workers, batch, drawing] {
        for (qsizetype i = 1; i < drawing; ++i)
            workers->async([batch] { drawLines(*batch); });
        drawLines(*batch);
    });
    return true;
}

const LogRowPainter& LogRowDelegate::threadPainter(const QFont& font) {
    thread_local std::unique_ptr<LogRowPainter> painter;
    thread_local QFont painterFont;
    if (!painter || painterFont != font) {
        painter = std::make_unique<LogRowPainter>(font);
        painterFont = font;
    }
    return *painter;
}

void LogRowDelegate::prepareWorkers() {
    // Once readied, the shared threads keep their painters from one pane to the next.
    DrawingWorkers* shared = drawingWorkers();
    if (!shared || shared->readiedFor == m_font)
        return;
    shared->readiedFor = m_font;
    QString ascii;
    for (char c = ' '; c <= '~'; ++c)
        ascii.append(QLatin1Char(c));
    const LogRowContent sample{QStringLiteral("00:00:00.000"), QStringLiteral("[web]"), Qt::white, ascii, Qt::white};
    const QSize size(m_painter.timeWidth() + processWidth + 2 * spacing + m_painter.metrics().horizontalAdvance(ascii),
                     sizeHint({}, {}).height());
    for (int i = 0; i < kWorkersPerBatch; ++i)
        shared->owner.async([font = m_font, sample, size] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(paneColor());
            QPainter painter(&image);
            threadPainter(font).paint(&painter, image.rect(), sample, false);
        });
}

void LogRowDelegate::drawLines(AheadBatch& batch) {
    const LogRowPainter& painter = threadPainter(batch.font);
    for (qsizetype at = batch.next++; at < batch.lines.size() && !batch.cancelled->load(); at = batch.next++) {
        Ahead& ahead = *batch.lines.at(at);
        int state = Ahead::Waiting;
        if (ahead.state.compare_exchange_strong(state, Ahead::Taken, std::memory_order_acquire)) {
            QImage image(ahead.size, ahead.format);
            image.fill(paneColor());
            {
                QPainter imagePainter(&image);
                painter.paint(&imagePainter, image.rect(), LogListModel::rowContent(ahead.entry), false);
            }
            ahead.image = std::move(image);
            // The line's text goes here, off the main thread, as the list's lines go on its
            // disposal thread.
            ahead.entry = {};
            ahead.state.store(Ahead::Drawn, std::memory_order_release);
        }
    }
    if (batch.drawn && batch.drawing.fetch_sub(1, std::memory_order_acq_rel) == 1)
        postToMain(batch.receiver, batch.drawn);
}

bool LogRowDelegate::waitForDrawnAhead(std::chrono::milliseconds timeout) {
    DrawingWorkers* shared = drawingWorkers();
    return !shared || shared->owner.waitIdle(timeout);
}

} // namespace velmora::sites::views
