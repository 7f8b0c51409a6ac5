#pragma once

#include "settings/SimplifiedAppSettings.h"

#include <QList>
#include <QWidget>

class QRadioButton;

namespace velmora {

// A column of radio choices, one per channel, each with its title and a description under it.
// It owns no setting: the selection follows setSelectedChannel(), and a click signals the channel.
// A value that matches no channel (compared exactly) selects no row.
class UpdateChannelPicker : public QWidget {
    Q_OBJECT
public:
    UpdateChannelPicker(const QList<ChoiceEntry>& channels, QWidget* parent = nullptr);

    QString selectedChannel() const { return m_selected; }
    void setSelectedChannel(const QString& identifier);
    QRadioButton* button(const QString& identifier) const;

signals:
    void channelChosen(const QString& identifier);

private:
    QList<ChoiceEntry> m_channels;
    QList<QRadioButton*> m_buttons;
    QString m_selected;
};

} // namespace velmora
