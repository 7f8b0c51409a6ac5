/*
 * Funnels message boxes and file panels through two helpers, show() and choosePath(), which the
 * public functions call with different buttons or modes. Each helper first records what it was
 * asked, then either takes the front of a queue of prepared answers or opens a real dialog that
 * deletes itself on close. The queues and the last texts are shared by the whole process, so they
 * carry over from one prompt to the next until consumed, cleared or overwritten.
 */
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>

namespace velmora::ui {

namespace {

// Answers queued by tests; the application never fills them, so they stay empty outside tests.
std::deque<MessageBox::Button> g_answers;
// Taken in the order queued, one per panel, separately from the message box answers.
std::deque<QString> g_fileNames;
QString g_lastTitle;
QString g_lastText;
QString g_lastCaption;
QString g_lastDirectory;

// Runs the call on a later turn of the event loop, so the caller has returned first, as it would
// with a real dialog. The call is dropped if the parent was destroyed meanwhile. hadParent tells
// that case from a prompt that never had a parent, where the guard is null from the start and the
// call must still run.
void deliverLater(QWidget* parent, std::function<void()> call) {
    QPointer<QWidget> guard(parent);
    const bool hadParent = parent != nullptr;
    QTimer::singleShot(0, [guard, hadParent, call = std::move(call)] {
        if (!hadParent || guard)
            call();
    });
}

// The callback may be empty. A non-empty yesText requires Yes among the buttons, because button()
// returns null for one that isn't in the box.
void show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
          QMessageBox::StandardButtons buttons, MessageBox::Button defaultButton,
          MessageBox::Callback callback, MessageBox::Button destructive, const QString& yesText = {},
          const QMap<MessageBox::Button, QString>& extraButtons = {}) {
    // Recorded before the queue is looked at, so the texts can be read whether or not a box is
    // shown.
    g_lastTitle = title;
    g_lastText = text;
    if (!g_answers.empty()) {
        const MessageBox::Button answer = g_answers.front();
        g_answers.pop_front();
        deliverLater(parent, [callback, answer] {
            if (callback)
                callback(answer);
        });
        return;
    }
    // The extra buttons must be part of the set before the box is built, since the loop further
    // down looks each one up to rename it.
    for (auto extra = extraButtons.begin(); extra != extraButtons.end(); ++extra)
        buttons |= extra.key();
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // prompts name outside things (a domain, a version, a file)
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setDefaultButton(defaultButton);
    if (!yesText.isEmpty())
        box->button(QMessageBox::Yes)->setText(yesText);
    for (auto extra = extraButtons.begin(); extra != extraButtons.end(); ++extra)
        box->button(extra.key())->setText(extra.value());
    // Runs after the renaming, so the accessible names carry the final texts, such as "Quit" in
    // place of the standard Yes.
    for (QAbstractButton* button : box->buttons())
        button->setAccessibleName(button->text());
    // NoButton finds no button, so nothing is marked. The property is set before the box opens
    // because the application's style reads it when a widget is polished.
    if (QAbstractButton* danger = box->button(destructive))
        danger->setProperty("kind", QStringLiteral("destructive"));
    // The dialog's result code is ignored and the answer is read from the clicked button. If none
    // was clicked, the callback gets NoButton.
    QObject::connect(box, &QMessageBox::finished, box, [box, callback](int) {
        if (callback)
            callback(box->standardButton(box->clickedButton()));
    });
    box->open();
}

struct PanelKind {
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept;
    // Left empty, the panel keeps its default label.
    QString acceptLabel = {};
};

// Unlike show(), this calls the callback without testing it, so callers must pass one that holds a
// function.
void choosePath(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                const PanelKind& kind, FileDialog::Callback callback) {
    g_lastCaption = caption;
    g_lastDirectory = dir;
    if (!g_fileNames.empty()) {
        const QString path = g_fileNames.front();
        g_fileNames.pop_front();
        // An empty queued path goes through unchanged, and reads as a cancelled panel.
        deliverLater(parent, [callback, path] { callback(path); });
        return;
    }
    auto* dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(kind.mode);
    dialog->setAcceptMode(kind.accept);
    if (kind.mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!kind.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, kind.acceptLabel);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, callback](int result) {
        const QStringList files = dialog->selectedFiles();
        // A selection can exist even when the panel was cancelled, so the result is checked as
        // well. Only the first path is passed on.
        callback(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

} // namespace

// Draws on the same answer queue as the asynchronous prompts, but returns the answer directly.
// Without a queued one, exec() runs a nested event loop until the box closes, so the box can live
// on the stack.
MessageBox::Button MessageBox::askBeforeStart(const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons, Button defaultButton) {
    g_lastTitle = title;
    g_lastText = text;
    if (!g_answers.empty()) {
        const Button answer = g_answers.front();
        g_answers.pop_front();
        return answer;
    }
    QMessageBox box(QMessageBox::Warning, title, text, buttons);
    box.setDefaultButton(defaultButton);
    for (QAbstractButton* button : box.buttons())
        button->setAccessibleName(button->text());
    box.exec();
    return box.standardButton(box.clickedButton());
}

void MessageBox::setNextAnswer(Button answer) {
    g_answers.push_back(answer);
}
void MessageBox::clearNextAnswers() {
    g_answers.clear();
}
QString MessageBox::lastTitle() {
    return g_lastTitle;
}
QString MessageBox::lastText() {
    return g_lastText;
}

void MessageBox::ask(QWidget* parent, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons, Button defaultButton, Callback callback,
                     Button destructive, const QMap<Button, QString>& texts) {
    show(parent, QMessageBox::Question, title, text, buttons, defaultButton, std::move(callback),
         destructive, {}, texts);
}

void MessageBox::confirm(QWidget* parent, const QString& title, const QString& text,
                         const QString& confirmText, bool destructive, std::function<void(bool)> callback) {
    // Cancel is the default, so pressing Enter straight away does not confirm. Any answer but Yes
    // becomes false: Yes titled "Quit" gives true, while Cancel or no button gives false. The
    // wrapper is never empty, so the given callback itself must hold a function.
    show(
        parent, QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::Cancel,
        QMessageBox::Cancel, [callback = std::move(callback)](Button b) { callback(b == QMessageBox::Yes); },
        destructive ? QMessageBox::Yes : QMessageBox::NoButton, confirmText);
}

void MessageBox::inform(QWidget* parent, const QString& title, const QString& text, Callback callback,
                        const QMap<Button, QString>& extraButtons) {
    // Extra buttons join OK, which stays the default.
    show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, std::move(callback),
         QMessageBox::NoButton, {}, extraButtons);
}

void MessageBox::warn(QWidget* parent, const QString& title, const QString& text, Callback callback) {
    show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, std::move(callback),
         QMessageBox::NoButton);
}

void FileDialog::setNextFileName(const QString& path) {
    g_fileNames.push_back(path);
}
void FileDialog::clearNextFileNames() {
    g_fileNames.clear();
}
QString FileDialog::lastCaption() {
    return g_lastCaption;
}
QString FileDialog::lastDirectory() {
    return g_lastDirectory;
}

void FileDialog::openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                          Callback callback) {
    choosePath(parent, caption, dir, filter, {QFileDialog::ExistingFile, QFileDialog::AcceptOpen},
               std::move(callback));
}

void FileDialog::openFolder(QWidget* parent, const QString& caption, const QString& dir, Callback callback,
                            const QString& acceptLabel) {
    choosePath(parent, caption, dir, {}, {QFileDialog::Directory, QFileDialog::AcceptOpen, acceptLabel},
               std::move(callback));
}

void FileDialog::saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                          Callback callback) {
    // AnyFile allows a name that doesn't exist yet, which saving needs.
    choosePath(parent, caption, dir, filter, {QFileDialog::AnyFile, QFileDialog::AcceptSave},
               std::move(callback));
}

} // namespace velmora::ui
