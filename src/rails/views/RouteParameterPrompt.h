#pragma once

#include "rails/RoutesListing.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {
class ProjectSite;
}

namespace velmora::rails::views {

// "Route Parameters": one field per parameter of the route's path (with a "Use" button for a
// well-known name), an HTTPS switch for a site served with TLS, and the URL as it will be opened.
// "Open in Browser" is enabled once every parameter but the format has a value. The values edit
// the route row's own copy, so they are there again when the prompt reopens.
class RouteParameterPrompt : public QDialog {
    Q_OBJECT
public:
    RouteParameterPrompt(const RailsRoute& route, const ProjectSite& site, QHash<QString, QString> values,
                         QWidget* parent = nullptr);

    QString preview() const;
    QUrl url() const;
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }
    QPushButton* exampleButton(const QString& name) const { return m_examples.value(name); }
    QPushButton* openButton() const { return m_open; }
    QCheckBox* httpsSwitch() const { return m_https; }
    QLabel* portLabel() const { return m_port; }

signals:
    void valuesEdited(const QHash<QString, QString>& values);
    void openRequested(const QUrl& url);

private:
    QWidget* buildFields();
    void setValue(const QString& name, const QString& value);
    void refresh();
    bool useHttps() const;

    RailsRoute m_route;
    QString m_domain;
    bool m_hasSSL = false;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    QHash<QString, QString> m_values;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QPushButton*> m_examples;
    QCheckBox* m_https = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace velmora::rails::views
