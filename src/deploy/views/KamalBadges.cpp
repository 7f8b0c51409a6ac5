/*
 * Turns Kamal states into small coloured widgets and shows Kamal logs in a sheet.
 * serviceStatusLook() picks the symbol, colour and word for a service status, and
 * ServiceStatusBadge draws from its result; KamalStatusIndicator makes its own choice from a
 * single bool. Both are fixed once built, so a new status needs a new widget, whereas the sheet
 * can take new lines through setLogs() while it is open.
 */
#include "deploy/views/KamalBadges.h"

#include "deploy/views/LogLinesView.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

ServiceStatusLook serviceStatusLook(KamalService::ServiceStatus status) {
    switch (status) {
    case KamalService::ServiceStatus::Running:
        return {QStringLiteral("checkmark.circle.fill"), ui::NamedColor::Green, QStringLiteral("Running")};
    case KamalService::ServiceStatus::Stopped:
        return {QStringLiteral("stop.circle.fill"), ui::NamedColor::Orange, QStringLiteral("Stopped")};
    case KamalService::ServiceStatus::Error:
        return {QStringLiteral("xmark.circle.fill"), ui::NamedColor::Red, QStringLiteral("Error")};
    }
    // Reached only by a value outside the three named ones, which then shows as an error. With no
    // default case in the switch, a compiler can warn when an enumerator is added and not handled.
    return {QStringLiteral("xmark.circle.fill"), ui::NamedColor::Red, QStringLiteral("Error")};
}

ServiceStatusBadge::ServiceStatusBadge(KamalService::ServiceStatus status, QWidget* parent)
    : QWidget(parent) {
    const ServiceStatusLook look = serviceStatusLook(status);
    const QColor color = ui::namedColor(look.color);
    m_word = look.word;
    setObjectName(QStringLiteral("ServiceStatusBadge"));
    setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha of the tint in the colour text; name() without it would write
    // #RRGGBB and give a solid background.
    setStyleSheet(QStringLiteral("#ServiceStatusBadge { background: %1; border-radius: 10px; }")
                      .arg(ui::withOpacity(color, 0.2).name(QColor::HexArgb)));
    setAccessibleName(look.word);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(makeSymbol(look.symbol, color, 11, this));
    auto* word = ui::makeLabel(look.word, ui::TextStyle::Caption, this);
    setColor(word, color, true);
    row->addWidget(word);
    // Keeps the capsule at its size hint; a wider row could otherwise stretch the tinted
    // background.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KamalStatusIndicator::KamalStatusIndicator(bool isHealthy, QWidget* parent)
    : QWidget(parent)
    , m_word(isHealthy ? QStringLiteral("Healthy") : QStringLiteral("Issues")) {
    const QColor color = ui::namedColor(isHealthy ? ui::NamedColor::Green : ui::NamedColor::Red);
    setAccessibleName(m_word);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new ui::StatusDot(color, 8, this));
    auto* word = ui::makeLabel(m_word, ui::TextStyle::Caption, this);
    setColor(word, color, true);
    row->addWidget(word);
}

KamalLogsSheet::KamalLogsSheet(const QStringList& logs, const QString& environment, QWidget* parent)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const QString title = tr("Kamal Logs - ") + capitalizedWords(environment);
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(600, 400);
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* close = ui::makeButton(tr("Close"), ui::ButtonKind::Bordered, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch(1);
    bar->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, this));
    bar->addStretch(1);
    column->addLayout(bar);
    m_lines = new LogLinesView(this);
    m_lines->setAccessibleName(tr("Kamal Logs"));
    // Wrapped lines differ in height, so uniform item sizes must be off, or the list would lay out
    // its rows with one shared size. With wrapping on, sideways scrolling isn't needed.
    m_lines->setWordWrap(true);
    m_lines->setUniformItemSizes(false);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_lines, 1);
    setLogs(logs);
}

void KamalLogsSheet::setLogs(const QStringList& logs) {
    m_lines->setLines(logs);
}

QStringList KamalLogsSheet::logs() const {
    return m_lines->lines();
}

} // namespace velmora::deploy::views
