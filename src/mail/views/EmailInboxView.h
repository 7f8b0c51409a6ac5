#pragma once

#include "mail/EmailRecords.h"
#include "mail/views/EmailDetailView.h"
#include "mail/views/MailViewServices.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmora::mail {

class EmailListModel;
class EmailStore;

// The mail tab: a sidebar with search, site filter, counts and the list of captured messages, and
// the selected message beside it. Every change is a call of an EmailStore operation.
class EmailInboxView : public QWidget {
    Q_OBJECT
public:
    EmailInboxView(EmailStore& store, MailViewServices services, QWidget* parent = nullptr);

    const std::optional<Email>& selectedEmail() const { return m_selected; }
    void selectEmail(const Email& email);
    EmailDetailView* detailView() const { return m_detail; }
    EmailListModel* model() const { return m_model; }
    // The row's context menu, filled for `email` (owned by the caller).
    void fillContextMenu(QMenu* menu, const Email& email);
    // The context menu's export text: header lines, bodies and attachments.
    void exportEmail(const Email& email);

private:
    QWidget* makeSidebar();
    QWidget* makeHeader(QWidget* parent);
    void refresh();
    void refreshSites();
    void showDetail(EmailDetailView::ViewMode mode);

    EmailStore& m_store;
    MailViewServices m_services;
    std::optional<Email> m_selected;
    EmailListModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_header = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sites = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_unread = nullptr;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_markAllRead = nullptr;
    QPushButton* m_clearAll = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    EmailDetailView* m_detail = nullptr;
};

} // namespace velmora::mail
