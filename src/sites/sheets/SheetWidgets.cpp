#include "sites/sheets/SheetWidgets.h"

#include "app/ui/Theme.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmora::sites::sheets {

ErrorRow::ErrorRow(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("errorRow"));
    const QColor red = ui::namedColor(ui::NamedColor::Red);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle"), red).pixmap(14, 14));
    icon->setAccessibleName(tr("Error"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    setVisible(false);
}

void ErrorRow::setMessage(const QString& message) {
    m_text->setText(message);
    m_text->setAccessibleName(message);
    setVisible(!message.isEmpty());
}

QString ErrorRow::message() const {
    return m_text->text();
}

} // namespace velmora::sites::sheets
