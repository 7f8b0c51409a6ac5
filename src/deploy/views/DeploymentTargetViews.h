#pragma once

#include "deploy/DeploymentRecords.h"

#include <QPushButton>
#include <QWidget>

class QLabel;

namespace velmora::deploy::views {

// One selectable deployment target: the kind's symbol, the target's name over the kind's name,
// and a check mark while selected. Pressing it (click, Space, or its accessible action) selects it.
class DeploymentTargetRow : public QPushButton {
    Q_OBJECT
public:
    DeploymentTargetRow(const DeploymentTarget& target, bool isSelected, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const DeploymentTarget& target() const { return m_target; }
    QSize sizeHint() const override;

private:
    DeploymentTarget m_target;
    bool m_selected;
    QLabel* m_check;
};

// The screen of a target kind without a screen of its own: the kind's symbol, the target's name,
// and its text configuration entries sorted by key.
class GenericDeploymentView : public QWidget {
    Q_OBJECT
public:
    GenericDeploymentView(const GitRepository& repository, const DeploymentTarget& target,
                          QWidget* parent = nullptr);
    // The configuration rows as shown ("key: value"), in order.
    QStringList configurationRows() const { return m_rows; }

private:
    GitRepository m_repository;
    QStringList m_rows;
};

} // namespace velmora::deploy::views
