#pragma once

#include "settings/KnownApplications.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {


// Names an application: a menu of names and, for "Custom", a program path with "Browse". A mark
// beside the title tells whether the chosen application is installed. It owns no setting: the
// owner feeds the two values in and stores what the control signals.
class ApplicationPicker : public QWidget {
    Q_OBJECT
public:
    enum class ValidationStatus { Unknown, Valid, Invalid };

    ApplicationPicker(const QString& title, const QStringList& applications, ApplicationLocator locator,
                      QWidget* parent = nullptr);

    QString selectedApp() const { return m_selectedApp; }
    QString customPath() const { return m_customPath; }
    void setSelectedApp(const QString& name);
    void setCustomPath(const QString& path);
    void selectApplication(const QString& name); // a menu choice
    ValidationStatus validationStatus() const { return m_status; }

signals:
    void selectedAppChanged(const QString& name);
    void customPathChanged(const QString& path);

private:
    void validateSelection();
    void refresh();
    void browse();

    QStringList m_applications;
    ApplicationLocator m_locator;
    QString m_selectedApp;
    QString m_customPath;
    ValidationStatus m_status = ValidationStatus::Unknown;
    QLabel* m_statusIcon;
    QPushButton* m_menuButton;
    QLineEdit* m_pathField;
    QPushButton* m_browseButton;
};

} // namespace velmora
