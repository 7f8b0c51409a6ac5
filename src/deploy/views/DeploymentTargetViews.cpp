/*
 * Builds two pieces of the deployment screen: a button that shows a target as a row, and a
 * read-only page that lists a target's settings. The row does not change its own selection on a
 * click; its owner listens to clicked() and then calls setSelected() or builds a new row. The page
 * is put together once in its constructor and does not follow later changes to the target.
 */
#include "deploy/views/DeploymentTargetViews.h"

#include "deploy/views/DeployPresentation.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::deploy::views {

DeploymentTargetRow::DeploymentTargetRow(const DeploymentTarget& target, bool isSelected, QWidget* parent)
    : QPushButton(parent)
    , m_target(target)
    , m_selected(isSelected) {
    setObjectName(QStringLiteral("DeploymentTargetRow"));
    setAccessibleName(target.name);
    setAccessibleDescription(displayName(target.type));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* symbol = makeSymbol(iconName(target.type), ui::namedColor(typeColor(target.type)), 16, this);
    // A fixed column for the symbol keeps the names of different kinds of target in line from row
    // to row.
    symbol->setFixedWidth(20);
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeValue(target.name, this));
    texts->addWidget(ui::makeLabel(displayName(target.type), ui::TextStyle::Caption, this, true));
    row->addLayout(texts);
    row->addStretch(1);
    m_check =
        makeSymbol(QStringLiteral("checkmark.circle.fill"), ui::namedColor(ui::NamedColor::Blue), 16, this);
    row->addWidget(m_check);
    // Comes last because it shows or hides m_check, which must exist by then.
    setSelected(isSelected);
}

void DeploymentTargetRow::setSelected(bool selected) {
    m_selected = selected;
    m_check->setVisible(selected);
    const QColor tint = ui::withOpacity(ui::namedColor(ui::NamedColor::Blue), 0.1);
    // The selector uses the object name set in the constructor, so the rules apply to this button
    // and not to the labels inside it. HexArgb writes the alpha into the colour; the plain name()
    // would drop it and give a solid blue.
    setStyleSheet(
        QStringLiteral("QPushButton#DeploymentTargetRow { padding: 4px 12px; border: none; border-radius: 6px; text-align: left;"
                       " background: %1; } QPushButton#DeploymentTargetRow:focus { border: 1px solid %2; }")
            .arg(selected ? tint.name(QColor::HexArgb) : QStringLiteral("transparent"),
                 ui::namedColor(ui::NamedColor::Blue).name()));
}

QSize DeploymentTargetRow::sizeHint() const {
    // QPushButton measures its own text and icon, and this button has neither. Its content sits in
    // the layout, so the layout decides the size.
    return layout()->sizeHint();
}

GenericDeploymentView::GenericDeploymentView(const GitRepository& repository, const DeploymentTarget& target,
                                             QWidget* parent)
    : QWidget(parent)
    , m_repository(repository) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(makeSymbol(iconName(target.type), ui::namedColor(typeColor(target.type)), 48, this), 0,
                      Qt::AlignHCenter);
    column->addWidget(ui::makeLabel(target.name, ui::TextStyle::Title2, this), 0, Qt::AlignHCenter);
    auto* about = ui::makeLabel(tr("Deployment configuration for ") + displayName(target.type),
                                ui::TextStyle::Subheadline, this, true);
    about->setAlignment(Qt::AlignCenter);
    column->addWidget(about, 0, Qt::AlignHCenter);
    if (target.configuration.isEmpty())
        return;
    auto* card = makeTitledCard(tr("Configuration"), 8, this);
    // QVariantMap keeps its keys in ascending order.
    for (auto it = target.configuration.cbegin(); it != target.configuration.cend(); ++it) {
        const auto value = configText(target.configuration, it.key());
        // An entry without a text is left out of both the card and m_rows, so configurationRows()
        // matches what is shown.
        if (!value)
            continue;
        m_rows.append(it.key() + QStringLiteral(": ") + *value);
        auto* shown = makeValue(*value, card);
        ui::setTextStyle(shown, ui::TextStyle::Caption);
        auto* row = makeValueRow(it.key() + u':', shown);
        card->contentLayout()->addLayout(row);
    }
    column->addWidget(card);
}

} // namespace velmora::deploy::views
