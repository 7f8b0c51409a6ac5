/*
 * Supplies the building blocks the package tabs share: fonts and painting for rows, a link check,
 * ready-made layouts, and the stack of pages that fills a tab. The make functions return the frame
 * together with the layouts that callers fill in, and Qt's parent ownership deletes the widgets
 * with their parent. TabContent keeps its loading page and the caller's pages for its whole life,
 * but builds an error page only when a message needs one. Callers keep the indexes from addPage()
 * and pass them to show().
 */
#include "packages/views/TabKit.h"

#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>
#include <QUrl>

namespace velmora::packages::views {

// The size comes from the application font even for the monospaced one, so both kinds match at the
// same factor. From a 12 point application font, a factor of 0.75 gives 9 points.
QFont scaledFont(double factor, QFont::Weight weight, bool monospaced) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSizeF(QApplication::font().pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

int paintCapsule(QPainter& painter, int left, int centerY, const QString& text, const QColor& background,
                 const QFont& font) {
    // The padding is 5 pixels at each side and 1 above and below. With a text 40 wide, a font
    // height of 14 and centerY 20, the capsule is 50 wide and covers 12 to 28; the caller gets 50
    // to place whatever follows.
    const QFontMetrics metrics(font);
    const QRect rect(left, centerY - metrics.height() / 2 - 1, metrics.horizontalAdvance(text) + 10,
                     metrics.height() + 2);
    // Pen, brush, font and render hint are all changed below, so the caller's painter state is
    // saved here and restored at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, 3, 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
    return rect.width();
}

// Strict parsing rejects malformed input instead of repairing it. QUrl turns the scheme into lower
// case, so capitals in it make no difference. The host test turns down text that has a web scheme
// but names no server.
bool isWebLink(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

QVBoxLayout* makeTabColumn(QWidget* tab, const QString& title) {
    tab->setWindowTitle(title);
    tab->setAccessibleName(title);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// With an empty title the first row starts out empty. No stretch is added, so the caller decides
// where the free space goes.
HeaderBar makeHeaderBar(QWidget* parent, const QString& title) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("HeaderBar"));
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    if (!title.isEmpty())
        top->addWidget(ui::makeLabel(title, ui::TextStyle::Title2, frame));
    column->addLayout(top);
    return {frame, column, top};
}

QLabel* makeSelectableCaption(const QString& text, QWidget* parent) {
    QLabel* label = ui::makeLabel(text, ui::TextStyle::Caption, parent, true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

WarningBanner makeWarningBanner(QWidget* parent, bool bottomLine) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("WarningBanner"));
    const QColor orange = ui::namedColor(ui::NamedColor::Orange);
    // The object name in the selector limits the style to the frame; without it the labels inside
    // would take on the background and border too. HexArgb keeps the alpha value, which the
    // default colour name would drop.
    frame->setStyleSheet(QStringLiteral("#WarningBanner { background: %1; %2 }")
                             .arg(ui::withOpacity(orange, 0.1).name(QColor::HexArgb),
                                  bottomLine ? QStringLiteral("border-bottom: 1px solid %1;")
                                                   .arg(ui::withOpacity(orange, 0.3).name(QColor::HexArgb))
                                             : QString()));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(frame);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), orange).pixmap(18, 18));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    row->addLayout(texts);
    // The stretch is already in the row, so a button the caller adds afterwards lands at the right
    // edge.
    row->addStretch();
    return {frame, texts, row};
}

ListPage makeListPage(QWidget* parent, QAbstractItemModel* model, const QString& accessibleName) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListView(page);
    list->setAccessibleName(accessibleName);
    list->setModel(model);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(list, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    // Comes before the callers' buttons and so holds them to the right.
    actions->addStretch();
    layout->addLayout(actions);
    return {page, list, actions};
}

QPushButton* makeSmallButton(const QString& text, ui::ButtonKind kind, QWidget* parent) {
    QPushButton* button = ui::makeButton(text, kind, parent);
    ui::setSmallControl(button);
    return button;
}

// The loading page is added first and therefore has index 0, which also makes it the page shown at
// the start.
TabContent::TabContent(const QString& loadingText, const QString& errorTitle, std::function<void()> retry,
                       QWidget* parent)
    : QStackedWidget(parent)
    , m_errorTitle(errorTitle)
    , m_retryAction(std::move(retry))
    , m_loading(ui::makeLoadingPage(loadingText, this)) {
    addWidget(m_loading);
}

// The error page reads these actions when it is built. One added while an error page exists
// appears only once a different message causes a new page.
void TabContent::addErrorAction(const QString& title, std::function<void()> action) {
    m_errorActions.append({title, std::move(action)});
}

void TabContent::showLoading() {
    setCurrentWidget(m_loading);
}

void TabContent::showError(const QString& message) {
    // Repeating the same message keeps the page and its buttons, including any keyboard focus. The
    // null test is needed for the first error, since an empty message would equal the initial
    // m_errorText.
    if (!m_errorPage || message != m_errorText) {
        auto* state = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), m_errorTitle, message, this);
        // Points to the newest page's button, so a pointer taken from retryButton() earlier
        // doesn't outlast a change of message.
        m_retry = state->addAction(QStringLiteral("Retry"));
        connect(m_retry, &QPushButton::clicked, this, [this] { m_retryAction(); });
        for (const auto& [title, action] : m_errorActions)
            connect(state->addAction(title), &QPushButton::clicked, this, action);
        if (m_errorPage) {
            removeWidget(m_errorPage);
            // Deletion waits for the event loop, because a retry that fails at once with another
            // message would get here while the old page's button is still handling its click.
            m_errorPage->deleteLater();
        }
        m_errorPage = state;
        m_errorText = message;
        addWidget(state);
    }
    setCurrentWidget(m_errorPage);
}

// Pages should be added before the first error. An error page that sits in front of them would
// shift their indexes when it is removed.
int TabContent::addPage(QWidget* page) {
    return addWidget(page);
}

void TabContent::show(int page) {
    setCurrentIndex(page);
}

} // namespace velmora::packages::views
