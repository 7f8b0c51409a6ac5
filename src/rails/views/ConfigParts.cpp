/*
 * Builds the two widgets a configuration page is put together from: a titled section and a
 * label-and-value row. The constructors create the labels and the getters read the text back from
 * them, so there is no second copy to keep in step.
 */
#include "rails/views/ConfigParts.h"

#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::rails::views {

ConfigSection::ConfigSection(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_title = ui::makeLabel(title, ui::TextStyle::Headline, this);
    layout->addWidget(m_title);
    // Created without a parent; addLayout() below hands it to the outer layout, and what is added
    // through content() lands under the title.
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    layout->addLayout(m_content);
    setAccessibleName(title);
}

QString ConfigSection::title() const {
    return m_title->text();
}

ConfigRow::ConfigRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = ui::makeLabel(label, ui::TextStyle::Subheadline, this, true);
    // The same width in each row lines the values up in a column.
    m_label->setFixedWidth(140);
    layout->addWidget(m_label);
    m_value = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::labelValue(m_label, m_value);
    layout->addWidget(m_value);
    layout->addStretch();
}

QString ConfigRow::label() const {
    return m_label->text();
}

QString ConfigRow::value() const {
    return m_value->text();
}

} // namespace velmora::rails::views
