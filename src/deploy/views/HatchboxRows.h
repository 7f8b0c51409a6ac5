#pragma once

#include "deploy/DeploymentRecords.h"
#include "deploy/HatchboxDeploymentIntegration.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora::deploy::views {

// "42s": whole seconds from start to completion, the fraction dropped; empty while not completed.
QString secondsText(const DeploymentRecord& deployment);

// One recent deployment: status symbol, short hash over its start time, status word over duration.
class HatchboxDeploymentRow : public QWidget {
    Q_OBJECT
public:
    explicit HatchboxDeploymentRow(const DeploymentRecord& deployment, QWidget* parent = nullptr);
};

// One commit: short hash and date, message (two lines at most), author, and a Deploy button that
// reads "Deploying..." and is disabled while its deploy request is in flight.
class HatchboxCommitRow : public QWidget {
    Q_OBJECT
public:
    HatchboxCommitRow(const GitCommit& commit, bool isDeploying, std::function<void()> onDeploy,
                      QWidget* parent = nullptr);
    QPushButton* deployButton() const { return m_deploy; }

private:
    QPushButton* m_deploy;
};

// One domain of the app with its Remove button (no confirmation).
class HatchboxDomainRow : public QWidget {
    Q_OBJECT
public:
    HatchboxDomainRow(const HatchboxDomain& domain, std::function<void()> onRemove,
                      QWidget* parent = nullptr);
};

// One label and value of the app information; an address value is a link that opens in the
// browser through `open`.
class HatchboxInfoRow : public QWidget {
    Q_OBJECT
public:
    HatchboxInfoRow(const QString& label, const QString& value, bool isURL,
                    std::function<void(const QString&)> open = {}, QWidget* parent = nullptr);
};

// "Add Domain": a field for the name, Cancel (Escape) and Add Domain (Return, disabled while the
// trimmed name is empty). It neither closes itself nor clears the name: the screen does both. The
// typed text lives in the screen: `domainName` is read and written through the two callbacks.
class HatchboxAddDomainSheet : public QDialog {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> setDomainName;
        std::function<void(const QString&)> onAdd;
        std::function<void()> onCancel;
    };
    HatchboxAddDomainSheet(const QString& domainName, Callbacks callbacks, QWidget* parent = nullptr);

    // Closes the sheet without asking the callbacks (the screen's decision).
    void dismiss();
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    // The name without leading and trailing blanks and tabs.
    static QString trimmedName(const QString& text);

protected:
    void reject() override;

private:
    void submit();

    Callbacks m_callbacks;
    QLineEdit* m_field;
    QPushButton* m_add;
};

} // namespace velmora::deploy::views
