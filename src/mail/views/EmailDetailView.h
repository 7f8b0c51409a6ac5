#pragma once

#include "mail/EmailRecords.h"
#include "mail/views/MailViewServices.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QStackedWidget;

namespace velmora::mail {

// One captured message: its header, attachments, a switch between four views of the body and an
// Actions menu. It shows the record it was given and changes nothing.
class EmailDetailView : public QWidget {
    Q_OBJECT
public:
    enum class ViewMode { Html, Text, Decoded, Raw };
    static QString rawValue(ViewMode mode);
    static std::optional<ViewMode> modeFromRawValue(const QString& raw);

    EmailDetailView(const Email& email, MailViewServices services, QWidget* parent = nullptr);

    const Email& email() const { return m_email; }
    ViewMode viewMode() const { return m_mode; }
    void setViewMode(ViewMode mode);
    QWidget* currentBody() const;

    void copySubject();
    void copyFromAddress();
    void exportEmail();
    void showHeaders();

private:
    QWidget* makeHeader();
    QWidget* makeToolbar();
    QWidget* makeBody(ViewMode mode);
    QWidget* makeHtmlBody();
    QWidget* makeDecodedBody();

    Email m_email;
    MailViewServices m_services;
    ViewMode m_mode = ViewMode::Html;
    QButtonGroup* m_modeButtons = nullptr;
    QStackedWidget* m_bodies = nullptr;
};

} // namespace velmora::mail
