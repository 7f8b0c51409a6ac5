#pragma once

#include "sites/sheets/NewRailsProjectModel.h"

#include <QDialog>
#include <QFrame>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace velmora::sites::sheets {

class ErrorRow;

// One selectable template: its name and description, a check mark and an accent outline while
// chosen. A click, Space or Return chooses it.
class TemplateSelectionRow : public QFrame {
    Q_OBJECT
public:
    TemplateSelectionRow(RailsTemplate templ, QWidget* parent);

    RailsTemplate railsTemplate() const { return m_template; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RailsTemplate m_template;
    bool m_selected = false;
    QLabel* m_check;
};

// The sheet that generates a new Rails application (500 x 600): name, parent folder, template,
// Ruby environment and an optional version for .ruby-version.
class NewRailsProjectSheet : public QDialog {
    Q_OBJECT
public:
    NewRailsProjectSheet(NewRailsProjectServices services,
                         NewRailsProjectModel::ProjectCreated onProjectCreated, QWidget* parent);

    NewRailsProjectModel& model() { return *m_model; }

private:
    QWidget* buildDetails();
    QWidget* buildTemplates();
    QWidget* buildEnvironment();
    void buildFooter(QHBoxLayout* layout);
    void chooseParentDirectory();
    void render();

    NewRailsProjectModel* m_model;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_parent = nullptr;
    QLabel* m_preview = nullptr;
    QList<TemplateSelectionRow*> m_templates;
    QWidget* m_noEnvironments = nullptr;
    QWidget* m_pickerBox = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_summaryRow = nullptr;
    QLabel* m_summary = nullptr;
    QCheckBox* m_useCustomVersion = nullptr;
    QWidget* m_versionBox = nullptr;
    QLineEdit* m_version = nullptr;
    QWidget* m_errorSection = nullptr;
    ErrorRow* m_error = nullptr;
    QWidget* m_progressSection = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_create = nullptr;
};

// Opens the sheet over `parent`. The new project's folder goes to `onProjectCreated`, also when
// the generation ends after the sheet was closed, unless `parent` is gone by then.
NewRailsProjectSheet*
openNewRailsProjectSheet(QWidget* parent, NewRailsProjectServices services,
                         std::function<void(const QString& projectPath)> onProjectCreated);

} // namespace velmora::sites::sheets
