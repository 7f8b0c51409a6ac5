/*
 * Builds a modal dialog that walks through up to three steps and mirrors the state of one
 * AddSiteWizardModel. Control runs in a loop: the footer buttons call the model, the model emits
 * changed, and refresh() reads the model back and decides what is visible, enabled and default.
 * The dialog keeps no copy of the step or the loading flag, so both have to be changed through the
 * model. The folder picker and the new-project sheet hand their path to the model as well. The
 * model is a child of the dialog, so closing the wizard destroys both.
 */
#include "sites/sheets/AddSiteWizard.h"

#include "ui/Dialogs.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "sites/sheets/AddSiteCommandOutput.h"
#include "sites/sheets/AddSiteSteps.h"
#include "sites/sheets/SheetWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::sites::sheets {
namespace {

// The name serves as object name and as style sheet selector, which keeps the background from
// spreading to the labels and buttons inside. WA_StyledBackground makes the plain widget paint
// that background.
QWidget* bar(QWidget* parent, const QString& name) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(name, ui::currentColors().window.name()));
    return box;
}

} // namespace

AddSiteWizard::AddSiteWizard(AddSiteServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_model(new AddSiteWizardModel(m_services.wizard, this)) {
    // Accepting and rejecting both close the dialog and so delete it together with its child
    // model. Callbacks that may arrive later must therefore hold guarded pointers.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Add Site"));
    setFixedSize(800, 700);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(ui::makeDivider(this));
    auto* area = new QVBoxLayout;
    area->setSpacing(0);
    // The steps are stacked and only the current one is shown, so the error line follows the
    // content of the step on screen rather than the tallest step.
    m_template = new TemplateStep(*m_model, this);
    m_framework = new FrameworkStep(*m_model, this);
    m_configuration = new ConfigurationStep(*m_model, this);
    for (QWidget* step : {static_cast<QWidget*>(m_template), static_cast<QWidget*>(m_framework),
                          static_cast<QWidget*>(m_configuration)})
        area->addWidget(step);
    m_error = new ErrorRow(this);
    m_error->setContentsMargins(40, 16, 40, 8);
    area->addWidget(m_error); // right under the step's content
    area->addStretch(1);
    column->addLayout(area, 1);
    column->addWidget(ui::makeDivider(this));
    column->addWidget(buildFooter());
    connectConfiguration();
    connect(m_model, &AddSiteWizardModel::changed, this, &AddSiteWizard::refresh);
    connect(m_model, &AddSiteWizardModel::finished, this, &QDialog::accept);
    // The model has emitted nothing yet, so the first state is drawn by hand. This has to come
    // last, because refresh() touches the title, the steps and the footer buttons without null
    // checks.
    refresh();
}

QWidget* AddSiteWizard::buildHeader() {
    QWidget* header = bar(this, QStringLiteral("wizardHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(20, 16, 20, 16);
    m_title = ui::makeLabel(QString(), ui::TextStyle::Title2, header);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    line->addWidget(m_title);
    line->addStretch(1);
    QPushButton* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, header);
    // Push buttons in a QDialog are auto-default, so Enter could trigger Cancel while it has the
    // focus; switching that off leaves Enter to the default button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    line->addWidget(cancel);
    return header;
}

QWidget* AddSiteWizard::buildFooter() {
    QWidget* footer = bar(this, QStringLiteral("wizardFooter"));
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(20, 16, 20, 16);
    m_previous = ui::makeButton(tr("Previous"), ui::ButtonKind::Bordered, footer);
    m_next = ui::makeButton(tr("Next"), ui::ButtonKind::Prominent, footer);
    m_create = ui::makeButton(tr("Create Site"), ui::ButtonKind::Prominent, footer);
    m_showOutput = ui::makeButton(tr("Show Output"), ui::ButtonKind::Bordered, footer);
    for (QPushButton* button : {m_previous, m_showOutput})
        button->setAutoDefault(false);
    line->addWidget(m_previous);
    line->addStretch(1);
    line->addWidget(m_next);
    line->addWidget(m_create);
    // The layout adds its own spacing between the two buttons as well, so the spacer holds just
    // the remainder: with a spacing of 8 it is 4 wide and the gap comes to 12.
    line->addSpacing(12 - line->spacing());
    line->addWidget(m_showOutput);
    connect(m_previous, &QPushButton::clicked, m_model, &AddSiteWizardModel::goToPreviousStep);
    connect(m_next, &QPushButton::clicked, m_model, &AddSiteWizardModel::goToNextStep);
    connect(m_create, &QPushButton::clicked, m_model, &AddSiteWizardModel::createSite);
    connect(m_showOutput, &QPushButton::clicked, this, &AddSiteWizard::showOutput);
    return footer;
}

void AddSiteWizard::connectConfiguration() {
    connect(m_configuration->folderButton(), &QPushButton::clicked, this, &AddSiteWizard::chooseFolder);
    QPushButton* createProject = m_configuration->createProjectButton();
    // An empty std::function throws when called, so the button that would call it is disabled
    // instead.
    createProject->setEnabled(bool(m_services.openNewRailsProject));
    connect(createProject, &QPushButton::clicked, this, [this] {
        // The callback may run after the wizard is gone. The QPointer then reads null and the path
        // is dropped, whereas a captured `this` would dangle.
        QPointer<AddSiteWizardModel> model(m_model);
        m_services.openNewRailsProject(this, [model](const QString& path) {
            if (model)
                model->handleProjectCreated(path);
        });
    });
    QPushButton* clone = m_configuration->cloneButton();
    clone->setEnabled(bool(m_services.openClone));
    connect(clone, &QPushButton::clicked, this, [this] { m_services.openClone(this); });
}

void AddSiteWizard::chooseFolder() {
    QPointer<AddSiteWizardModel> model(m_model);
    const QString start =
        m_model->projectPath().isEmpty() ? m_services.wizard.homeFolder : m_model->projectPath();
    ui::FileDialog::openFolder(this, tr("Choose project folder"), start, [model](const QString& path) {
        if (model && !path.isEmpty())
            model->handleProjectFolderSelection({path});
    });
}

// The view deletes itself on close, which resets the QPointer, so the next click builds a fresh
// one from the output gathered so far. While it lives, refresh() feeds it new text.
void AddSiteWizard::showOutput() {
    if (!m_output) {
        m_output = new CommandOutputView(m_model->commandOutput(), this);
        m_output->setAttribute(Qt::WA_DeleteOnClose);
        m_output->setWindowModality(Qt::WindowModal);
    }
    m_output->open();
}

void AddSiteWizard::refresh() {
    const WizardStep step = m_model->currentStep();
    m_title->setText(m_model->stepTitle());
    m_template->setVisible(step == WizardStep::Template);
    m_framework->setVisible(step == WizardStep::Framework);
    m_configuration->setVisible(step == WizardStep::Configuration);
    // Only the step on screen is refreshed. The others may be stale while hidden, and catch up
    // because a step change emits changed and lands here again.
    switch (step) {
    case WizardStep::Template:
        m_template->refresh();
        break;
    case WizardStep::Framework:
        m_framework->refresh();
        break;
    case WizardStep::Configuration:
        m_configuration->refresh();
        break;
    }
    m_error->setMessage(m_model->errorMessage());
    const bool configuring = step == WizardStep::Configuration;
    const bool loading = m_model->isLoading();
    m_previous->setVisible(step != WizardStep::Template);
    // Next and Create Site trade places on the last step, and the default flag set below moves
    // with them so that Enter goes to the visible one.
    m_next->setVisible(!configuring);
    m_create->setVisible(configuring);
    m_create->setText(loading ? tr("Creating...") : tr("Create Site"));
    m_create->setEnabled(m_model->canCreateSite() && !loading);
    m_showOutput->setVisible(configuring && loading && m_model->selectedTemplate() == SiteTemplate::NewRails);
    (configuring ? m_create : m_next)->setDefault(true);
    (configuring ? m_next : m_create)->setDefault(false);
    if (m_output)
        m_output->setOutput(m_model->commandOutput());
}

AddSiteWizard::~AddSiteWizard() = default;

void openAddSiteWizard(QWidget* parent, AddSiteServices services) {
    (new AddSiteWizard(std::move(services), parent))->open();
}

} // namespace velmora::sites::sheets
