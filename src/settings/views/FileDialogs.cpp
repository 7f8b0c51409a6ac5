/*
 * Shows window-modal Qt panels and hands the user's answer to a callback, with a scripted variant
 * that answers from queues instead. Both choosers set up a QFileDialog and pass it to one helper,
 * which opens it and turns its result into a path or nullopt; confirm does the like with a message
 * box. The real methods return before the user has answered, while the scripted ones call the
 * callback before they return.
 */
#include "settings/views/FileDialogs.h"

#include <QFileDialog>
#include <QPushButton>

namespace velmora {

namespace {
void openPanel(QFileDialog* dialog, const FileDialogs::PathCallback& done) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        // selectedFiles can name a folder even after a cancel, so the result code is checked as
        // well as the list.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}
} // namespace

void FileDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& prompt,
                               PathCallback done) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, prompt);
    openPanel(dialog, done);
}

void FileDialogs::chooseFile(QWidget* parent, const QString& title, const QString& nameFilter,
                             PathCallback done) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    openPanel(dialog, done);
}

void FileDialogs::confirm(QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButton acceptButton, const QString& acceptText,
                          ButtonCallback done) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Cancel | acceptButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->button(acceptButton)->setText(acceptText);
    box->setDefaultButton(QMessageBox::Cancel);
    // The int from finished is ignored: clickedButton tells which button ended the box, and Escape
    // counts as Cancel.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, done](int) { done(box->standardButton(box->clickedButton())); });
    box->open();
}

// Folder and file requests draw from one queue, so a test fills it in the order the panels will be
// asked for.
void ScriptedFileDialogs::chooseFolder(QWidget*, const QString& title, const QString&, PathCallback done) {
    titles.append(title);
    done(m_paths.isEmpty() ? std::nullopt : m_paths.takeFirst());
}

void ScriptedFileDialogs::chooseFile(QWidget*, const QString& title, const QString&, PathCallback done) {
    titles.append(title);
    done(m_paths.isEmpty() ? std::nullopt : m_paths.takeFirst());
}

void ScriptedFileDialogs::confirm(QWidget*, const QString& title, const QString&, QMessageBox::StandardButton,
                                  const QString&, ButtonCallback done) {
    titles.append(title);
    done(m_buttons.isEmpty() ? QMessageBox::Cancel : m_buttons.takeFirst());
}

} // namespace velmora
