#include "packages/views/TabKit.h"

#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QUrl>

namespace velmora::packages::views {

QFont scaledFont(double factor, QFont::Weight weight, bool monospaced) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSizeF(QApplication::font().pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

int paintCapsule(QPainter& painter, int left, int centerY, const QString& text, const QColor& background,
                 const QFont& font) {
    const QFontMetrics metrics(font);
    const QRect rect(left, centerY - metrics.height() / 2 - 1, metrics.horizontalAdvance(text) + 10,
                     metrics.height() + 2);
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

bool isWebLink(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

TabContent::TabContent(const QString& loadingText, const QString& errorTitle, std::function<void()> retry,
                       QWidget* parent)
    : QStackedWidget(parent)
    , m_errorTitle(errorTitle)
    , m_retryAction(std::move(retry))
    , m_loading(ui::makeLoadingPage(loadingText, this)) {
    addWidget(m_loading);
}

void TabContent::showLoading() {
    setCurrentWidget(m_loading);
}

void TabContent::showError(const QString& message) {
    if (!m_errorPage || message != m_errorText) {
        auto* state = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), m_errorTitle, message, this);
        m_retry = state->addAction(QStringLiteral("Retry"));
        connect(m_retry, &QPushButton::clicked, this, [this] { m_retryAction(); });
        if (m_errorPage) {
            removeWidget(m_errorPage);
            m_errorPage->deleteLater();
        }
        m_errorPage = state;
        m_errorText = message;
        addWidget(state);
    }
    setCurrentWidget(m_errorPage);
}

int TabContent::addPage(QWidget* page) {
    return addWidget(page);
}

void TabContent::show(int page) {
    setCurrentIndex(page);
}

} // namespace velmora::packages::views
