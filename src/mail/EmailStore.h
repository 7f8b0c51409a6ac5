#pragma once

#include "mail/EmailRecords.h"
#include "platform/JobTracker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {
class NotificationCenter;
}

namespace velmora::mail {

class EmailStorageManager;

// The observable model behind the mail screens: the loaded messages (newest first, new arrivals in
// front), the filters, and the unread count. Lives on the main thread; the database work runs on
// the storage queue and comes back here.
class EmailStore : public QObject {
    Q_OBJECT
public:
    static const QString kAllSites;

    EmailStore(EmailStorageManager& storage, NotificationCenter& notifications, int loadLimit = 100,
               QObject* parent = nullptr);

    const QList<Email>& emails() const { return m_emails; }
    const std::optional<Email>& selectedEmail() const { return m_selectedEmail; }
    void setSelectedEmail(const std::optional<Email>& email);
    bool isRefreshing() const { return m_isRefreshing; }
    int unreadCount() const { return m_unreadCount; }
    const QString& selectedSiteFilter() const { return m_selectedSiteFilter; }
    void setSelectedSiteFilter(const QString& site);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    QList<Email> filteredEmails() const;
    QStringList availableSites() const;
    static bool passesFilters(const Email& email, const QString& site, const QString& search);

    void refreshEmails();
    void markAsRead(const Email& email);
    void markAsUnread(const Email& email);
    void deleteEmail(const Email& email);
    void markAllAsRead();
    void clearAllEmails();
    // The loaded messages leave out their raw text (the largest part of a message); the message
    // view asks for it here, and `done` runs on the main thread.
    void loadRawContent(const QUuid& id, QObject* receiver, std::function<void(QString)> done);

signals:
    void emailsChanged();
    void selectedEmailChanged();
    void isRefreshingChanged(bool refreshing);
    void unreadCountChanged(int count);
    void selectedSiteFilterChanged(const QString& site);
    void searchTextChanged(const QString& text);
    void filtersChanged();

private:
    void load(bool refreshing);
    void setEmails(QList<Email> emails);
    void setRefreshing(bool refreshing);
    void updateUnreadCount();
    void setRead(const Email& email, bool read);
    void onEmailReceived(const Email& email);

    EmailStorageManager& m_storage;
    int m_loadLimit;
    QList<Email> m_emails;
    std::optional<Email> m_selectedEmail;
    bool m_isRefreshing = false;
    int m_unreadCount = 0;
    QString m_selectedSiteFilter = kAllSites;
    QString m_searchText;
    JobTracker m_loads; // a load, or the reload after marking all as read
    QList<Email> m_arrivedDuringLoad; // put back in front when a reload that began earlier lands
};

} // namespace velmora::mail
