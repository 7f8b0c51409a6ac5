#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {
class ModelContext;
}

namespace velmora::runtimes::views {

class WizardStepIndicator;

class AddEnvironmentViewModel;
class EnvironmentInstaller;

// The add-environment sheet: choose the runtime, configure the environment, then create it (and
// hand its installation over). It closes as soon as the record is saved; the installation's
// progress shows on the environment's card.
class AddEnvironmentWizard : public QDialog {
    Q_OBJECT
public:
    AddEnvironmentWizard(EnvironmentInstaller& installer, ModelContext& context, QWidget* parent = nullptr);

    AddEnvironmentViewModel& viewModel() const { return *m_model; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* backButton() const { return m_back; }
    QString title() const;
    // The texts of the shown step's labels, for tests.
    QStringList shownTexts() const;

private:
    QWidget* buildRuntimeStep();
    QWidget* buildConfigurationStep();
    QWidget* buildInstallationStep();
    void refresh();
    void refreshConfiguration();
    void refreshInstallation();

    AddEnvironmentViewModel* m_model;
    ModelContext& m_context;
    QLabel* m_title;
    QStackedWidget* m_steps;
    WizardStepIndicator* m_indicator = nullptr;
    QList<QPushButton*> m_runtimeCards;
    // configuration step
    QLabel* m_configSymbol = nullptr;
    QLabel* m_configTitle = nullptr;
    QLabel* m_configLine = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_manager = nullptr;
    QLabel* m_versionTitle = nullptr;
    QComboBox* m_version = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_rubySection = nullptr;
    QLineEdit* m_gemset = nullptr;
    QWidget* m_nodeSection = nullptr;
    QComboBox* m_packageManager = nullptr;
    // installation step
    QLabel* m_installSymbol = nullptr;
    QLabel* m_installTitle = nullptr;
    QLabel* m_installLine = nullptr;
    QLabel* m_contentSymbol = nullptr;
    QLabel* m_contentTitle = nullptr;
    QLabel* m_contentText = nullptr;
    QLabel* m_contentNote = nullptr;
    QPushButton* m_back;
    QPushButton* m_primary;
};

} // namespace velmora::runtimes::views
