/*
 * Builds the centred panel for a list with nothing to show and switches it between two messages.
 * The constructor creates the labels with empty text, plus one area that holds the create button
 * and the runtimes card, then calls setHasEnvironments to fill them in. Later calls swap symbol,
 * title and text in place and hide or show that area as a whole. A click on the button goes out as
 * createRequested, so the receiver decides what creating means.
 */
#include "runtimes/views/EmptyEnvironmentsView.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::runtimes::views {

namespace {
// The card is a child of the widget passed in, which the constructor makes m_createArea, so it is
// hidden and destroyed with that area.
QWidget* supportedRuntimes(QWidget* parent) {
    auto* box = new ui::Card(parent);
    box->contentLayout()->setSpacing(8);
    auto* heading = ui::makeLabel(QStringLiteral("Supported Runtimes:"), ui::TextStyle::Headline, box);
    heading->setAlignment(Qt::AlignCenter);
    box->contentLayout()->addWidget(heading);
    // These strings go through fromLatin1 below, so an entry with characters outside Latin-1 would
    // show the wrong letters.
    const struct {
        const char* symbol;
        ui::NamedColor color;
        const char* text;
    } lines[] = {{"diamond.fill", ui::NamedColor::Red, "Ruby - For Rails and Ruby applications"},
                 {"leaf.fill", ui::NamedColor::Green, "Node.js - For JavaScript tooling and apps"},
                 {"plus.circle.fill", ui::NamedColor::Blue, "Multi-runtime support for modern projects"}};
    for (const auto& line : lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(box);
        icon->setPixmap(SymbolIcons::icon(QString::fromLatin1(line.symbol), ui::namedColor(line.color)).pixmap(16, 16));
        row->addWidget(icon);
        row->addWidget(ui::makeLabel(QString::fromLatin1(line.text), ui::TextStyle::Subheadline, box));
        row->addStretch();
        box->contentLayout()->addLayout(row);
    }
    return box;
}
} // namespace

// m_create takes m_createArea as its parent, so the area has to stay declared before the button:
// members are initialised in declaration order.
EmptyEnvironmentsView::EmptyEnvironmentsView(QWidget* parent)
    : QWidget(parent),
      m_symbol(new QLabel(this)),
      m_title(ui::makeLabel(QString(), ui::TextStyle::Title2, this)),
      m_text(ui::makeLabel(QString(), ui::TextStyle::Body, this, true)),
      m_createArea(new QWidget(this)),
      m_create(ui::makeButton(QStringLiteral("Create Environment"), ui::ButtonKind::Prominent, m_createArea)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    // This stretch and the one at the end share the spare height equally, which keeps the block in
    // the vertical middle.
    column->addStretch();
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_symbol);
    column->addWidget(m_title);
    column->addWidget(m_text);
    auto* create = new QVBoxLayout(m_createArea);
    create->setSpacing(16);
    create->addWidget(m_create, 0, Qt::AlignHCenter);
    create->addWidget(supportedRuntimes(m_createArea), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_createArea);
    column->addStretch();
    connect(m_create, &QPushButton::clicked, this, &EmptyEnvironmentsView::createRequested);
    // Comes last because it writes to the widgets above. m_hasEnvironments starts as true, so
    // false counts as a change and the texts get filled.
    setHasEnvironments(false);
}

void EmptyEnvironmentsView::setHasEnvironments(bool hasEnvironments) {
    // The title test lets a call through while the labels are still empty, even if the value
    // matches the field.
    if (hasEnvironments == m_hasEnvironments && !m_title->text().isEmpty())
        return;
    m_hasEnvironments = hasEnvironments;
    const QString symbol = hasEnvironments ? QStringLiteral("magnifyingglass") : QStringLiteral("cube.box");
    m_symbol->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(ui::NamedColor::Indigo)).pixmap(80, 80));
    m_title->setText(hasEnvironments ? QStringLiteral("No Matching Environments")
                                     : QStringLiteral("No Runtime Environments"));
    m_text->setText(hasEnvironments
                        ? QStringLiteral("Try adjusting your search terms or runtime filter to find environments.")
                        : QStringLiteral("Create your first runtime environment to start managing Ruby, Node.js, "
                                         "and other development environments."));
    // Only a real change: showing a widget activates its layout at once, which before the screen is
    // on screen is work done twice.
    if (m_createArea->isVisibleTo(this) == hasEnvironments)
        m_createArea->setVisible(!hasEnvironments);
}

QString EmptyEnvironmentsView::title() const {
    return m_title->text();
}

} // namespace velmora::runtimes::views
