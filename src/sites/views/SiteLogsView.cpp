#include "sites/views/SiteLogsView.h"
#include "ui/AccessibleRole.h"

#include "ui/Dialogs.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"
#include "models/ProjectSite.h"
#include "platform/AtomicFile.h"
#include "sites/views/LogListModel.h"
#include "sites/views/LogRowDelegate.h"

#include <QAction>
#include <algorithm>
#include <utility>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

// How long taken lines wait at most for their drawing ahead before they join the list.
constexpr std::chrono::milliseconds kHeldAtMost{12};
// Lines of a chatty process are handed over in one batch per frame, not one step per read.
constexpr std::chrono::milliseconds kHandOverInterval{16};

QColor levelColor(LogLevel level, bool selected) {
    if (!selected)
        return ui::currentColors().secondaryText;
    switch (level) {
    case LogLevel::Warning:
        return ui::namedColor(ui::NamedColor::Orange);
    case LogLevel::Error:
        return ui::namedColor(ui::NamedColor::Red);
    case LogLevel::Info:
        break;
    }
    return ui::currentColors().text;
}

// A filled circle with a check mark when selected, a ring when not.
QIcon drawLevelIcon(const QColor& color, bool selected) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    } else {
        painter.setPen(QPen(color, 2.5));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
    }
    return QIcon(pixmap);
}

// The same icon, drawn once for each colour and state and shared by every Logs tab.
QIcon levelIcon(const QColor& color, bool selected) {
    static QHash<std::pair<QRgb, bool>, QIcon> drawn;
    const std::pair key{color.rgba(), selected};
    auto it = drawn.constFind(key);
    if (it == drawn.constEnd())
        it = drawn.insert(key, drawLevelIcon(color, selected));
    return *it;
}

// Qt fills an area of many pixel lines on its thread pool and waits for the pool. The log pane's
// scroll bar changes with nearly every batch of a flooding process; drawn in bands of fewer lines
// (each into an image, which the style draws the same as on screen), its fills stay on the main
// thread, which then never waits for busy cores. While the pointer is on the bar or a button is
// down, the bar draws itself: only it knows which part is hovered or pressed.
class BandedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton ||
            devicePixelRatio() != 1) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        QPainter painter(this);
        const QRect area = event->rect();
        for (int top = area.top(); top <= area.bottom(); top += bandHeight) {
            const QRect band(area.left(), top, area.width(), std::min(bandHeight, area.bottom() + 1 - top));
            if (m_band.size() != band.size())
                m_band = QImage(band.size(), QImage::Format_ARGB32_Premultiplied);
            m_band.fill(Qt::transparent);
            QPainter bandPainter(&m_band);
            bandPainter.translate(-band.topLeft());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &bandPainter, this);
            bandPainter.end();
            painter.drawImage(band.topLeft(), m_band);
        }
    }

private:
    static constexpr int bandHeight = 64; // Qt shares out fills of 96 lines and more
    QImage m_band;
};

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

SiteLogsView::SiteLogsView(const ProjectSite& site, LogStreamTable& streams, QWidget* parent)
    : QWidget(parent)
    , m_siteId(site.id())
    , m_siteName(site.name())
    , m_streams(streams)
    , m_model(new LogListModel(this, LogListModel::defaultCapacity, streams.textBuffers()))
    , m_proxy(new LogFilterProxy(this)) {
    setAccessibleName(QStringLiteral("Logs"));
    m_proxy->setSourceModel(m_model);

    auto* panel = new QWidget(this);
    m_panel = panel;
    panel->setObjectName(QStringLiteral("logControls"));
    // Its background is painted in the look in force (a palette set here would be put back by
    // the style sheet when the look changes).
    panel->installEventFilter(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setSpacing(8);
    panelLayout->addWidget(buildSearchRow());
    panelLayout->addWidget(buildLevelRow());
    panelLayout->addWidget(buildActionRow());

    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Log lines"));
    m_list->setModel(m_proxy);
    m_delegate = new LogRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* scrollBar = new BandedScrollBar(Qt::Vertical, m_list);
    scrollBar->setAccessibleName(QStringLiteral("Log lines scroll bar"));
    m_list->setVerticalScrollBar(scrollBar);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border: none; padding: 4px 8px; }")
                              .arg(LogRowDelegate::paneColor().name()));

    buildCopying();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(m_list, 1);

    connect(m_model, &LogListModel::processesChanged, this, &SiteLogsView::refreshProcesses);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_proxy, signal, this, [this] { refreshCounts(), followNewest(); });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] { refreshCounts(), followNewest(); });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &SiteLogsView::drawNewestAhead);
    m_heldTimeout = new QTimer(this);
    m_heldTimeout->setSingleShot(true);
    m_heldTimeout->setInterval(kHeldAtMost);
    connect(m_heldTimeout, &QTimer::timeout, this, &SiteLogsView::appendHeld);
    m_nextBatch = new QTimer(this);
    m_nextBatch->setSingleShot(true);
    connect(m_nextBatch, &QTimer::timeout, this, &SiteLogsView::takeEntries);
    refreshProcesses();
    refreshLevelButtons();
    refreshCounts();
}

SiteLogsView::~SiteLogsView() {
    stopStreaming();
}

// Rows are selected with the mouse or Shift and the arrows; Ctrl+C and the context menu copy them,
// and the current row is shown whole below the list.
void SiteLogsView::buildCopying() {
    auto* copy = new QAction(QStringLiteral("Copy"), m_list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &SiteLogsView::copySelection);
    auto* selectAll = new QAction(QStringLiteral("Select All"), m_list);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, m_list, &QListView::selectAll);
    m_list->addActions({copy, selectAll});
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &SiteLogsView::showChosenLine);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SiteLogsView::showChosenLine);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &SiteLogsView::showChosenLine);
}

// Below the list: the chosen line whole, and Copy for the selected lines as a button, so a person
// who cannot reach the context menu copies them too. Hidden until a line is chosen, so it is built
// then, in its place in the layout and in the order of the keyboard focus (after the list).
QPlainTextEdit* SiteLogsView::lineDetail() {
    if (m_detailRow)
        return m_detail;
    m_detailRow = new QWidget(this);
    m_detailRow->hide();
    auto* detailLayout = new QHBoxLayout(m_detailRow);
    detailLayout->setContentsMargins(0, 0, 8, 0);
    m_detail = new QPlainTextEdit(m_detailRow);
    m_detail->setReadOnly(true);
    m_detail->setAccessibleName(QStringLiteral("Selected log line"));
    m_detail->setFont(LogRowDelegate::rowFont());
    m_detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_detail->setMaximumHeight(QFontMetrics(LogRowDelegate::rowFont()).lineSpacing() * 6 + 12);
    m_copy = ui::makeButton(QStringLiteral("Copy"), ui::ButtonKind::Bordered, m_detailRow);
    m_copy->setToolTip(QStringLiteral("Copy the selected lines"));
    connect(m_copy, &QPushButton::clicked, this, &SiteLogsView::copySelection);
    detailLayout->addWidget(m_detail, 1);
    detailLayout->addWidget(m_copy, 0, Qt::AlignTop);
    layout()->addWidget(m_detailRow);
    QWidget::setTabOrder(m_list, m_detail);
    QWidget::setTabOrder(m_detail, m_copy);
    return m_detail;
}

bool SiteLogsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel && event->type() == QEvent::Paint) {
        QPainter(m_panel).fillRect(m_panel->rect(), ui::currentColors().controlBackground);
        return false;
    }
    // The list's own Ctrl+C copies one cell's display text; here it copies the selected lines.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

const LogEntry* SiteLogsView::entryAt(const QModelIndex& proxyIndex) const {
    const int row = m_proxy->mapToSource(proxyIndex).row();
    return row >= 0 && row < m_model->entries().size() ? &m_model->entries().at(row) : nullptr;
}

QString SiteLogsView::selectedText() const {
    QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        if (const LogEntry* entry = entryAt(index))
            lines.append(exportLine(*entry));
    return lines.join(QLatin1Char('\n'));
}

void SiteLogsView::copySelection() {
    if (const QString text = selectedText(); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// The current row when it is selected or nothing is; else the first selected row (rows chosen
// through assistive technology are selected without becoming current).
void SiteLogsView::showChosenLine() {
    const QItemSelectionModel* selection = m_list->selectionModel();
    QModelIndex chosen = selection->currentIndex();
    QModelIndexList selected = selection->selectedIndexes();
    if (!selected.isEmpty() && !(chosen.isValid() && selection->isSelected(chosen))) {
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        chosen = selected.first();
    }
    const LogEntry* entry = chosen.isValid() ? entryAt(chosen) : nullptr;
    if (!entry && !m_detailRow)
        return; // nothing to show, and nothing shown yet
    lineDetail();
    m_detailRow->setVisible(entry != nullptr);
    m_detail->setPlainText(entry ? exportLine(*entry) : QString());
    m_copy->setEnabled(!selected.isEmpty());
}

QWidget* SiteLogsView::buildSearchRow() {
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row);
    m_search = new ui::SearchBar(QStringLiteral("Search logs..."), row);
    m_search->field()->setAccessibleName(QStringLiteral("Search logs"));
    connect(m_search, &ui::SearchBar::textChanged, this, [this](const QString& text) {
        m_filter.searchText = text;
        applyFilter();
    });
    m_process = new ui::ComboBox(row);
    m_process->setAccessibleName(QStringLiteral("Process"));
    m_process->setFixedWidth(150);
    connect(m_process, &QComboBox::activated, this, [this](int index) {
        m_filter.process = m_process->itemText(index);
        applyFilter();
    });
    layout->addWidget(m_search, 1);
    layout->addWidget(ui::makeLabel(QStringLiteral("Process"), ui::TextStyle::Body, row));
    layout->addWidget(m_process);
    return row;
}

QWidget* SiteLogsView::buildLevelRow() {
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row);
    layout->addWidget(ui::makeLabel(QStringLiteral("Log Levels:"), ui::TextStyle::Caption, row, true));
    for (LogLevel level : allLogLevels()) {
        auto* button = new QToolButton(row);
        button->setText(rawValue(level));
        button->setAccessibleName(rawValue(level));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(button, &QToolButton::clicked, this, [this, level] { toggleLogLevel(level); });
        m_levelButtons.insert(level, button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    for (const bool all : {true, false}) {
        auto* button = ui::makeButton(all ? QStringLiteral("All") : QStringLiteral("None"),
                                      ui::ButtonKind::Bordered, row);
        ui::setSmallControl(button);
        connect(button, &QPushButton::clicked, this, [this, all] {
            m_filter.levels =
                all ? QSet<LogLevel>{LogLevel::Info, LogLevel::Warning, LogLevel::Error} : QSet<LogLevel>{};
            applyFilter();
        });
        layout->addWidget(button);
    }
    return row;
}

QWidget* SiteLogsView::buildActionRow() {
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row);
    m_clear = ui::makeButton(QStringLiteral("Clear Logs"), ui::ButtonKind::Bordered, row);
    connect(m_clear, &QPushButton::clicked, this, &SiteLogsView::clearLogs);
    m_count = ui::makeLabel(QString(), ui::TextStyle::Caption, row, true);
    m_autoScrollBox = new QCheckBox(QStringLiteral("Auto-scroll"), row);
    m_autoScrollBox->setAccessibleName(QStringLiteral("Auto-scroll"));
    m_autoScrollBox->setChecked(m_autoScroll);
    connect(m_autoScrollBox, &QCheckBox::toggled, this, [this](bool on) { m_autoScroll = on; });
    m_export = ui::makeButton(QStringLiteral("Export Logs"), ui::ButtonKind::Bordered, row);
    connect(m_export, &QPushButton::clicked, this, &SiteLogsView::exportLogs);
    layout->addWidget(m_clear);
    layout->addStretch(1);
    layout->addWidget(m_count);
    layout->addWidget(m_autoScrollBox);
    layout->addWidget(m_export);
    return row;
}

void SiteLogsView::addLog(const LogEntry& entry) {
    appendHeld();
    m_model->addLog(entry);
}

void SiteLogsView::clearLogs() {
    // Lines taken before the click go too; what arrived meanwhile is taken now.
    const bool wasHolding = std::exchange(m_holding, false);
    m_heldTimeout->stop();
    m_held.clear();
    m_model->clear();
    m_filter = LogFilter{};
    m_search->setText(QString());
    applyFilter();
    if (wasHolding && m_subscription && m_subscription->pending() > 0)
        takeEntries();
}

void SiteLogsView::toggleLogLevel(LogLevel level) {
    if (!m_filter.levels.remove(level))
        m_filter.levels.insert(level);
    applyFilter();
}

void SiteLogsView::applyFilter() {
    m_proxy->setFilter(m_filter);
    refreshProcesses();
    refreshLevelButtons();
    refreshCounts();
    followNewest();
}

void SiteLogsView::refreshProcesses() {
    const QStringList names = m_model->availableProcesses();
    if (names != [this] {
            QStringList items;
            for (int i = 0; i < m_process->count(); ++i)
                items.append(m_process->itemText(i));
            return items;
        }()) {
        const QSignalBlocker blocker(m_process);
        m_process->clear();
        m_process->addItems(names);
    }
    // A filter whose process has left the list stays in force and shows as no selection.
    m_process->setCurrentIndex(int(names.indexOf(m_filter.process)));
}

void SiteLogsView::refreshLevelButtons() {
    for (auto it = m_levelButtons.cbegin(); it != m_levelButtons.cend(); ++it) {
        const bool selected = m_filter.levels.contains(it.key());
        it.value()->setChecked(selected);
        it.value()->setIcon(levelIcon(levelColor(it.key(), selected), selected));
    }
}

void SiteLogsView::refreshCounts() {
    m_count->setText(tr("%1 of %2 logs").arg(m_proxy->rowCount()).arg(m_model->rowCount()));
    const bool any = m_model->rowCount() > 0;
    m_clear->setEnabled(any);
    m_export->setEnabled(any);
}

void SiteLogsView::followNewest() {
    if (!m_autoScroll || m_proxy->rowCount() == 0 || m_scrollQueued)
        return;
    // After the view has laid out the new rows, so the last row really sits at the bottom edge;
    // once for the rows removed and inserted by one batch.
    m_scrollQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollQueued = false;
            m_list->scrollToBottom();
        },
        Qt::QueuedConnection);
}

void SiteLogsView::drawNewestAhead() {
    if (!m_autoScroll)
        return;
    const int onScreen = linesOnScreen();
    const int rows = m_proxy->rowCount();
    QList<LogEntry> newest;
    newest.reserve(std::min(rows, onScreen));
    for (int row = std::max(0, rows - onScreen); row < rows; ++row)
        if (const LogEntry* entry = entryAt(m_proxy->index(row, 0)))
            newest.append(*entry);
    m_delegate->drawAhead(newest);
}

void SiteLogsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_panel)
        refreshLevelButtons(); // the light or dark look changed
}

void SiteLogsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startStreaming();
}

void SiteLogsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopStreaming();
}

void SiteLogsView::startStreaming() {
    if (m_subscription)
        return;
    m_subscription = m_streams.subscribe(m_siteId);
    m_subscription->setHandOverInterval(kHandOverInterval);
    // The list keeps only its newest lines, so older ones need not wait while the thread is busy.
    m_subscription->setKeepNewest(LogListModel::defaultCapacity);
    connect(m_subscription.get(), &LogSubscription::entriesAvailable, this, &SiteLogsView::takeEntries);
    connect(m_subscription.get(), &LogSubscription::outputEnded, this, &SiteLogsView::takeLastEntries);
    m_delegate->prepareWorkers();
    takeEntries();
}

void SiteLogsView::stopStreaming() {
    if (!m_subscription)
        return;
    appendHeld();
    m_subscription->cancel();
    m_subscription.reset();
    m_streams.remove(m_siteId);
}

void SiteLogsView::takeEntries() {
    if (!m_subscription || m_holding)
        return;
    m_nextBatch->stop();
    m_lastTaken.start();
    // Lines are drawn ahead at the size of a row, known from the list before any row has painted.
    if (!m_delegate->canDrawAhead() && m_proxy->rowCount() > 0)
        m_delegate->setRowSize(m_list->visualRect(m_proxy->index(0, 0)).size());
    // Only the newest lines can stay, so a large backlog is taken whole and trimmed in one step.
    QList<LogEntry> entries = m_subscription->takeEntries(m_subscription->pending());
    // While the pane follows the newest line, the taken lines that will be on screen are drawn on
    // the workers first, and the batch joins the list once they are: the frame that shows them
    // then only copies them.
    if (m_autoScroll && isVisible()) {
        // The filter runs again when the batch joins; a few screens of lines are looked at here.
        QList<LogEntry> showing;
        const int onScreen = linesOnScreen();
        const auto last = entries.crbegin() + std::min<qsizetype>(entries.size(), 4 * qsizetype(onScreen));
        for (auto entry = entries.crbegin(); entry != last && showing.size() < onScreen; ++entry)
            if (m_filter.accepts(*entry))
                showing.prepend(*entry);
        const int hold = ++m_holdNumber;
        if (m_delegate->drawAhead(showing, this, [this, hold] {
                if (hold == m_holdNumber)
                    appendHeld();
            })) {
            m_held = std::move(entries);
            m_holding = true;
            m_heldTimeout->start();
            return;
        }
    }
    m_model->append(std::move(entries));
}

void SiteLogsView::appendHeld() {
    if (!m_holding)
        return;
    m_holding = false;
    m_heldTimeout->stop();
    m_model->append(std::exchange(m_held, {}));
    // What arrived meanwhile was announced to a view that was holding.
    if (m_subscription && m_subscription->pending() > 0)
        takeNextBatch();
}

// A process has ended: no more lines come to batch with what waits, and the last ones are not
// held back for their drawing, which would only delay them.
void SiteLogsView::takeLastEntries() {
    if (!m_subscription)
        return;
    ++m_holdNumber; // a drawing still under way ends no hold
    m_nextBatch->stop();
    if (std::exchange(m_holding, false)) {
        m_heldTimeout->stop();
        m_model->append(std::exchange(m_held, {}));
    }
    m_lastTaken.start();
    if (m_subscription->pending() > 0)
        m_model->append(m_subscription->takeEntries(m_subscription->pending()));
}

// As the stream would hand it over. Taken at once after each hold, a flood joined the list as
// often as the row workers could draw a screen, several times a frame, and the main thread and the
// workers spent most of their time on frames that no screen shows.
void SiteLogsView::takeNextBatch() {
    const std::chrono::milliseconds since{m_lastTaken.elapsed()}; // started by the take that held
    if (since >= kHandOverInterval)
        takeEntries();
    else if (!m_nextBatch->isActive())
        m_nextBatch->start(kHandOverInterval - since);
}

int SiteLogsView::linesOnScreen() const {
    return m_list->viewport()->height() / std::max(1, m_delegate->sizeHint({}, {}).height()) + 2;
}

void SiteLogsView::exportLogs() {
    const bool filtered = m_filter.isFiltered();
    const QString proposed = QDir::home().filePath(exportFileName(m_siteName, filtered));
    QPointer<SiteLogsView> self(this);
    ui::FileDialog::saveFile(this, QStringLiteral("Export Logs"), proposed,
                             QStringLiteral("Text files (*.txt)"), [self, filtered](const QString& path) {
                                 if (!self || path.isEmpty())
                                     return;
                                 self->writeExport(path, exportText(self->m_siteName, self->m_filter,
                                                                    filtered, self->m_proxy->shownEntries(),
                                                                    self->m_model->rowCount()));
                             });
}

void SiteLogsView::writeExport(const QString& path, const QString& text) {
    const auto written = writeFileAtomically(path, text.toUtf8());
    if (!written)
        ui::MessageBox::warn(
            this, QStringLiteral("Export Failed"),
            QStringLiteral("The logs could not be saved to %1: %2").arg(path, written.error()));
}

} // namespace velmora::sites::views
