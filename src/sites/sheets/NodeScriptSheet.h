/*
 * Shows a project's scripts in a dialog and reports the chosen one through a callback. The state
 * lives in the model; the widget pointers are kept so that refresh() can redraw them from it.
 */
#pragma once

#include "sites/sheets/NodeScriptModel.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora::sites::sheets {

class ErrorRow;

// Picks one of a project's package.json scripts and hands it back as a site process.
class NodeScriptSheet : public QDialog {
    Q_OBJECT
public:
    using ScriptSelected = std::function<void(const ProjectProcess& process)>;

    NodeScriptSheet(const ProjectSite& site, const QMap<QString, QString>& availableScripts,
                    ScriptSelected onScriptSelected, QWidget* parent = nullptr);

    NodeScriptModel& model() { return *m_model; }
    // Null when no script has that name.
    QPushButton* scriptRow(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* makeScriptRow(const QString& name, QWidget* parent);
    void addCommandBlock(QVBoxLayout* body);
    void addProcessTypeBlock(QVBoxLayout* body);
    void refresh();
    void createProcess();

    // Child of the sheet and destroyed with it, so a reference from model() must not be kept
    // longer.
    NodeScriptModel* m_model;
    // May be empty; the sheet then just closes on success.
    ScriptSelected m_onScriptSelected;
    QMap<QString, QPushButton*> m_rows;
    QLineEdit* m_command = nullptr;
    QCheckBox* m_web = nullptr;
    QLabel* m_webNote = nullptr;
    QWidget* m_errorDivider = nullptr;
    // Hidden together with the divider above it while there is no error.
    QWidget* m_errorHolder = nullptr;
    ErrorRow* m_error = nullptr;
    QPushButton* m_create = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Opens the sheet over `parent`.
void openNodeScriptSheet(const ProjectSite& site, const QMap<QString, QString>& scripts, QWidget* parent,
                         NodeScriptSheet::ScriptSelected onScriptSelected);

} // namespace velmora::sites::sheets
