/*
 * Asks for a branch name and runs the git command that creates the branch. The Create button and
 * Return in the name field both lead to createBranch(), which starts the command through
 * startOwned and returns at once; the outcome arrives later in a callback that either closes the
 * sheet or shows git's error in the red label. Edits to the name go out through nameEdited, so the
 * owner can keep the text beyond the life of the sheet.
 */
#include "git/views/NewBranchSheet.h"

#include "git/OwnedWork.h"
#include "git/RepositoryOperations.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::git::views {

NewBranchSheet::NewBranchSheet(QString repositoryPath, const QString& currentBranch, const QString& name,
                               const GitScreenServices& services, QWidget* parent)
    : QDialog(parent)
    , m_path(std::move(repositoryPath))
    , m_services(services) {
    // The sheet deletes itself once it closes, by Cancel as well as by success, so an owner must
    // not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Create New Branch"));
    setAccessibleName(QStringLiteral("Create New Branch"));
    setFixedSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(ui::makeLabel(QStringLiteral("Create New Branch"), ui::TextStyle::Title2, this));
    auto* from = ui::makeLabel(QStringLiteral("Create a new branch from the current branch (") + currentBranch +
                                   QStringLiteral(")"),
                               ui::TextStyle::Subheadline, this, true);
    from->setWordWrap(true);
    heading->addWidget(from);
    layout->addLayout(heading);

    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(8);
    auto* label = ui::makeLabel(QStringLiteral("Branch Name"), ui::TextStyle::Headline, this);
    fieldColumn->addWidget(label);
    m_name = new QLineEdit(name, this);
    m_name->setPlaceholderText(QStringLiteral("Enter branch name"));
    m_name->setAccessibleName(QStringLiteral("Branch Name"));
    label->setBuddy(m_name);
    fieldColumn->addWidget(m_name);
    auto* hint = ui::makeLabel(QStringLiteral("Branch names should be descriptive and use hyphens instead of spaces"),
                               ui::TextStyle::Caption, this, true);
    hint->setWordWrap(true);
    fieldColumn->addWidget(hint);
    m_error = ui::makeLabel(QString(), ui::TextStyle::Caption, this, true);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::namedColor(ui::NamedColor::Red).name()));
    m_error->setAccessibleName(QStringLiteral("Branch Error"));
    m_error->hide();
    fieldColumn->addWidget(m_error);
    layout->addLayout(fieldColumn);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    m_create = ui::makeButton(QStringLiteral("Create Branch"), ui::ButtonKind::Prominent, this);
    // QDialog presses a default button on Return. With auto-default left on, Return in the name
    // field could start a second creation besides the one from returnPressed, or press Cancel.
    m_create->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NewBranchSheet::createBranch);
    connect(m_name, &QLineEdit::returnPressed, this, &NewBranchSheet::createBranch);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_create->setEnabled(!text.isEmpty());
        emit nameEdited(text);
    });
    // The initial name was set before textChanged was connected, so the button's first state has
    // to be set by hand. No nameEdited goes out for that name either.
    m_create->setEnabled(!name.isEmpty());
}

QString NewBranchSheet::errorText() const {
    // isHidden() tells whether the label itself was hidden, not whether it is on screen, so the
    // error is also reported while the sheet is not visible.
    return m_error->isHidden() ? QString() : m_error->text();
}

void NewBranchSheet::createBranch() {
    const QString name = m_name->text();
    // Return in the field reaches this method even when the Create button is disabled, so the
    // empty name is checked here too.
    if (name.isEmpty())
        return;
    // The local reference lets the work block capture the runner without capturing the sheet,
    // which may be gone before git finishes.
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this,
        [&git, path = m_path, name] { return git.runGitCommand(createBranchArguments(name), path); },
        [](NewBranchSheet& sheet, const sites::GitCommandResult& result) {
            if (!result.success) {
                sheet.m_error->setText(result.error); // the sheet stays open and says why
                sheet.m_error->show();
                emit sheet.creationFailed();
                return;
            }
            // Listeners hear of the branch before accept() closes the sheet and leads to its
            // deletion.
            emit sheet.created();
            sheet.accept();
        });
}

} // namespace velmora::git::views
