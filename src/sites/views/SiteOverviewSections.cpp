// The lower sections of the site overview: statistics, notes, addresses and processes.
#include "ui/Widgets.h"
#include "models/ProjectSite.h"
#include "platform/views/SymbolIcons.h"
#include "sites/views/SiteOverviewCards.h"
#include "ui/OverviewCards.h"
#include "sites/views/SiteOverviewTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

// The badge shows the tag as it was written in the code, while its colour comes from the note's
// `type`, so unusual spellings of a tag can share one colour.
QWidget* noteRow(const OverviewNote& note, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("noteRow"));
    row->setAccessibleName(note.text);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* badge = ui::makeLabel(note.annotation, ui::TextStyle::Caption2, row);
    badge->setObjectName(QStringLiteral("noteBadge"));
    badge->setStyleSheet(QStringLiteral("color: white; font-weight: 500; background: %1; border-radius: 4px;"
                                        " padding: 2px 6px;")
                             .arg(ui::namedColor(noteColor(note.type)).name()));
    QLabel* text = ui::makeLabel(note.text, ui::TextStyle::Caption, row);
    // An ignored width hint keeps a long note from widening the page; the stretch of 1 below then
    // gives this label the space left between badge and file name.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(badge);
    layout->addWidget(text, 1);
    layout->addWidget(ui::makeLabel(noteFileName(note.filePath), ui::TextStyle::Caption, row, true));
    return row;
}

} // namespace

// The section is absent until loadCodeFacts has first stored `m_stats`. During a later reload the
// old numbers stay up, since refreshAll does not clear them.
void SiteOverviewTab::addStatistics(QVBoxLayout* page) {
    if (!m_stats)
        return;
    QVBoxLayout* section = addSection(page, QStringLiteral("Project Statistics"));
    auto* cards = new QGridLayout;
    cards->setVerticalSpacing(16);
    const std::pair<QString, std::pair<int, ui::NamedColor>> stats[] = {
        {QStringLiteral("Total Lines"), {m_stats->totalLines, ui::NamedColor::Blue}},
        {QStringLiteral("Code LOC"), {m_stats->codeLOC, ui::NamedColor::Green}},
        {QStringLiteral("Test LOC"), {m_stats->testLOC, ui::NamedColor::Orange}},
        {QStringLiteral("Controllers"), {m_stats->controllers, ui::NamedColor::Purple}},
    };
    int column = 0;
    for (const auto& [title, value] : stats) {
        // Equal stretches give the four cards the same width. `column` is advanced in the
        // addWidget call below, so this line must come before it.
        cards->setColumnStretch(column, 1);
        cards->addWidget(new ui::StatCard(title, QString::number(value.first), value.second, m_content), 0,
                         column++);
    }
    section->addLayout(cards);
}

// The header is built in every state; the body depends on `m_notes` and `m_loadingNotes`. Notes
// from an earlier load stay listed while a new one runs.
void SiteOverviewTab::addNotes(QVBoxLayout* page) {
    auto* header = new QHBoxLayout;
    header->addWidget(
        ui::makeLabel(QStringLiteral("Recent Notes & Issues"), ui::TextStyle::Headline, m_content));
    header->addStretch(1);
    if (m_outdatedGems >= 1) {
        const QColor orange = ui::namedColor(ui::NamedColor::Orange);
        auto* icon = new QLabel(m_content);
        icon->setPixmap(
            SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), orange).pixmap(12, 12));
        QLabel* count = ui::makeLabel(QString::number(m_outdatedGems) + QStringLiteral(" outdated gems"),
                                      ui::TextStyle::Caption, m_content);
        count->setObjectName(QStringLiteral("outdatedGems"));
        count->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
        header->addWidget(icon);
        header->addWidget(count);
    }
    QVBoxLayout* section = addSection(page, {}, header);
    if (!m_notes.isEmpty()) {
        // With seven notes this adds five rows, and moreNotesText then supplies "... and 2 more
        // notes". With five or fewer it returns nothing and the list ends with the last row.
        for (int i = 0; i < shownNoteCount(m_notes.size()); ++i)
            section->addWidget(noteRow(m_notes[i], m_content));
        if (const auto more = moreNotesText(m_notes.size()))
            section->addWidget(secondaryItalic(*more, ui::TextStyle::Caption, m_content));
    } else if (!m_loadingNotes) {
        // Said only once loading has ended. During a first load the section is just its header,
        // because an empty list does not yet mean that no notes exist.
        section->addWidget(secondaryItalic(QStringLiteral("No TODO, FIXME, or OPTIMIZE comments found"),
                                           ui::TextStyle::Subheadline, m_content));
    }
}

void SiteOverviewTab::addUrls(QVBoxLayout* page) {
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(QStringLiteral("URLs & Access"), ui::TextStyle::Headline, m_content));
    header->addStretch(1);
    if (const auto count = domainCountText(m_site)) {
        QLabel* label = ui::makeLabel(*count, ui::TextStyle::Caption, m_content, true);
        label->setObjectName(QStringLiteral("domainCount"));
        header->addWidget(label);
    }
    QVBoxLayout* section = addSection(page, {}, header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // An index of -1 never equals `i`, so a site without aliases gets no divider. If urlRowsFor
    // sets it to 2, the divider is placed after rows 0 and 1.
    int aliasesStart = -1;
    const QList<UrlRowSpec> specs = urlRowsFor(m_site, &aliasesStart);
    for (int i = 0; i < specs.size(); ++i) {
        if (i == aliasesStart) {
            rows->addSpacing(4);
            QFrame* divider = ui::makeDivider(m_content);
            divider->setObjectName(QStringLiteral("aliasDivider"));
            rows->addWidget(divider);
            rows->addSpacing(4);
        }
        // The running state is handed over as it is now. A row need not follow it later, because
        // the site's `changed` signal makes the tab build new rows.
        rows->addWidget(new URLRow(specs[i].label, specs[i].url, m_site.isRunning(), specs[i].domain,
                                   m_services.openUrl, m_content));
    }
    section->addLayout(rows);
}

// Unlike notes and addresses, this section disappears with its heading when it has nothing to
// list. It comes back through the rebuild that follows the site's next `changed` signal.
void SiteOverviewTab::addProcesses(QVBoxLayout* page) {
    if (m_site.processes.isEmpty())
        return;
    QVBoxLayout* section = addSection(page, QStringLiteral("Running Processes"));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const ProjectProcess& process : m_site.processes)
        rows->addWidget(new ProcessRow(process, m_content));
    section->addLayout(rows);
}

} // namespace velmora::sites::views
