/*
 * Builds the add-environment dialog as three stacked pages over one view model and keeps them in
 * line with it. Input goes one way, from widget signals to the model's setters and steps; what is
 * shown comes back through changed(), which runs refresh() over the title, the buttons and all
 * pages, hidden ones included. The pages must be built before the first refresh(), because the
 * refresh methods use their widgets without null checks. The last click on the primary button
 * creates the environment, and the model then calls back to close the dialog.
 */
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/WizardStepIndicator.h"

#include "ui/AccessibleRole.h"
#include "ui/AppStyle.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/AddEnvironmentViewModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QStackedWidget>

namespace velmora::runtimes::views {

namespace {
using Step = AddEnvironmentViewModel::Step;

void setSymbol(QLabel* label, const QString& symbol, ui::NamedColor color, int size) {
    label->setPixmap(SymbolIcons::icon(symbol, ui::namedColor(color)).pixmap(size, size));
}

// Returns the label it was given, so it can be wrapped around a makeLabel() call.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A titled form row: the title, the content, and under it the optional description.
void formField(QVBoxLayout* into, QWidget* parent, QLabel* title, std::initializer_list<QWidget*> content,
               const QString& description = {}) {
    // The layout has no parent until addLayout() nests it in the outer one, which then owns it.
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    // Callers make their titles in the Body style; setting the headline style here gives the rows
    // one look.
    ui::setTextStyle(title, ui::TextStyle::Headline);
    box->addWidget(title);
    for (QWidget* widget : content)
        box->addWidget(widget);
    if (!description.isEmpty()) {
        QLabel* text = ui::makeLabel(description, ui::TextStyle::Caption, parent, true);
        text->setWordWrap(true);
        box->addWidget(text);
    }
    into->addLayout(box);
}

// A row's title is a separate label with no buddy link to the box, so the box carries its own name
// for screen readers.
QComboBox* menuPicker(const QString& label, QWidget* parent) {
    auto* combo = new ui::ComboBox(parent);
    combo->setAccessibleName(label);
    return combo;
}
} // namespace

// The installer and the context are kept by reference and must outlive the dialog. The model is a
// child of the dialog and goes with it.
AddEnvironmentWizard::AddEnvironmentWizard(EnvironmentInstaller& installer, ModelContext& context, QWidget* parent)
    : QDialog(parent),
      m_model(new AddEnvironmentViewModel(installer, this)),
      m_context(context),
      m_title(ui::makeLabel(QString(), ui::TextStyle::Headline, this)),
      m_steps(new QStackedWidget(this)),
      m_back(ui::makeButton(QStringLiteral("Back"), ui::ButtonKind::Bordered, this)),
      m_primary(ui::makeButton(QStringLiteral("Continue"), ui::ButtonKind::Prominent, this)) {
    // The dialog deletes itself once it closes, whether accepted or rejected, so it has to be
    // created with new and no plain pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    resize(560, 640);
    auto* column = new QVBoxLayout(this);
    m_indicator = new WizardStepIndicator(this);
    column->addWidget(m_indicator);
    column->addWidget(ui::makeDivider(this));
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    // The pages are added in the order of the Step enum, because refresh() uses the step's value
    // as the page index: 0 for the runtime, 1 for the configuration, 2 for the installation. A new
    // step needs its page at the same position.
    m_steps->addWidget(buildRuntimeStep());
    // The configuration form scrolls when it is taller than the sheet.
    auto* configuration = new QScrollArea(m_steps);
    configuration->setFrameShape(QFrame::NoFrame);
    // The form takes on the viewport's width, so the wrapping labels fit it and the horizontal
    // scroll bar can stay off.
    configuration->setWidgetResizable(true);
    configuration->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    configuration->setWidget(buildConfigurationStep());
    m_steps->addWidget(configuration);
    m_steps->addWidget(buildInstallationStep());
    m_steps->setMinimumHeight(500); // the step area keeps its height whatever the step holds
    column->addWidget(m_steps, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Plain, this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_back, &QPushButton::clicked, m_model, &AddEnvironmentViewModel::previousStep);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // On the last step nextStep() calls back to close the dialog. The guarded pointer becomes
        // null if the dialog is destroyed first, and the callback then does nothing.
        QPointer<AddEnvironmentWizard> self(this);
        m_model->nextStep(m_context, [self] {
            if (self)
                self->accept();
        });
    });
    connect(m_model, &AddEnvironmentViewModel::changed, this, &AddEnvironmentWizard::refresh);
    // Several labels were created empty, and this first pass fills them; later passes come from
    // the model's signal.
    refresh();
}

QString AddEnvironmentWizard::title() const {
    return m_title->text();
}

// isVisibleTo() asks whether a label would show if the page did, so the result is right even while
// the dialog itself is not on screen. Labels that hold only a picture have no text and drop out.
QStringList AddEnvironmentWizard::shownTexts() const {
    QStringList texts;
    for (QLabel* label : m_steps->currentWidget()->findChildren<QLabel*>())
        if (label->isVisibleTo(m_steps->currentWidget()) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

QWidget* AddEnvironmentWizard::buildRuntimeStep() {
    auto* page = new QWidget(m_steps);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    auto* symbol = new QLabel(page);
    symbol->setPixmap(
        SymbolIcons::icon(QStringLiteral("cube.box.fill"), ui::currentColors().accent).pixmap(48, 48));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(centred(ui::makeLabel(QStringLiteral("Choose Runtime Type"), ui::TextStyle::Title2, page)));
    column->addWidget(centred(ui::makeLabel(
        QStringLiteral("Select the programming language runtime you want to add to Velmora"),
        ui::TextStyle::Subheadline, page, true)));
    // refresh() compares card i with the RuntimeType of value i, so these rows must keep the order
    // of the enum's values.
    const struct {
        RuntimeType type;
        const char* name;
        const char* symbol;
        ui::NamedColor color;
        const char* description;
    } cards[] = {
        {RuntimeType::Ruby, "Ruby", "diamond.fill", ui::NamedColor::Red,
         "A dynamic, open source programming language with a focus on simplicity and productivity"},
        {RuntimeType::NodeJs, "Node.js", "gear.circle.fill", ui::NamedColor::Green,
         "A JavaScript runtime built on Chrome's V8 JavaScript engine for server-side development"},
    };
    for (const auto& card : cards) {
        // Announced as a radio button, since the cards offer one choice among several, although it
        // is built as a push button.
        auto* button = new ui::RolePushButton(QAccessible::RadioButton, page);
        button->setCheckable(true);
        button->setIcon(SymbolIcons::icon(QString::fromLatin1(card.symbol), ui::namedColor(card.color)));
        button->setIconSize(QSize(28, 28));
        button->setText(QString::fromLatin1(card.name) + QLatin1Char('\n') + QString::fromUtf8(card.description));
        // Without a name of its own the button would be read out with its whole text, description
        // included.
        button->setAccessibleName(QString::fromLatin1(card.name));
        button->setMinimumHeight(72);
        // setStyleSheet() replaces the sheet a widget has, so the shared button rules are repeated
        // in front and the card's alignment and padding are added after them.
        button->setStyleSheet(ui::pushButtonRules() + QStringLiteral("QPushButton { text-align: left; padding: 12px; }"));
        // The handler outlives both the loop and the local table, so it captures a copy of the
        // type instead of the card.
        const RuntimeType type = card.type;
        connect(button, &QPushButton::clicked, this, [this, type] { m_model->setSelectedRuntimeType(type); });
        // The chosen card shows a check mark at its trailing edge.
        auto* cardLayout = new QHBoxLayout(button);
        cardLayout->addStretch();
        auto* check = new QLabel(button);
        check->setObjectName(QStringLiteral("cardCheckMark"));
        check->setPixmap(SymbolIcons::icon(QStringLiteral("checkmark.circle.fill"), ui::currentColors().accent)
                             .pixmap(22, 22));
        // Starts hidden like the unchecked button, because toggled is sent only when the state
        // changes.
        check->setVisible(false);
        cardLayout->addWidget(check);
        // toggled fires for setChecked() as well as for clicks, so the mark also follows a choice
        // that refresh() takes from the model.
        connect(button, &QPushButton::toggled, check, &QLabel::setVisible);
        m_runtimeCards.append(button);
        column->addWidget(button);
    }
    column->addStretch();
    return page;
}

// Both the Ruby and the Node.js section are built once, and refreshConfiguration() shows the one
// that fits, so a gemset name typed earlier is still there after switching the runtime back and
// forth. Labels that depend on the runtime start empty and are filled there too.
QWidget* AddEnvironmentWizard::buildConfigurationStep() {
    auto* page = new QWidget(m_steps);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    m_configSymbol = new QLabel(page);
    column->addWidget(m_configSymbol, 0, Qt::AlignHCenter);
    m_configTitle = centred(ui::makeLabel(QString(), ui::TextStyle::Title2, page));
    m_configLine = centred(ui::makeLabel(QString(), ui::TextStyle::Subheadline, page, true));
    column->addWidget(m_configTitle);
    column->addWidget(m_configLine);

    m_name = new QLineEdit(page);
    m_name->setPlaceholderText(QStringLiteral("Enter a name for this environment"));
    m_name->setAccessibleName(QStringLiteral("Environment Name"));
    formField(column, page, ui::makeLabel(QStringLiteral("Environment Name"), ui::TextStyle::Body, page),
              {m_name}, QStringLiteral("Choose a descriptive name like 'Rails 7.1' or 'Node.js 20 LTS'"));
    m_manager = menuPicker(QStringLiteral("Version Manager"), page);
    formField(column, page, ui::makeLabel(QStringLiteral("Version Manager"), ui::TextStyle::Body, page),
              {m_manager});
    m_versionTitle = ui::makeLabel(QString(), ui::TextStyle::Body, page);
    m_version = menuPicker(QStringLiteral("Version"), page);
    m_loading = ui::makeLabel(QStringLiteral("Loading available versions..."), ui::TextStyle::Caption, page, true);
    // The box and the loading note share one row; the note is shown while the version list is
    // empty.
    formField(column, page, m_versionTitle, {m_version, m_loading});

    m_rubySection = new QWidget(page);
    auto* ruby = new QVBoxLayout(m_rubySection);
    // A nested layout would add its own margins; at zero the section's fields line up with the
    // rest of the form. The Node.js section does the same.
    ruby->setContentsMargins(0, 0, 0, 0);
    m_gemset = new QLineEdit(m_rubySection);
    m_gemset->setPlaceholderText(QStringLiteral("e.g., myproject"));
    m_gemset->setAccessibleName(QStringLiteral("Gemset Name (Optional)"));
    formField(ruby, m_rubySection,
              ui::makeLabel(QStringLiteral("Ruby Configuration"), ui::TextStyle::Body, m_rubySection),
              {ui::makeLabel(QStringLiteral("Gemset Name (Optional)"), ui::TextStyle::Subheadline,
                             m_rubySection),
               m_gemset},
              QStringLiteral("Create a separate gemset to isolate gems for specific projects"));
    column->addWidget(m_rubySection);

    m_nodeSection = new QWidget(page);
    auto* node = new QVBoxLayout(m_nodeSection);
    node->setContentsMargins(0, 0, 0, 0);
    m_packageManager = menuPicker(QStringLiteral("Package Manager"), m_nodeSection);
    // The enum's value is stored with each item, so finding the manager of an item, or the item of
    // a manager, does not depend on the order of the list.
    for (PackageManager manager : allPackageManagers())
        m_packageManager->addItem(displayName(manager), int(manager));
    formField(node, m_nodeSection,
              ui::makeLabel(QStringLiteral("Node.js Configuration"), ui::TextStyle::Body, m_nodeSection),
              {ui::makeLabel(QStringLiteral("Package Manager"), ui::TextStyle::Subheadline, m_nodeSection),
               m_packageManager},
              QStringLiteral("Choose your preferred package manager for this Node.js environment"));
    column->addWidget(m_nodeSection);
    column->addStretch();

    // textEdited is sent for typing but not for setText(), so the text that refreshConfiguration()
    // writes is not sent back to the model as input.
    connect(m_name, &QLineEdit::textEdited, m_model, &AddEnvironmentViewModel::setName);
    connect(m_gemset, &QLineEdit::textEdited, m_model, &AddEnvironmentViewModel::setGemsetName);
    // activated likewise reports only the user's own choice, not an index set from code. The
    // version goes to the model as text, since that is how the model keeps it.
    connect(m_version, &QComboBox::activated, this,
            [this](int index) { m_model->setSelectedVersion(m_version->itemText(index)); });
    connect(m_packageManager, &QComboBox::activated, this, [this](int index) {
        m_model->setPackageManager(static_cast<PackageManager>(m_packageManager->itemData(index).toInt()));
    });
    return page;
}

// The upper group states what will happen; the symbol, title, text and note below it form one
// content block that refreshInstallation() fills for one of three cases: an error, an installation
// to come, or a version already present.
QWidget* AddEnvironmentWizard::buildInstallationStep() {
    auto* page = new QWidget(m_steps);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    m_installSymbol = new QLabel(page);
    column->addWidget(m_installSymbol, 0, Qt::AlignHCenter);
    m_installTitle = centred(ui::makeLabel(QString(), ui::TextStyle::Title2, page));
    m_installLine = centred(ui::makeLabel(QString(), ui::TextStyle::Subheadline, page, true));
    column->addWidget(m_installTitle);
    column->addWidget(m_installLine);
    column->addSpacing(12);
    m_contentSymbol = new QLabel(page);
    column->addWidget(m_contentSymbol, 0, Qt::AlignHCenter);
    m_contentTitle = centred(ui::makeLabel(QString(), ui::TextStyle::Headline, page));
    m_contentText = centred(ui::makeLabel(QString(), ui::TextStyle::Body, page, true));
    m_contentNote = centred(ui::makeLabel(QString(), ui::TextStyle::Caption, page, true));
    column->addWidget(m_contentTitle);
    column->addWidget(m_contentText);
    column->addWidget(m_contentNote);
    column->addStretch();
    return page;
}

// Rewrites the state from the model and keeps none of its own, so it may run any number of times.
// Leaving the runtime step, for example, brings it here for the new step, again for the managers,
// and once more when the versions arrive.
void AddEnvironmentWizard::refresh() {
    m_title->setText(m_model->stepTitle());
    setWindowTitle(m_model->stepTitle()); // the sheet's title bar reads the step's title too
    m_steps->setCurrentIndex(int(m_model->currentStep()));
    m_indicator->setCurrentStep(int(m_model->currentStep()));
    m_back->setVisible(m_model->currentStep() != Step::SelectRuntime);
    // The plain title is kept for the accessible name, and a copy is escaped for the button, as
    // replace() changes the string it is called on. "Install & Create" is set as "Install &&
    // Create"; a single ampersand would be taken as the mark of a shortcut key.
    const QString primary = m_model->primaryButtonTitle();
    m_primary->setText(QString(primary).replace(QLatin1Char('&'), QStringLiteral("&&"))); // a literal "&"
    m_primary->setAccessibleName(primary);
    m_primary->setEnabled(m_model->canProceed());
    // With no runtime chosen the empty optional equals none of the types, and all cards are
    // unchecked.
    for (int i = 0; i < m_runtimeCards.size(); ++i)
        m_runtimeCards[i]->setChecked(m_model->selectedRuntimeType() == static_cast<RuntimeType>(i));
    refreshConfiguration();
    refreshInstallation();
}

// Runs on every change of the model, also while the user types a name, so the steps below leave
// alone what already matches.
void AddEnvironmentWizard::refreshConfiguration() {
    const auto runtime = m_model->selectedRuntimeType();
    const QString name = runtimeName(runtime, QString());
    setSymbol(m_configSymbol,
              !runtime ? QStringLiteral("cube.box")
                       : (*runtime == RuntimeType::Ruby ? QStringLiteral("diamond.fill") : QStringLiteral("gear.circle.fill")),
              runtime == RuntimeType::Ruby ? ui::NamedColor::Red : ui::NamedColor::Green, 48);
    m_configTitle->setText(QStringLiteral("Configure ") + runtimeName(runtime, QStringLiteral("Environment")));
    // The name is put in lower case inside the sentence: Ruby gives "Set up your ruby environment
    // with the options below". The empty name is not used, as the word "runtime" takes its place.
    m_configLine->setText(QStringLiteral("Set up your ") + (runtime ? name.toLower() : QStringLiteral("runtime")) +
                          QStringLiteral(" environment with the options below"));
    m_versionTitle->setText(runtimeName(runtime, QStringLiteral("Runtime")) + QStringLiteral(" Version"));
    // setText() moves the cursor to the end, so rewriting an unchanged name would throw the user
    // out of the middle of a word while typing.
    if (m_name->text() != m_model->name())
        m_name->setText(m_model->name());
    // The three boxes send no signals until the method returns, so clearing and refilling them
    // tells nobody of index or text changes that are not a user's choice.
    const QSignalBlocker blockManagers(m_manager), blockVersions(m_version), blockPackages(m_packageManager);
    m_manager->clear();
    for (VersionManager manager : m_model->availableManagers())
        m_manager->addItem(manager == VersionManager::Velmora ? QStringLiteral("Velmora.app") : rawValue(manager));
    const QStringList versions = m_model->availableVersions();
    // The items now in the box are collected and compared with the model's list, so that the box
    // is rebuilt for a new list only and not for each typed letter.
    QStringList shown;
    for (int i = 0; i < m_version->count(); ++i)
        shown.append(m_version->itemText(i));
    if (shown != versions) {
        m_version->clear();
        m_version->addItems(versions);
    }
    // indexOf() gives -1 for a version that is not in the list, and index -1 shows the box with
    // nothing selected. This also runs when the items were left alone, because the selected
    // version can change without the list.
    m_version->setCurrentIndex(int(versions.indexOf(m_model->selectedVersion())));
    // An empty list counts as still loading: the box is disabled and the note appears beside it.
    m_version->setEnabled(!versions.isEmpty());
    m_loading->setVisible(versions.isEmpty());
    // An empty optional equals neither type, so without a runtime both sections are hidden.
    m_rubySection->setVisible(runtime == RuntimeType::Ruby);
    m_nodeSection->setVisible(runtime == RuntimeType::NodeJs);
    m_packageManager->setCurrentIndex(m_packageManager->findData(int(m_model->packageManager())));
}

// An error takes precedence over the question of whether an installation is needed. The upper
// group depends on that question alone, the content block on both.
void AddEnvironmentWizard::refreshInstallation() {
    const bool install = m_model->needsInstallation();
    const QString name = runtimeName(m_model->selectedRuntimeType(), QStringLiteral("Runtime"));
    setSymbol(m_installSymbol, install ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("checkmark.circle.fill"),
              install ? ui::NamedColor::Blue : ui::NamedColor::Green, 48);
    m_installTitle->setText(install ? QStringLiteral("Install ") + name : QStringLiteral("Ready to Create"));
    // For Ruby 3.4.4 that is absent this reads "Ruby 3.4.4 needs to be installed before creating
    // the environment".
    m_installLine->setText(name + QLatin1Char(' ') + m_model->selectedVersion() +
                           (install ? QStringLiteral(" needs to be installed before creating the environment")
                                    : QStringLiteral(" is already installed and ready to use")));
    const auto error = m_model->installationError();
    // The note about the duration belongs to the plain installation case, so its text is set in
    // that branch only and it is hidden in the other two.
    m_contentNote->setVisible(!error && install);
    if (error) {
        setSymbol(m_contentSymbol, QStringLiteral("exclamationmark.triangle.fill"), ui::NamedColor::Red, 32);
        m_contentTitle->setText(QStringLiteral("Installation Failed"));
        // The colour stays on the label until another branch replaces it, so the ready case below
        // sets its own.
        m_contentTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Red).name()));
        m_contentText->setText(*error);
    } else if (install) {
        // Symbol and title are emptied because an earlier pass may have filled them; with no text,
        // a colour left on the title does not show.
        m_contentSymbol->clear();
        m_contentTitle->setText(QString());
        m_contentText->setText(QStringLiteral("Ready to install ") + name + QLatin1Char(' ') + m_model->selectedVersion());
        m_contentNote->setText(
            QStringLiteral("This may take several minutes depending on your system and internet connection."));
    } else {
        setSymbol(m_contentSymbol, QStringLiteral("checkmark.circle.fill"), ui::NamedColor::Green, 32);
        m_contentTitle->setText(QStringLiteral("Environment Ready"));
        m_contentTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Green).name()));
        m_contentText->setText(QStringLiteral("All components are installed and ready to create your environment."));
    }
}

} // namespace velmora::runtimes::views
