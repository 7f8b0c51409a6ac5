#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

// Every open panel and confirmation of the settings screens goes through this wrapper, so a test
// can answer it in advance. The real panels are window-modal and never block: the answer arrives
// in the callback (an absent path when the user cancelled).
class FileDialogs {
public:
    using PathCallback = std::function<void(const std::optional<QString>&)>;
    using ButtonCallback = std::function<void(QMessageBox::StandardButton)>;

    virtual ~FileDialogs() = default;
    virtual void chooseFolder(QWidget* parent, const QString& title, const QString& prompt,
                              PathCallback done);
    virtual void chooseFile(QWidget* parent, const QString& title, const QString& nameFilter,
                            PathCallback done);
    virtual void confirm(QWidget* parent, const QString& title, const QString& text,
                         QMessageBox::StandardButton acceptButton, const QString& acceptText,
                         ButtonCallback done);
};

// Answers from a queue filled by the test; an unexpected panel answers "cancelled".
class ScriptedFileDialogs : public FileDialogs {
public:
    void setNextPath(const std::optional<QString>& path) { m_paths.append(path); }
    void setNextButton(QMessageBox::StandardButton button) { m_buttons.append(button); }
    QStringList titles; // the titles of the panels asked for, in order

    void chooseFolder(QWidget* parent, const QString& title, const QString& prompt,
                      PathCallback done) override;
    void chooseFile(QWidget* parent, const QString& title, const QString& nameFilter,
                    PathCallback done) override;
    void confirm(QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::StandardButton acceptButton, const QString& acceptText,
                 ButtonCallback done) override;

private:
    QList<std::optional<QString>> m_paths;
    QList<QMessageBox::StandardButton> m_buttons;
};

} // namespace velmora
