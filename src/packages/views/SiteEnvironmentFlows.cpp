// The Environment tab's reading, saving, list edits and row editing.
#include "packages/views/AddVariableSheet.h"
#include "packages/views/EnvRows.h"
#include "packages/views/SiteEnvironmentView.h"
#include "packages/views/TabKit.h"
#include "platform/MainThread.h"
#include "ui/Dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

namespace velmora::packages::views {

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Skipping them keeps such a change from re-reading the file and replacing edits in
// progress.
void SiteEnvironmentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reloadEnvFile();
}

QString SiteEnvironmentView::envFilePath() const {
    return QDir(m_projectPath).filePath(QStringLiteral(".env"));
}

// Reads on the worker and applies the result on the view's side, through a guard that covers the
// view being destroyed meanwhile. A successful read replaces the working list, so unsaved edits go
// with it.
void SiteEnvironmentView::reloadEnvFile() {
    m_loading = true;
    m_error.reset();
    // Taken before the work is queued, so each reload can be told apart from later ones.
    const JobTracker::Ticket job = m_readJobs.start();
    refresh();
    QPointer<SiteEnvironmentView> guard(this);
    m_work.async([guard, job, path = m_projectPath] {
        auto read = readEnvFile(path);
        postTo(guard, [job, read = std::move(read)](SiteEnvironmentView& view) {
            // A superseded read leaves m_loading alone too, because the newer read is the one that
            // ends the loading state.
            if (job.isStale())
                return;
            if (read) {
                view.m_document = read.value();
                // The working list and the baseline start out equal; later edits touch only
                // m_variables.
                view.m_variables = view.m_original = view.m_document.variables();
                view.m_rowCopies.clear();
                view.m_revealed.clear();
                view.m_editing.reset();
            } else {
                view.m_error = read.error(); // the lists keep what they held
            }
            view.m_loading = false;
            view.refresh();
            // Sent after success and failure alike, and last, so the view is not used after its
            // receivers have run.
            emit view.loaded();
        });
    });
}

void SiteEnvironmentView::saveEnvFile() {
    save(false);
}

// Lets one save run at a time. Requests arriving meanwhile set a flag rather than a count, so
// three of them lead to one further save, which takes the variables as they are by then.
void SiteEnvironmentView::save(bool overwrite) {
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    m_saving = true;
    QPointer<SiteEnvironmentView> guard(this);
    // The worker gets copies of the document and the variables, so typing during the save cannot
    // alter what is being written.
    m_work.async([guard, path = m_projectPath, document = m_document, snapshot = m_variables, overwrite] {
        auto saved = packages::saveEnvFile(path, document, snapshot, overwrite);
        postTo(guard, [saved = std::move(saved), snapshot](SiteEnvironmentView& view) {
            // Cleared before the follow-up below, which would otherwise only set the flag again.
            view.m_saving = false;
            // A save asked for meanwhile goes on from this one's result; after a failure it is
            // dropped, and the failure is what the user answers.
            const bool saveAgain = std::exchange(view.m_saveAgain, false) && saved.ok();
            if (saved) {
                // The next save has to build on the document just written, not on the one read
                // earlier.
                view.m_document = saved.value();
                view.m_original = snapshot; // edits made while saving stay unsaved
            } else if (saved.error().kind == EnvSaveFailure::Kind::ChangedOnDisk) {
                view.askReloadOrOverwrite(saved.error().message);
            } else {
                view.m_error = QStringLiteral("Failed to save: ") + saved.error().message;
                if (saved.error().kind == EnvSaveFailure::Kind::Unreadable)
                    *view.m_error += QStringLiteral(" The file is left as it is; open it in an editor instead.");
            }
            view.refresh();
            const QPointer<SiteEnvironmentView> alive(&view); // a receiver of saved() may close it
            emit view.saved();
            if (saveAgain && alive)
                alive->save(false);
        });
    });
}

// The answer may arrive after the view is gone, hence the guard. Closing the box with neither
// button changes nothing, and the edits stay unsaved.
void SiteEnvironmentView::askReloadOrOverwrite(const QString& message) {
    QPointer<SiteEnvironmentView> guard(this);
    ui::MessageBox::inform(
        this, QStringLiteral("The File Changed on Disk"),
        message + QStringLiteral(" Reload it and lose your unsaved changes, or overwrite it with them?"),
        [guard](ui::MessageBox::Button button) {
            if (!guard)
                return;
            if (button == QMessageBox::Discard)
                guard->reloadEnvFile();
            else if (button == QMessageBox::Save)
                guard->save(true);
        },
        {{QMessageBox::Discard, QStringLiteral("Reload")}, {QMessageBox::Save, QStringLiteral("Overwrite")}});
}

AddVariableSheet* SiteEnvironmentView::addSheet() const {
    return m_sheet.data();
}

// A second call while the sheet is open does nothing. Adding clears the remembered name and value,
// so the next sheet starts empty.
void SiteEnvironmentView::showAddSheet() {
    if (m_sheet)
        return;
    m_sheet = new AddVariableSheet(m_newName, m_newValue, [this](const QString& name, const QString& value) {
        addVariable(name, value);
        m_newName.clear();
        m_newValue.clear();
        if (m_sheet)
            m_sheet->accept();
    }, this);
    // Closing deletes the sheet, which empties m_sheet and lets the next call create a new one.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

// Like updating and deleting, this changes only the list in memory; the file is written by save.
void SiteEnvironmentView::addVariable(const QString& name, const QString& value) {
    packages::addVariable(m_variables, name, value);
    refresh();
}

void SiteEnvironmentView::updateVariable(const EnvironmentVariable& variable) {
    packages::updateVariable(m_variables, variable);
    refresh();
}

// Also drops the row's typed copy and closes the editor if it was open on this row, so neither
// refers to a variable that is gone.
void SiteEnvironmentView::deleteVariable(const QUuid& id) {
    packages::deleteVariable(m_variables, id);
    m_rowCopies.remove(id);
    if (m_editing == id)
        m_editing.reset();
    refresh();
}

void SiteEnvironmentView::setShowAllValues(bool show) {
    m_showAll = show;
    if (m_showValues->isChecked() != show)
        m_showValues->setChecked(show);
    refresh();
}

void SiteEnvironmentView::rowAction(const QUuid& id, EnvRowAction action) {
    switch (action) {
    case EnvRowAction::ToggleValue:
        // remove() reports whether the id was present: the first toggle inserts it, the second
        // takes it out.
        if (!m_revealed.remove(id))
            m_revealed.insert(id);
        refresh();
        break;
    case EnvRowAction::Edit: startEditing(id); break;
    case EnvRowAction::Delete: deleteVariable(id); break;
    }
}

void SiteEnvironmentView::startEditing(const QUuid& id) {
    const QModelIndex index = m_model->indexOf(id);
    const EnvironmentVariable* found = m_model->variableAt(index);
    if (!found)
        return;
    // A copy: making the row current refreshes the list, which replaces its rows.
    const EnvironmentVariable row = *found;
    // Set before the row becomes current, so the refresh this causes already shows the editor and
    // the revealed value.
    m_editing = id;
    m_revealed.insert(id);
    m_list->setCurrentIndex(index);
    m_editName->setText(row.name);
    m_editValue->setPlainText(row.value);
    m_editError->clear();
    // Needed even so, since a row that was already current causes no refresh of its own.
    refresh();
    m_editName->setFocus();
}

// Closes the editor, with or without applying what was typed. If the row has vanished from the
// model, the editor closes and nothing is applied.
void SiteEnvironmentView::finishEditing(bool save) {
    if (!m_editing)
        return;
    const EnvironmentVariable* row = m_model->variableAt(m_model->indexOf(*m_editing));
    if (!row) {
        m_editing.reset();
        refresh();
        return;
    }
    // Keeps the row's id and line number, so the update still refers to the same variable.
    const EnvironmentVariable typed{row->id, m_editName->text(), m_editValue->toPlainText(), row->lineNumber};
    // Checked only when saving. A rejected name returns before m_editing is reset, so the editor
    // stays open with the text and the message.
    if (save && !isWritableVariableName(typed.name)) {
        m_editError->setText(QStringLiteral("\"%1\" is not a valid variable name.").arg(typed.name));
        return;
    }
    m_rowCopies.insert(typed.id, typed); // the row goes on showing what was typed
    m_editing.reset();
    // Without `save` the typed text reaches m_rowCopies alone; m_variables, which is what gets
    // written to the file, keeps its value.
    if (save)
        updateVariable(typed);
    else
        refresh();
}

// The order is the priority: loading hides an earlier error, and an error hides the list even if
// m_variables still holds three entries.
SiteEnvironmentView::State SiteEnvironmentView::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    return m_variables.isEmpty() ? State::Empty : State::List;
}

// Brings every widget in line with the fields, so methods change state first and then call this.
// The model is updated first because the row buttons at the end ask it for the current row and its
// visibility.
void SiteEnvironmentView::refresh() {
    m_model->setVariables(m_variables, m_rowCopies);
    m_model->setRevealed(m_revealed, m_showAll);
    m_spinner->setVisible(m_loading);
    m_reload->setEnabled(!m_loading);
    m_saveAll->setEnabled(!m_loading && !m_variables.isEmpty());
    const int changes = changeCount();
    // One change gives "Save All (1 change)", three give "Save All (3 changes)".
    m_saveAll->setText(!hasUnsavedChanges() ? QStringLiteral("Save All")
                                            : QStringLiteral("Save All (%1 change%2)")
                                                  .arg(changes)
                                                  .arg(changes == 1 ? QString() : QStringLiteral("s")));
    m_saveAll->setAccessibleName(m_saveAll->text());
    m_banner->setVisible(hasUnsavedChanges());
    m_editor->setVisible(m_editing.has_value());
    m_unplaced->setText(unplacedNotice(m_document.unplacedLines()));
    m_unplaced->setVisible(!m_unplaced->text().isEmpty());
    switch (state()) {
    case State::Loading: m_content->showLoading(); break;
    case State::Error: m_content->showError(*m_error); break;
    case State::Empty: m_content->show(m_emptyPage); break;
    case State::List: m_content->show(m_listPage); break;
    }
    const EnvironmentVariable* current = m_model->variableAt(m_list->currentIndex());
    for (QPushButton* button : m_rowButtons) {
        const auto action = EnvRowAction(button->property("envAction").toInt());
        const bool available = current && envRowActions(*m_model, *current).contains(action);
        button->setEnabled(available);
        // With no current row the title is the one for a hidden value, and the button is disabled.
        button->setText(envActionTitle(action, current && m_model->isValueShown(*current)));
        button->setAccessibleName(button->text());
    }
}

} // namespace velmora::packages::views
