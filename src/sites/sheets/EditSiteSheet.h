#pragma once

#include "sites/sheets/EditSiteModel.h"
#include "sites/sheets/EditSiteSections.h"

#include <QDialog>

class QPushButton;
class QScrollArea;

namespace velmora::sites::sheets {

// Changes one stored site. The controls write only the model; "Save Changes" validates, writes and
// saves, and closes the sheet; "Cancel" closes it and changes nothing.
class EditSiteSheet : public QDialog {
    Q_OBJECT
public:
    EditSiteSheet(ModelContext& context, ProjectSite& site, EditSiteModel::CertificateWork certificateWork,
                  QWidget* parent = nullptr);

    EditSiteModel& model() { return *m_model; }
    const EditSiteForm& form() const { return m_form; }
    QPushButton* saveButton() const { return m_save; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectForm();
    void fillPickers();
    void chooseFolder();
    void refresh();
    void refreshRuntimes();
    void refreshProjectType();
    void refreshOrganization();

    ModelContext& m_context;
    EditSiteModel* m_model;
    EditSiteForm m_form;
    QPushButton* m_save = nullptr;
    QScrollArea* m_scroll = nullptr;
    QStringList m_shownTabs; // the chips are rebuilt only when the list changes
};

// Opens the sheet for the site over `parent`.
void openEditSiteSheet(ModelContext& context, ProjectSite& site,
                       EditSiteModel::CertificateWork certificateWork, QWidget* parent);

} // namespace velmora::sites::sheets
