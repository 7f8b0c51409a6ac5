/*
 * Shows environment variables as two-line rows with buttons, keeping values masked until they are
 * revealed. The model holds the row copies and the reveal state; the delegate asks it for both
 * whenever it paints or handles an event. Painting and hit testing build their buttons through the
 * same helper, so the drawn and the clickable areas agree. A click leaves the delegate as a signal
 * carrying the action, and the reveal state changes only through setRevealed.
 */
#include "packages/views/EnvRows.h"

#include "packages/views/TabKit.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"

#include <QPainter>

namespace velmora::packages::views {

void EnvVariableModel::setVariables(const EnvironmentVariables& variables,
                                    const QHash<QUuid, EnvironmentVariable>& rowCopies) {
    EnvironmentVariables rows;
    // An entry without a row copy is shown as it stands in the list.
    for (const EnvironmentVariable& variable : variables)
        rows.append(rowCopies.value(variable.id, variable));
    // Rows count as the same only with equal ids in equal order: A, B followed by B, A is a reset.
    // Unchanged rows get dataChanged instead, which lets a view keep its selection and scroll
    // position.
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == m_rows[i].id;
    if (sameRows) {
        m_rows = rows;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size() - 1)));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void EnvVariableModel::setRevealed(const QSet<QUuid>& revealed, bool showAll) {
    m_revealed = revealed;
    m_showAll = showAll;
    // Every row is refreshed, since showAll changes the value text and also whether the eye button
    // is there.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size() - 1)));
}

// The pointer leads into m_rows and must not be kept past the next setVariables. An index of
// another model, such as a proxy, gives null.
const EnvironmentVariable* EnvVariableModel::variableAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size())
        return nullptr;
    return &m_rows[index.row()];
}

bool EnvVariableModel::isValueShown(const EnvironmentVariable& variable) const {
    return m_showAll || m_revealed.contains(variable.id);
}

// Gives an invalid index when no row has the id.
QModelIndex EnvVariableModel::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return index(int(i));
    return {};
}

int EnvVariableModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EnvVariableModel::data(const QModelIndex& index, int role) const {
    const EnvironmentVariable* variable = variableAt(index);
    if (!variable)
        return {};
    if (role == Qt::DisplayRole)
        return variable->name;
    // Screen readers get the same masking as the painted row, so a hidden value is not read out.
    // An empty value is named as empty even while hidden.
    if (role == Qt::AccessibleTextRole)
        return QString(variable->name + QStringLiteral(" = ") +
                       (variable->value.isEmpty()      ? QStringLiteral("(empty)")
                        : isValueShown(*variable) ? variable->value
                                                       : QStringLiteral("hidden value")));
    return {};
}

QList<EnvRowAction> envRowActions(const EnvVariableModel& model, const EnvironmentVariable& variable) {
    QList<EnvRowAction> actions;
    if (model.showsEye(variable))
        actions.append(EnvRowAction::ToggleValue);
    actions << EnvRowAction::Edit << EnvRowAction::Delete;
    return actions;
}

QString envActionTitle(EnvRowAction action, bool valueShown) {
    switch (action) {
    case EnvRowAction::ToggleValue: return valueShown ? QStringLiteral("Hide value") : QStringLiteral("Show value");
    case EnvRowAction::Edit: return QStringLiteral("Edit");
    case EnvRowAction::Delete: return QStringLiteral("Delete");
    }
    return {};
}

namespace {

QList<ui::RowButton> buttonsFor(const EnvVariableModel& model, const EnvironmentVariable& variable) {
    QList<ui::RowButton> buttons;
    // The action's number becomes the button id. The enum starts at 1, which fits editorEvent,
    // where only ids above 0 count as a click.
    for (EnvRowAction action : envRowActions(model, variable))
        buttons.append({int(action), envActionTitle(action, model.isValueShown(variable)), true});
    return buttons;
}

} // namespace

QSize EnvRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Two text lines plus 24 pixels: 8 above, 8 below, 4 between the lines and 4 to spare. A line
    // spacing of 16 gives 56.
    return {420, 2 * QFontMetrics(scaledFont(1.0, QFont::Normal, true)).lineSpacing() + 24};
}

void EnvRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const EnvVariableModel*>(index.model());
    const EnvironmentVariable* variable = model ? model->variableAt(index) : nullptr;
    if (!variable)
        return;
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.15));
    const QList<ui::RowButton> buttons = buttonsFor(*model, *variable);
    // The text area ends 8 pixels before the buttons, so a long name or value is elided instead of
    // running under them.
    const QRect row = option.rect.adjusted(12, 8, -ui::RowButtons::width(buttons) - 8, -8);
    const QFont mono = scaledFont(1.0, QFont::Normal, true);
    const int line = QFontMetrics(mono).lineSpacing();
    painter->setFont(scaledFont(1.0, QFont::DemiBold, true));
    painter->setPen(colors.text);
    painter->drawText(QRect(row.left(), row.top(), row.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(variable->name, Qt::ElideRight, row.width()));
    painter->setFont(mono);
    // The number of bullets is fixed, so the mask does not give away the value's length.
    QString value = QStringLiteral("••••••••");
    painter->setPen(colors.secondaryText);
    if (variable->value.isEmpty()) {
        value = QStringLiteral("(empty)");
    } else if (model->isValueShown(*variable)) {
        // Works on a copy, so the stored value keeps its line feeds. "a\nb" is drawn as "a ↵ b",
        // because the row has just one line for the value.
        value = QString(variable->value).replace(QLatin1Char('\n'), QStringLiteral(" ↵ "));
        painter->setPen(colors.text);
    }
    painter->drawText(QRect(row.left(), row.top() + line + 4, row.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(mono).elidedText(value, Qt::ElideRight, row.width()));
    ui::RowButtons::paint(*painter, option, buttons, ui::RowButtons::layout(option.rect, buttons));
    painter->restore();
}

bool EnvRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto* variables = qobject_cast<const EnvVariableModel*>(index.model());
    if (const EnvironmentVariable* variable = variables ? variables->variableAt(index) : nullptr) {
        const QList<ui::RowButton> buttons = buttonsFor(*variables, *variable);
        // Uses the same rectangle and buttons as paint; a change to one must be made in the other.
        // Events that hit no button fall through to the base class.
        if (const int id = ui::RowButtons::hit(event, buttons, ui::RowButtons::layout(option.rect, buttons)); id > 0) {
            emit actionClicked(index, EnvRowAction(id));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::packages::views
