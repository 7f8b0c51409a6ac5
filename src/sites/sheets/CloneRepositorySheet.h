/*
 * Declares a dialog that splits its work with a CloneSheetModel. The model holds the entered
 * values and runs the clone and the creation of the site, while the dialog keeps pointers to the
 * controls it has to reach after they are built. The model reports a new value through changed()
 * and the end of its work through finished(), so the controls need not store any state of their
 * own.
 */
#pragma once

#include "sites/sheets/CloneSheetModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora::sites::sheets {

class ErrorRow;

// The sheet that clones a repository and makes a site of it (600 x 700). First the address and
// destination with the clone's progress, then the clone's result and the new site's settings.
class CloneRepositorySheet : public QDialog {
    Q_OBJECT
public:
    CloneRepositorySheet(CloneSheetServices services, QWidget* parent);

    // Dereferences m_model without a test, so it may be called only after the constructor has set
    // the pointer, and the reference is good for no longer than the model lives.
    CloneSheetModel& model() { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildRepositorySection();
    QWidget* buildProgressCard();
    QWidget* buildResultCard();
    QWidget* buildConfiguration();
    QWidget* buildRuntimeBlock(bool ruby);
    QWidget* buildDomainSection();
    void buildFooter(QHBoxLayout* layout);
    void chooseDestination();
    void render();
    void renderResult();
    void renderPickers();
    void mainAction();

    // Has no null default, unlike the widget pointers below: the constructor has to give it a
    // value before anything reads it.
    CloneSheetModel* m_model;
    // The widget pointers start as null, so a control has to be built before code that updates it
    // can run.
    QLineEdit* m_url = nullptr;
    QCheckBox* m_useCustomDestination = nullptr;
    QWidget* m_defaultDestinationBox = nullptr;
    QLabel* m_defaultDestination = nullptr;
    QWidget* m_customDestinationBox = nullptr;
    QLineEdit* m_customDestination = nullptr;
    QWidget* m_repositorySection = nullptr;
    QWidget* m_progressCard = nullptr;
    QLabel* m_progress = nullptr;
    QWidget* m_resultSection = nullptr;
    QLabel* m_projectName = nullptr;
    QLabel* m_runtimeSummary = nullptr;
    QWidget* m_procfileRow = nullptr;
    QLabel* m_procfile = nullptr;
    QLineEdit* m_siteName = nullptr;
    QWidget* m_rubyBlock = nullptr;
    QWidget* m_rubyMissing = nullptr;
    QComboBox* m_rubyPicker = nullptr;
    QWidget* m_nodeBlock = nullptr;
    QWidget* m_nodeMissing = nullptr;
    QComboBox* m_nodePicker = nullptr;
    QComboBox* m_organizationPicker = nullptr;
    QCheckBox* m_useCustomDomain = nullptr;
    QWidget* m_generatedDomainBox = nullptr;
    QLabel* m_generatedDomain = nullptr;
    QWidget* m_customDomainBox = nullptr;
    QLineEdit* m_customDomain = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QCheckBox* m_enableSSL = nullptr;
    ErrorRow* m_error = nullptr;
    QPushButton* m_openInFinder = nullptr;
    QPushButton* m_mainButton = nullptr;
};

// Opens the clone sheet over `parent` (window-modal, deletes itself when closed).
CloneRepositorySheet* openCloneSheet(QWidget* parent, CloneSheetServices services);

} // namespace velmora::sites::sheets
