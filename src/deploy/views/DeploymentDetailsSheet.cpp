/*
 * Shows one deployment record in a scrolling dialog: a status header, cards of labelled values
 * and, when the record has a result, its link, error and logs. The constructor builds everything
 * once, so later changes to the deployment do not appear in an open sheet. While building, the
 * helpers gather the value labels in m_selectable, and showEvent makes them selectable after the
 * sheet has opened. They also note card titles in m_cards and row texts in m_rows, in display
 * order.
 */
#include "deploy/views/DeploymentDetailsSheet.h"

#include "deploy/views/DeployPresentation.h"
#include "deploy/views/LogLinesView.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace velmora::deploy::views {

namespace {

// Dates are turned into local time first, then written in the short form of the default locale, so
// the same record reads differently on machines with other settings.
QString dateText(const QDateTime& date) {
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

// Builds one row with an 80 pixel name column, so values line up across the cards. The value label
// is also appended to the caller's list, which must not outlive the labels it points to.
QLayout* makeDeploymentInfoRow(const QString& label, const QString& value, bool isMonospaced, QWidget* parent,
                               QList<QLabel*>& selectable) {
    QLabel* shown = isMonospaced ? makeMonospaced(value, 13, parent) : makeValue(value, parent);
    shown->setWordWrap(true);
    selectable.append(shown); // made selectable once the sheet is on screen
    return makeValueRow(QObject::tr("%1:").arg(label), shown, 80);
}

DeploymentDetailsSheet::DeploymentDetailsSheet(const DeploymentRecord& deployment,
                                               const DeployScreenServices& services, QWidget* parent)
    : QDialog(parent)
    , m_deployment(deployment)
    , m_services(services) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Deployment Details"));
    setAccessibleName(tr("Deployment Details"));
    setMinimumSize(600, 500);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* close = ui::makeButton(tr("Close"), ui::ButtonKind::Bordered, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch(1);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the scroll area, which the wrapping values need;
    // otherwise the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addWidget(makeHeader());

    const DeploymentRecord& d = m_deployment;
    QList<std::pair<QString, QString>> info{{tr("Target"), d.target.name},
                                            {tr("Type"), displayName(d.target.type)}};
    if (const auto environment = configText(d.target.configuration, QStringLiteral("environment")))
        info.append({tr("Environment"), capitalizedWords(*environment)});
    info.append({tr("Started"), dateText(d.startedAt)});
    // A deployment without an end time gets neither the Completed nor the Duration row.
    if (d.completedAt) {
        info.append({tr("Completed"), dateText(*d.completedAt)});
        // The milliseconds are divided as a double: 125900 becomes 125.9 and reads "2m 5s". An end
        // before the start gives a negative number, which reads "0s".
        info.append({tr("Duration"), formatDuration(double(d.startedAt.msecsTo(*d.completedAt)) / 1000.0)});
    }
    column->addWidget(makeCard(tr("Deployment Information"), info));
    // The 0 at the end picks the first row, the hash, for the monospaced font. The hash is given
    // in full here.
    column->addWidget(makeCard(tr("Commit Information"),
                               {{tr("Hash"), d.commit.hash()},
                                {tr("Message"), d.commit.message()},
                                {tr("Author"), d.commit.author()},
                                {tr("Date"), dateText(d.commit.date())}},
                               0));
    // Without a result, the sheet ends after the commit card. The log card needs a result with at
    // least one line.
    if (d.result) {
        column->addWidget(makeResultCard(*d.result));
        if (!d.result->logs.isEmpty())
            column->addWidget(makeLogsCard(d.result->logs));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

void DeploymentDetailsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_selectable.isEmpty())
        return;
    // A selectable label lays its text out as a document, several times as the sheet finds its
    // size: on a sheet of a dozen values that is most of the time it takes to open. The values
    // become selectable on the first turn of the event loop after the sheet is on screen.
    QTimer::singleShot(0, this, [this] {
        // The exchange empties the list as it is read, so each label is handled once. If the sheet
        // is shown twice before the timer fires, the second call finds nothing to do.
        for (QLabel* label : std::exchange(m_selectable, {}))
            makeSelectable(label);
    });
}

QWidget* DeploymentDetailsSheet::makeHeader() {
    const StatusLook look = statusLook(m_deployment.status);
    const QColor color = ui::namedColor(look.color);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeSymbol(look.symbol, color, 28, header));
    auto* titles = new QVBoxLayout;
    auto* word = ui::makeLabel(look.word, ui::TextStyle::Title2, header);
    setColor(word, color);
    // The name a screen reader gives is the status word, so the state does not depend on the
    // colour or symbol alone.
    word->setAccessibleName(look.word);
    titles->addWidget(word);
    titles->addWidget(ui::makeLabel(tr("Deployment Details"), ui::TextStyle::Subheadline, header, true));
    row->addLayout(titles);
    row->addStretch(1);
    return header;
}

// Adds the title to m_cards and each row to m_rows as plain text, such as "Target: web". A
// monospacedRow that matches no index leaves every row in the normal font.
QWidget* DeploymentDetailsSheet::makeCard(const QString& title,
                                          const QList<std::pair<QString, QString>>& rows, int monospacedRow) {
    m_cards.append(title);
    ui::Card* card = makeTitledCard(title, 8, this);
    for (int i = 0; i < rows.size(); ++i) {
        card->contentLayout()->addLayout(
            makeDeploymentInfoRow(rows[i].first, rows[i].second, i == monospacedRow, card, m_selectable));
        m_rows.append(rows[i].first + QStringLiteral(": ") + rows[i].second);
    }
    return card;
}

// The link and the error are independent: a result may show both, one or neither, and with neither
// the card holds only its title.
QWidget* DeploymentDetailsSheet::makeResultCard(const DeploymentResult& result) {
    m_cards.append(tr("Deployment Result"));
    ui::Card* card = makeTitledCard(tr("Deployment Result"), 8, this);
    if (result.deploymentURL) {
        const QString text = *result.deploymentURL;
        auto* row = new QHBoxLayout;
        row->addWidget(ui::makeLabel(tr("URL:"), ui::TextStyle::Subheadline, card, true));
        if (browsableUrl(text)) {
            auto* link = ui::makeButton(text, ui::ButtonKind::Plain, card);
            link->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;")
                                    .arg(ui::namedColor(ui::NamedColor::Blue).name()));
            // The text is captured by copy because the click comes long after this function has
            // returned. openInBrowser tests the address again before opening it.
            connect(link, &QPushButton::clicked, this, [this, text] { openInBrowser(m_services, text); });
            row->addWidget(link);
        } else {
            // Not an address the browser may open: shown as text only.
            auto* plain = makeValue(text, card);
            m_selectable.append(plain);
            row->addWidget(plain);
        }
        row->addStretch(1);
        card->contentLayout()->addLayout(row);
        m_rows.append(QStringLiteral("URL: ") + text);
    }
    if (result.error) {
        card->contentLayout()->addWidget(ui::makeLabel(tr("Error:"), ui::TextStyle::Subheadline, card, true));
        auto* error = makeValue(*result.error, card);
        // Colour and weight are set through the style sheet, which leaves the text itself
        // untouched for the row entry below.
        setColor(error, ui::namedColor(ui::NamedColor::Red), true);
        error->setWordWrap(true);
        m_selectable.append(error);
        error->setAccessibleName(*result.error);
        card->contentLayout()->addWidget(error);
        m_rows.append(QStringLiteral("Error: ") + *result.error);
    }
    return card;
}

// Called only for a list that is not empty, and the only place here that sets m_logs.
QWidget* DeploymentDetailsSheet::makeLogsCard(const QStringList& logs) {
    m_cards.append(tr("Deployment Logs"));
    ui::Card* card = makeTitledCard(tr("Deployment Logs"), 8, this);
    m_logs = new LogLinesView(card);
    m_logs->setAccessibleName(tr("Deployment Logs"));
    // Caps the height so that a long log scrolls inside its own view and does not stretch the
    // whole sheet.
    m_logs->setMaximumHeight(200);
    // The alpha runs to 255, so 13 is a black tint of about 5 %. The QListView selector keeps the
    // border and background rules off the view's child widgets of other kinds, such as scroll
    // bars.
    m_logs->setStyleSheet(QStringLiteral("QListView { background: rgba(0, 0, 0, 13); border: none; border-radius: 6px; }"));
    m_logs->setLines(logs);
    card->contentLayout()->addWidget(m_logs);
    return card;
}

} // namespace velmora::deploy::views
