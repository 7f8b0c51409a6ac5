/*
 * Builds a dialog that sums up a planned deployment and asks for a yes or no. The constructor lays
 * out the header, the cards and the buttons from its own copies of the target, commit and
 * repository, so the caller's objects may go away while it is open. The caller sets the callback
 * with setOnDeploy before the user can press Deploy; confirm then makes the record, calls back and
 * closes the sheet. Cancel closes it without a record.
 */
#include "deploy/views/DeploymentConfirmationSheet.h"

#include "deploy/views/DeployPresentation.h"
#include "ui/DisplayText.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

DeploymentConfirmationSheet::DeploymentConfirmationSheet(const DeploymentTarget& target,
                                                         const GitCommit& commit,
                                                         const std::optional<GitRepository>& repository,
                                                         QWidget* parent)
    : QDialog(parent)
    , m_target(target)
    , m_commit(commit)
    , m_repository(repository) {
    // The sheet deletes itself when it closes, so it must be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Confirm Deployment"));
    setAccessibleName(tr("Confirm Deployment"));
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->addWidget(makeSymbol(iconName(target.type), ui::namedColor(typeColor(target.type)), 28, this));
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(tr("Confirm Deployment"), ui::TextStyle::Title2, this));
    titles->addWidget(ui::makeLabel(tr("Deploy to ") + target.name, ui::TextStyle::Subheadline, this, true));
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(ui::makeDivider(this));

    auto* cards = new QVBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(makeTargetCard());
    cards->addWidget(makeCommitCard());
    // The comparison is exact and in lower case; the other target types get two cards.
    if (target.type.rawValue == u"kamal")
        cards->addWidget(makeKamalCard());
    column->addLayout(cards);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, this);
    // In a dialog, a focused auto-default button takes over the Return key. Turning that off here
    // leaves Return with Deploy even while Cancel has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_deploy = ui::makeButton(tr("Deploy"), ui::ButtonKind::Prominent, this);
    m_deploy->setDefault(true);
    connect(m_deploy, &QPushButton::clicked, this, &DeploymentConfirmationSheet::confirm);
    buttons->addWidget(m_deploy);
    m_progress = new QProgressBar(this);
    // An equal minimum and maximum make the bar a busy indicator, since there is no progress to
    // measure. It stays hidden until confirm.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(48, 8);
    m_progress->setTextVisible(false);
    m_progress->hide();
    buttons->addWidget(m_progress);
    column->addLayout(buttons);
}

QWidget* DeploymentConfirmationSheet::makeTargetCard() {
    auto* card = makeTitledCard(tr("Deployment Target"), 8, this);
    card->contentLayout()->addLayout(makeValueRow(tr("Type:"), makeValue(displayName(m_target.type), card)));
    card->contentLayout()->addLayout(makeValueRow(tr("Name:"), makeValue(m_target.name, card)));
    // The row appears only when the target names an environment. "PROD" gives a red capsule
    // reading "Prod": the colour is chosen from the raw text in any letter case, and the word is
    // rewritten for display.
    if (const auto environment = configText(m_target.configuration, QStringLiteral("environment"))) {
        const QColor color = ui::namedColor(environmentColor(*environment));
        auto* badge = makeTintedCapsule(capitalizedWords(*environment), color, 4, card);
        badge->setAccessibleName(capitalizedWords(*environment));
        card->contentLayout()->addLayout(makeValueRow(tr("Environment:"), badge));
    }
    return card;
}

QWidget* DeploymentConfirmationSheet::makeCommitCard() {
    auto* card = makeTitledCard(tr("Commit to Deploy"), 8, this);
    card->contentLayout()->addLayout(
        makeValueRow(tr("Hash:"), makeMonospaced(m_commit.shortHash(), 13, card)));
    auto* message = makeValue(m_commit.message(), card);
    // The sheet's width is fixed, so a long commit message has to wrap and grow downwards.
    message->setWordWrap(true);
    card->contentLayout()->addLayout(makeValueRow(tr("Message:"), message));
    card->contentLayout()->addLayout(makeValueRow(tr("Author:"), makeValue(m_commit.author(), card)));
    // The age is worked out once, when the card is built, and does not advance while the sheet
    // stays open.
    const QString age = ui::relativeDate(m_commit.date(), QDateTime::currentDateTimeUtc());
    card->contentLayout()->addLayout(makeValueRow(tr("Date:"), makeValue(age, card)));
    return card;
}

// Each part is shown only when the configuration holds it, so with none of the three entries the
// card is just its title.
QWidget* DeploymentConfirmationSheet::makeKamalCard() {
    auto* card = makeTitledCard(tr("Kamal Configuration"), 8, this);
    const QVariantMap& configuration = m_target.configuration;
    if (const auto service = configText(configuration, QStringLiteral("service")))
        card->contentLayout()->addLayout(makeValueRow(tr("Service:"), makeValue(*service, card)));
    if (const QStringList servers = serverList(configuration); !servers.isEmpty()) {
        card->contentLayout()->addWidget(
            ui::makeLabel(tr("Servers:"), ui::TextStyle::Subheadline, card, true));
        // Servers are shown in the order of the configuration text, one per row, set in by 16
        // pixels under their heading.
        for (const QString& server : servers) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(16, 0, 0, 0);
            row->addWidget(
                makeSymbol(QStringLiteral("server.rack"), ui::currentColors().secondaryText, 11, card));
            auto* name = makeMonospaced(server, 11, card);
            name->setAccessibleName(server);
            row->addWidget(name);
            row->addStretch(1);
            card->contentLayout()->addLayout(row);
        }
    }
    if (const auto setup = configText(configuration, QStringLiteral("has_setup"))) {
        // Only the exact text "true" counts as done. Any other value that is present, such as
        // "True" or "1", reads "Required", while a missing entry gives no row at all.
        const bool done = *setup == u"true";
        auto* state = makeValue(done ? tr("Completed") : tr("Required"), card);
        setColor(state, ui::namedColor(done ? ui::NamedColor::Green : ui::NamedColor::Orange), true);
        card->contentLayout()->addLayout(makeValueRow(tr("Setup Status:"), state));
    }
    return card;
}

// The flag is raised before the callback runs, so a second click or a call from inside the
// callback returns at once and one sheet yields at most one record. It is not lowered again,
// because the sheet closes.
void DeploymentConfirmationSheet::confirm() {
    if (m_deploying)
        return;
    m_deploying = true;
    m_deploy->setEnabled(false);
    m_progress->show();
    // The record is made here and not in the constructor, so it belongs to the moment of
    // confirming and a cancelled sheet creates none.
    const DeploymentRecord record = DeploymentRecord::make(m_target, m_commit, m_repository);
    if (m_onDeploy)
        m_onDeploy(record);
    // Comes last because accepting closes the sheet, which is then due for deletion. It also runs
    // when no callback is set.
    accept();
}

} // namespace velmora::deploy::views
