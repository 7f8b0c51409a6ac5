#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace velmora::ui {

// Every prompt of the application goes through here. Prompts are window-modal and asynchronous
// (open(), never a nested event loop): the answer arrives in the callback. A test queues answers
// with setNextAnswer(); a queued answer is delivered on the next turn of the event loop without
// showing anything.
class MessageBox {
public:
    using Button = QMessageBox::StandardButton;
    using Callback = std::function<void(Button)>;

    static void setNextAnswer(Button answer);
    static void clearNextAnswers();
    // The title and text of the last prompt, shown or answered in advance, for tests to read.
    static QString lastTitle();
    static QString lastText();

    // A question with the given buttons; `destructive` marks the button drawn as destructive, and
    // `texts` gives buttons (added to the others) their own titles.
    static void ask(QWidget* parent, const QString& title, const QString& text,
                    QMessageBox::StandardButtons buttons, Button defaultButton, Callback callback,
                    Button destructive = QMessageBox::NoButton, const QMap<Button, QString>& texts = {});
    // A confirmation with a named confirming button and Cancel; the callback gets true on confirm.
    // Tests answer it with setNextAnswer(QMessageBox::Yes) or (QMessageBox::Cancel).
    static void confirm(QWidget* parent, const QString& title, const QString& text,
                        const QString& confirmText, bool destructive, std::function<void(bool)> callback);
    // A message with an OK button, and further buttons given as a standard button with its own text
    // (the callback tells which was pressed).
    static void inform(QWidget* parent, const QString& title, const QString& text, Callback callback = {},
                       const QMap<Button, QString>& extraButtons = {});
    static void warn(QWidget* parent, const QString& title, const QString& text, Callback callback = {});

    // Asks and waits for the answer. Only for start-up, before the event loop runs and before any
    // window exists: everywhere else prompts are asynchronous.
    static Button askBeforeStart(const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, Button defaultButton);
};

// Every open and save panel goes through here, asynchronous like MessageBox. A test queues the
// next chosen path with setNextFileName() (an empty text stands for Cancel).
class FileDialog {
public:
    using Callback = std::function<void(const QString& path)>; // empty when cancelled

    static void setNextFileName(const QString& path);
    static void clearNextFileNames();
    // The caption and the starting folder (or suggested file) of the last panel, shown or answered
    // in advance, for tests to read.
    static QString lastCaption();
    static QString lastDirectory();

    static void openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                         Callback callback);
    // Folders only; `acceptLabel` names the choosing button (empty: the platform's own).
    static void openFolder(QWidget* parent, const QString& caption, const QString& dir, Callback callback,
                           const QString& acceptLabel = {});
    static void saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                         Callback callback);
};

} // namespace velmora::ui
