/*
 * Keeps the loaded messages in memory for the mail screens and passes each change on to the
 * storage queue. Requests go through EmailStorageManager::run(), whose results come back on the
 * main thread, where m_emails, the selection and the unread count are changed and the signals
 * sent. Changes to stored mail are applied here only after the database reports success; a failure
 * is logged and leaves the list alone. Loads carry a ticket from m_loads, so a result that a newer
 * load has overtaken is thrown away.
 */
#include "mail/EmailStore.h"

#include "mail/EmailStorageManager.h"
#include "mail/MailLog.h"
#include "platform/NotificationCenter.h"

#include <QSet>

#include <algorithm>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
}

// The filter value for no restriction: passesFilters() skips the site comparison for it, and
// availableSites() offers it first.
const QString EmailStore::kAllSites = u"All Sites"_s;

EmailStore::EmailStore(EmailStorageManager& storage, NotificationCenter& notifications, int loadLimit,
                       QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_loadLimit(loadLimit) {
    // The observer is in place before the first load begins, so mail announced while that load
    // runs reaches onEmailReceived() and can be merged into its result.
    notifications.addObserver(u"emailReceived"_s, this, [this](const Notification& n) {
        // Only an object that holds exactly an Email is taken; one that could merely be converted
        // is ignored.
        if (n.object.canConvert<Email>() && n.object.metaType() == QMetaType::fromType<Email>())
            onEmailReceived(n.object.value<Email>());
    });
    load(false);
}

// Setting an equal value sends no signal, so a view may write back what it was just told without
// starting a loop. The other setters here work the same way.
void EmailStore::setSelectedEmail(const std::optional<Email>& email) {
    if (m_selectedEmail == email)
        return;
    m_selectedEmail = email;
    emit selectedEmailChanged();
}

void EmailStore::setSelectedSiteFilter(const QString& site) {
    if (m_selectedSiteFilter == site)
        return;
    m_selectedSiteFilter = site;
    emit selectedSiteFilterChanged(site);
    // Sent besides the specific signal, so code showing filteredEmails() can listen to this one
    // for both the site and the search text.
    emit filtersChanged();
}

void EmailStore::setSearchText(const QString& text) {
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchTextChanged(text);
    emit filtersChanged();
}

// The site must match exactly; the search is a plain substring test that ignores case, so "inv"
// finds the subject "Invoice". It covers the subject, the sender's address and both bodies, the
// HTML one as source, markup included. One hit is enough, and an empty search passes everything
// from the site.
bool EmailStore::passesFilters(const Email& e, const QString& site, const QString& search) {
    if (site != kAllSites && e.siteId != site)
        return false;
    if (search.isEmpty())
        return true;
    const auto has = [&search](const QString& text) { return text.contains(search, Qt::CaseInsensitive); };
    return has(e.subject) || has(e.from.email) || (e.textBody && has(*e.textBody)) ||
           (e.htmlBody && has(*e.htmlBody));
}

QList<Email> EmailStore::filteredEmails() const {
    QList<Email> out;
    for (const auto& e : m_emails)
        if (passesFilters(e, m_selectedSiteFilter, m_searchText))
            out.append(e);
    return out;
}

// Built from the loaded messages, not the database, so a site whose mail lies beyond the load
// limit is not listed.
QStringList EmailStore::availableSites() const {
    QSet<QString> seen;
    QStringList sites;
    for (const auto& e : m_emails)
        if (!seen.contains(e.siteId)) {
            seen.insert(e.siteId);
            sites.append(e.siteId);
        }
    std::sort(sites.begin(), sites.end()); // ordinal, not locale-aware
    // Added after sorting, so it stays first whatever the site names are.
    sites.prepend(kAllSites);
    return sites;
}

// Starts a new ticket, which makes the result of a load still under way stale. The list on show
// stays until the new one arrives in setEmails().
void EmailStore::load(bool refreshing) {
    const JobTracker::Ticket ticket = m_loads.start();
    m_arrivedDuringLoad.clear();
    if (refreshing)
        setRefreshing(true);
    // Copied because the work runs on the storage queue, while the store's fields belong to the
    // main thread.
    const int limit = m_loadLimit;
    m_storage.run<QList<Email>>(
        [limit](EmailStorageManager& s) {
            return s.getEmailsNow(std::nullopt, limit, EmailStorageManager::RawContent::Omitted);
        },
        this,
        [this, ticket, refreshing](QList<Email> loaded) {
            // Checked before anything is touched: m_arrivedDuringLoad now belongs to the newer
            // load.
            if (ticket.isStale())
                return; // a newer load is on its way
            // Mail that arrived while this load ran may be missing from it.
            for (auto it = m_arrivedDuringLoad.rbegin(); it != m_arrivedDuringLoad.rend(); ++it)
                if (std::none_of(loaded.begin(), loaded.end(),
                                 [&](const Email& e) { return e.id == it->id; }))
                    loaded.prepend(*it);
            m_arrivedDuringLoad.clear();
            setEmails(std::move(loaded));
            if (refreshing)
                setRefreshing(false);
        });
}

void EmailStore::refreshEmails() {
    load(true);
}

// The list is replaced before emailsChanged goes out, so listeners that call emails() see the new
// one.
void EmailStore::setEmails(QList<Email> emails) {
    m_emails = std::move(emails);
    emit emailsChanged();
    updateUnreadCount();
}

void EmailStore::setRefreshing(bool refreshing) {
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    emit isRefreshingChanged(refreshing);
}

// Counts afresh instead of adding and subtracting, so it is right after any kind of change to
// m_emails; the signal goes out only when the number differs.
void EmailStore::updateUnreadCount() {
    const int count =
        int(std::count_if(m_emails.begin(), m_emails.end(), [](const Email& e) { return !e.isRead; }));
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    emit unreadCountChanged(count);
}

// Shows the message at once without asking the database, and also remembers it, because a load
// already running may have read the table before the message was in it.
void EmailStore::onEmailReceived(const Email& email) {
    m_emails.prepend(email);
    m_arrivedDuringLoad.append(email);
    emit emailsChanged();
    updateUnreadCount();
}

// The message is captured by value, since the answer comes after this call has returned. By then
// it may have left m_emails; in that case no entry changes and emailsChanged is not sent.
void EmailStore::setRead(const Email& email, bool read) {
    const QUuid id = email.id;
    m_storage.run<StorageResult>(
        [id, read](EmailStorageManager& s) { return read ? s.markAsReadNow(id) : s.markAsUnreadNow(id); },
        this,
        [this, email, read](StorageResult result) {
            if (!result) {
                mailLog((read ? u"Failed to mark email as read: "_s : u"Failed to mark email as unread: "_s) +
                        result.error().message());
                return;
            }
            for (auto& e : m_emails)
                if (e.id == email.id) {
                    e = email;
                    e.isRead = read;
                    emit emailsChanged();
                    break;
                }
            updateUnreadCount();
        });
}

void EmailStore::markAsRead(const Email& email) {
    setRead(email, true);
}

void EmailStore::markAsUnread(const Email& email) {
    setRead(email, false);
}

void EmailStore::deleteEmail(const Email& email) {
    const QUuid id = email.id;
    m_storage.run<StorageResult>([id](EmailStorageManager& s) { return s.deleteEmailNow(id); }, this,
                                 [this, id](StorageResult result) {
                                     if (!result) {
                                         mailLog(u"Failed to delete email: "_s + result.error().message());
                                         return;
                                     }
                                     m_emails.removeIf([&id](const Email& e) { return e.id == id; });
                                     // The selection is dropped before emailsChanged, so its
                                     // listeners do not find the deleted message still selected.
                                     if (m_selectedEmail && m_selectedEmail->id == id)
                                         setSelectedEmail(std::nullopt);
                                     emit emailsChanged();
                                     updateUnreadCount();
                                 });
}

// Marks the unread messages of the loaded list, whose ids are gathered here on the main thread.
// Marking and reloading form one job on the queue, so the reload sees the new marks.
void EmailStore::markAllAsRead() {
    QList<QUuid> unread;
    for (const auto& e : m_emails)
        if (!e.isRead)
            unread.append(e.id);
    // Makes a load begun earlier stale; its list could still show the old read marks.
    const JobTracker::Ticket ticket = m_loads.start();
    m_arrivedDuringLoad.clear();
    const int limit = m_loadLimit;
    m_storage.run<QList<Email>>(
        [unread, limit](EmailStorageManager& s) {
            for (const auto& id : unread)
                (void)s.markAsReadNow(id); // one failure does not stop the others; the reload shows the truth
            return s.getEmailsNow(std::nullopt, limit, EmailStorageManager::RawContent::Omitted);
        },
        this,
        [this, ticket](QList<Email> loaded) {
            if (ticket.isCurrent())
                setEmails(std::move(loaded));
        });
}

// The result is tied to `receiver`, not to the store: if the receiver is gone by then, `done` is
// not called.
void EmailStore::loadRawContent(const QUuid& id, QObject* receiver, std::function<void(QString)> done) {
    m_storage.run<QString>([id](EmailStorageManager& s) { return s.rawContentNow(id); }, receiver,
                           std::move(done));
}

// The selection and the list are emptied only once the database is; setEmails() then also brings
// the unread count to zero.
void EmailStore::clearAllEmails() {
    m_storage.run<StorageResult>([](EmailStorageManager& s) { return s.clearAllEmailsNow(); }, this,
                                 [this](StorageResult result) {
                                     if (!result) {
                                         mailLog(u"Failed to clear all emails: "_s +
                                                 result.error().message());
                                         return;
                                     }
                                     setSelectedEmail(std::nullopt);
                                     setEmails({});
                                 });
}

} // namespace velmora::mail
