#pragma once

#include "sites/sheets/AddSiteCommandOutput.h"
#include "sites/sheets/AddSiteWizardModel.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace velmora::sites::sheets {

class ConfigurationStep;
class ErrorRow;
class FrameworkStep;
class TemplateStep;

// What the add-site wizard needs: its model's services and the two sheets it presents. An unset
// sheet leaves its button disabled.
struct AddSiteServices {
    AddSiteWizardServices wizard;
    // The new-Rails-project sheet; it reports the folder it made through `onProjectCreated`.
    std::function<void(QWidget* parent, std::function<void(const QString& path)> onProjectCreated)>
        openNewRailsProject = {};
    // The clone sheet, which stores its own site.
    std::function<void(QWidget* parent)> openClone = {};
};

// The sheet that adds a site: a template, the Rails options for a new application, then the
// name, folder and runtime; it closes itself once the site is stored.
class AddSiteWizard : public QDialog {
    Q_OBJECT
public:
    explicit AddSiteWizard(AddSiteServices services, QWidget* parent = nullptr);
    ~AddSiteWizard() override;

    AddSiteWizardModel& model() const { return *m_model; }
    QLabel* title() const { return m_title; }
    TemplateStep* templateStep() const { return m_template; }
    FrameworkStep* frameworkStep() const { return m_framework; }
    ConfigurationStep* configurationStep() const { return m_configuration; }
    ErrorRow* errorRow() const { return m_error; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* showOutputButton() const { return m_showOutput; }
    CommandOutputView* outputView() const { return m_output; }

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    void connectConfiguration();
    void chooseFolder();
    void showOutput();
    void refresh();

    AddSiteServices m_services;
    AddSiteWizardModel* m_model;
    QLabel* m_title = nullptr;
    TemplateStep* m_template = nullptr;
    FrameworkStep* m_framework = nullptr;
    ConfigurationStep* m_configuration = nullptr;
    ErrorRow* m_error = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_showOutput = nullptr;
    QPointer<CommandOutputView> m_output;
};

// Opens the wizard over `parent` (window-modal, deleted when closed).
void openAddSiteWizard(QWidget* parent, AddSiteServices services);

} // namespace velmora::sites::sheets
