/*
 * Turns an analysis or an execution result into widgets. Each view reads its argument in the
 * constructor and offers no setter, so a new analysis needs a new view. Badge and panel both take
 * their wording and colours from complexityPresentation and performancePresentation, which keeps
 * the two in agreement. The results dialog stores what it is given and shows fixed text with a
 * Done button.
 */
#include "database/views/querybuilder/QueryAnalysisViews.h"

#include "database/views/querybuilder/BuilderWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

namespace {

// The gap of 4 inside a pair is smaller than the 8 between pairs in the badge, so a symbol reads
// as belonging to its own text.
QHBoxLayout* group(QWidget* first, QWidget* second) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

QWidget* entryRow(const QString& symbol, const QColor& color, const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps over
    // several.
    layout->addWidget(symbolLabel(symbol, color, 12), 0, Qt::AlignTop);
    QLabel* label = ui::makeLabel(text, TextStyle::Caption);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 1);
    return row;
}

QWidget* codeChip(const QString& text) {
    auto* chip = new ui::Card;
    chip->contentLayout()->setContentsMargins(8, 4, 8, 4);
    QLabel* label = ui::makeLabel(text, TextStyle::Caption);
    setMonospaced(label);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chip->contentLayout()->addWidget(label);
    // Maximum stops the chip from growing wider than its text needs.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// The marker selects the form of the entries: with a symbol name each becomes a wrapping row led
// by that symbol, and with an empty marker each becomes a monospaced chip. An empty list adds
// nothing, not even its heading, so no gap is left in the panel.
void addList(QVBoxLayout* layout, const QString& heading, ui::NamedColor color, const QStringList& entries,
             const QString& marker) {
    if (entries.isEmpty())
        return;
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(colouredLabel(heading, TextStyle::Subheadline, ui::namedColor(color), 500));
    for (const QString& entry : entries) {
        if (marker.isEmpty())
            column->addWidget(codeChip(entry), 0, Qt::AlignLeft);
        else // the full width, so a long entry wraps instead of being cut
            column->addWidget(entryRow(marker, ui::namedColor(color), entry));
    }
    // Attaching the column to the view's layout is what gives the widgets made above their parent.
    layout->addLayout(column);
}

// The alignment is applied to caption and value alike, so that the left and right columns of the
// panel each line up with their own edge.
QVBoxLayout* headerColumn(const QString& caption, const Presentation& shown, Qt::Alignment alignment) {
    auto* column = new QVBoxLayout;
    QLabel* captionLabel = ui::makeLabel(caption, TextStyle::Caption, nullptr, true);
    QLabel* value = colouredLabel(shown.text, TextStyle::Headline, ui::namedColor(shown.color), 600);
    column->addWidget(captionLabel, 0, alignment);
    column->addWidget(value, 0, alignment);
    return column;
}

} // namespace

QueryAnalysisIndicator::QueryAnalysisIndicator(const QueryAnalysis& analysis, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Query Analysis"_s);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::Card(this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    // The card's own margins are cleared because the row inside already has 8 and 4; otherwise the
    // two would add up.
    card->contentLayout()->setContentsMargins(0, 0, 0, 0);
    card->contentLayout()->addLayout(row);

    // A complexity has no symbol in its presentation, so a coloured dot stands in front of it. The
    // performance below brings a symbol of its own.
    const Presentation complexity = complexityPresentation(analysis.complexity);
    row->addLayout(group(new ui::StatusDot(ui::namedColor(complexity.color), 8),
                         colouredLabel(complexity.text, TextStyle::Caption, ui::currentColors().text, 500)));
    const Presentation performance = performancePresentation(analysis.estimatedPerformance);
    row->addLayout(group(symbolLabel(performance.symbol, ui::namedColor(performance.color), 12),
                         colouredLabel(performance.text, TextStyle::Caption, ui::currentColors().text, 500)));
    // Three warnings show as a triangle and "3". With none the pair is left out, so a zero is not
    // displayed.
    if (!analysis.warnings.isEmpty()) {
        row->addLayout(
            group(symbolLabel(u"exclamationmark.triangle.fill"_s, ui::namedColor(ui::NamedColor::Orange), 12),
                  colouredLabel(QString::number(analysis.warnings.size()), TextStyle::Caption,
                                ui::currentColors().text, 500)));
    }
    // Reads, for example, "Intermediate, Good". The number of warnings is not part of it.
    setToolTip(QStringList{complexity.text, performance.text}.join(u", "_s));
}

QueryAnalysisView::QueryAnalysisView(const QueryAnalysis& analysis, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Analysis"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addLayout(
        headerColumn(u"Complexity"_s, complexityPresentation(analysis.complexity), Qt::AlignLeft));
    header->addStretch(1);
    header->addLayout(headerColumn(u"Performance"_s, performancePresentation(analysis.estimatedPerformance),
                                   Qt::AlignRight));
    layout->addLayout(header);
    addList(layout, u"Warnings"_s, ui::NamedColor::Orange, analysis.warnings,
            u"exclamationmark.triangle.fill"_s);
    addList(layout, u"Suggestions"_s, ui::NamedColor::Blue, analysis.suggestions, u"lightbulb.fill"_s);
    // The empty marker asks addList for chips instead of symbol rows.
    addList(layout, u"Recommended Indexes"_s, ui::NamedColor::Green, analysis.recommendedIndexes, {});
    // Takes up spare height, so the content stays at the top of a tall panel.
    layout->addStretch(1);
}

// The result is taken by value and moved into the dialog, so results() stays valid for the
// dialog's lifetime whatever the caller does with its own copy.
QueryResultsView::QueryResultsView(QueryExecutionResult results, QWidget* parent)
    : QDialog(parent)
    , m_results(std::move(results)) {
    setWindowTitle(u"Query Results"_s);
    setAccessibleName(u"Query Results"_s);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    toolbar->addStretch(1);
    QPushButton* done = ui::makeButton(u"Done"_s, ui::ButtonKind::Bordered, this);
    toolbar->addWidget(done);
    layout->addLayout(toolbar);
    layout->addStretch(1);
    layout->addWidget(ui::makeLabel(u"Query Results"_s, TextStyle::Headline, this), 0, Qt::AlignHCenter);
    layout->addWidget(
        ui::makeLabel(u"Results view coming in next implementation phase..."_s, TextStyle::Body, this, true),
        0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // As the default button, Done also answers the Enter key.
    done->setDefault(true);
}

} // namespace velmora::database::querybuilder
