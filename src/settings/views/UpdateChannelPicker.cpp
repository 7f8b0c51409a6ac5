#include "settings/views/UpdateChannelPicker.h"

#include "settings/views/SettingsWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

namespace velmora {

UpdateChannelPicker::UpdateChannelPicker(const QList<ChoiceEntry>& channels, QWidget* parent)
    : QWidget(parent)
    , m_channels(channels) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(4);
    int row = 0;
    for (const ChoiceEntry& channel : channels) {
        auto* button = new QRadioButton(channel.name, this);
        // The rows are exclusive by the bound value, not by Qt: no value may mean no row.
        button->setAutoExclusive(false);
        button->setAccessibleName(channel.name);
        button->setAccessibleDescription(channel.description);
        QFont font = button->font();
        font.setWeight(QFont::Medium);
        button->setFont(font);
        auto* description = settingsui::captionLabel(channel.description, this);
        description->setIndent(24);
        layout->addWidget(button, row++, 0);
        layout->addWidget(description, row++, 0);
        layout->setRowMinimumHeight(row++, 8);
        // A click and an assistive tool's toggle both flip the check: either way the row is chosen
        // (again, when it was chosen already).
        connect(button, &QRadioButton::toggled, this, [this, id = channel.identifier] {
            setSelectedChannel(id);
            emit channelChosen(id);
        });
        m_buttons.append(button);
    }
}

void UpdateChannelPicker::setSelectedChannel(const QString& identifier) {
    m_selected = identifier;
    for (int i = 0; i < m_channels.size(); ++i) {
        const QSignalBlocker quiet(m_buttons[i]); // showing the value chooses nothing
        m_buttons[i]->setChecked(m_channels[i].identifier == identifier);
    }
}

QRadioButton* UpdateChannelPicker::button(const QString& identifier) const {
    for (int i = 0; i < m_channels.size(); ++i)
        if (m_channels[i].identifier == identifier)
            return m_buttons[i];
    return nullptr;
}

} // namespace velmora
