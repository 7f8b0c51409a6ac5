#pragma once

#include "sites/sheets/AddSiteOptions.h"

#include <QMap>
#include <QUuid>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::sites::sheets {

class AddSiteWizardModel;
class OptionCard;

// The template step: one card per kind of site.
class TemplateStep : public QWidget {
    Q_OBJECT
public:
    TemplateStep(AddSiteWizardModel& model, QWidget* parent = nullptr);
    void refresh();
    OptionCard* card(SiteTemplate value) const { return m_cards.value(value); }

private:
    AddSiteWizardModel& m_model;
    QMap<SiteTemplate, OptionCard*> m_cards;
};

// The framework step: the application type, the front-end presets and the custom pickers.
class FrameworkStep : public QWidget {
    Q_OBJECT
public:
    FrameworkStep(AddSiteWizardModel& model, QWidget* parent = nullptr);
    void refresh();
    OptionCard* typeCard(RailsConfiguration value) const { return m_types.value(value); }
    OptionCard* presetRow(RailsPreset value) const { return m_presets.value(value); }
    QComboBox* cssPicker() const { return m_css; }
    QComboBox* jsPicker() const { return m_js; }
    QWidget* frontendSection() const { return m_frontend; }
    QWidget* customSection() const { return m_custom; }

private:
    QWidget* buildTypes();
    QWidget* buildFrontend();
    QWidget* buildCustom();

    AddSiteWizardModel& m_model;
    QMap<RailsConfiguration, OptionCard*> m_types;
    QMap<RailsPreset, OptionCard*> m_presets;
    QMap<RailsPreset, QLabel*> m_checkmarks;
    QWidget* m_frontend = nullptr;
    QWidget* m_custom = nullptr;
    QComboBox* m_css = nullptr;
    QComboBox* m_js = nullptr;
};

// The configuration step: name, folder, Ruby environment, git choice and the command preview.
// The buttons that open pickers and sheets are the wizard's to connect.
class ConfigurationStep : public QWidget {
    Q_OBJECT
public:
    ConfigurationStep(AddSiteWizardModel& model, QWidget* parent = nullptr);
    void refresh();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* pathField() const { return m_path; }
    QPushButton* folderButton() const { return m_folder; }
    QPushButton* createProjectButton() const { return m_createProject; }
    QPushButton* cloneButton() const { return m_clone; }
    QWidget* rubySection() const { return m_rubySection; }
    QComboBox* rubyPicker() const { return m_ruby; }
    QCheckBox* gitToggle() const { return m_git; }
    QWidget* previewSection() const { return m_previewSection; }
    QLabel* preview() const { return m_preview; }

private:
    QWidget* buildName();
    QWidget* buildPath();
    QWidget* buildRuby();
    QWidget* buildPreview();
    void refreshRubyPicker();

    AddSiteWizardModel& m_model;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_createProject = nullptr;
    QPushButton* m_clone = nullptr;
    QWidget* m_rubySection = nullptr;
    QWidget* m_rubyNeeded = nullptr; // shown instead of the picker while there is no Ruby environment
    QComboBox* m_ruby = nullptr;
    QList<QUuid> m_rubyIds; // the picker's entries after "Select Ruby Environment"
    QCheckBox* m_git = nullptr;
    QWidget* m_previewSection = nullptr;
    QLabel* m_preview = nullptr;
};

} // namespace velmora::sites::sheets
