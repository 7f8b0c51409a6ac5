/*
 * Shows the store's filtered messages in a list beside the opened one. User actions call the
 * store, and its signals lead to refresh, which brings the list, filters, counts and buttons in
 * line with it. A row that becomes current goes to selectEmail, which keeps a copy in m_selected,
 * shows it, marks it read and loads its raw text if that is absent. The id in m_selected ties the
 * parts together: it restores the highlight after a reload, keeps that from opening the message
 * again and rejects raw text that arrives too late.
 */
#include "mail/views/EmailInboxView.h"
#include "ui/AccessibleRole.h"

#include "mail/EmailExport.h"
#include "mail/EmailStore.h"
#include "mail/views/EmailDetailView.h"
#include "mail/views/EmailListModel.h"
#include "mail/views/MailPlaceholder.h"
#include "platform/AtomicFile.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
}

// The store is held by reference and used by the handlers, so it must outlive this view. The
// sidebar and the detail stack are built before the signals are connected and refresh runs,
// because refresh uses their widgets unconditionally.
EmailInboxView::EmailInboxView(EmailStore& store, MailViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_services(std::move(services)) {
    setWindowTitle(u"Email Inbox"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    auto* title = new QLabel(u"Email Inbox"_s, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    toolbar->addWidget(title);
    toolbar->addStretch();
    m_markAllRead = new QPushButton(u"Mark All Read"_s, this);
    m_clearAll = new QPushButton(u"Clear All"_s, this);
    for (QPushButton* b : {m_markAllRead, m_clearAll}) {
        b->setAccessibleName(b->text());
        toolbar->addWidget(b);
    }
    connect(m_markAllRead, &QPushButton::clicked, this, [this] { m_store.markAllAsRead(); });
    connect(m_clearAll, &QPushButton::clicked, this, [this] { m_store.clearAllEmails(); });
    layout->addLayout(toolbar);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(makeSidebar());
    m_detailStack = new QStackedWidget(splitter);
    // This page remains at index 0 for good; showDetail adds and removes only the message view
    // behind it.
    m_detailStack->addWidget(makePlaceholder(u"envelope"_s, u"No Email Selected"_s,
                                             u"Select an email from the list to view its contents"_s,
                                             m_detailStack));
    splitter->addWidget(m_detailStack);
    // Extra width goes to the message, while the sidebar stays within its limits of 300 to 400
    // pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({350, 850});
    layout->addWidget(splitter, 1);
    // A braced list has a single element type, so signals looped over here must share one
    // signature.
    for (auto signal : {&EmailStore::emailsChanged, &EmailStore::filtersChanged})
        connect(&m_store, signal, this, &EmailInboxView::refresh);
    connect(&m_store, &EmailStore::unreadCountChanged, this, &EmailInboxView::refresh);
    connect(&m_store, &EmailStore::isRefreshingChanged, this, &EmailInboxView::refresh);
    refresh();
}

// Builds the filter header above a stack of two pages, whose order matters: refresh picks 0 for
// the placeholder and 1 for the list. The model is set before the selection handler is connected,
// since setModel gives the list a new selection model.
QWidget* EmailInboxView::makeSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setMinimumWidth(300);
    sidebar->setMaximumWidth(400);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = makeHeader(sidebar);
    layout->addWidget(m_header);
    m_listStack = new QStackedWidget(sidebar);
    m_listStack->addWidget(makePlaceholder(u"envelope"_s, u"No Emails"_s,
                                           u"Start a Rails site to begin capturing emails"_s, m_listStack));
    m_model = new EmailListModel(this);
    m_list = new QListView(m_listStack);
    m_list->setAccessibleName(u"Emails"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EmailRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setUniformItemSizes(false);
    // A click or the arrow keys open the message that becomes current; Delete removes it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (!index.isValid())
                    return;
                const Email email = index.data(EmailListModel::EmailRole).value<Email>();
                // refresh sets the current row again after a reload. The comparison of ids stops
                // that from reopening the shown message, which would reset its view mode.
                if (!m_selected || m_selected->id != email.id)
                    selectEmail(email);
            });
    auto* remove = new QAction(u"Delete Email"_s, m_list);
    remove->setShortcut(QKeySequence::Delete);
    // The key acts only while the list itself has the focus, so Delete in the search field still
    // edits the text. The action must also be added to the list for its shortcut to work.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, [this] {
        const QModelIndex index = m_list->currentIndex();
        if (index.isValid())
            m_store.deleteEmail(index.data(EmailListModel::EmailRole).value<Email>());
    });
    m_list->addAction(remove);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        // popup returns at once, so the menu can't live on the stack; it deletes itself when it
        // closes. A click below the last row has no valid index and opens none.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillContextMenu(menu, index.data(EmailListModel::EmailRole).value<Email>());
        // The position is in the viewport's coordinates, which is what indexAt takes as well, so
        // the mapping starts from the viewport and not from the list.
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    m_listStack->addWidget(m_list);
    layout->addWidget(m_listStack, 1);
    return sidebar;
}

QWidget* EmailInboxView::makeHeader(QWidget* parent) {
    auto* header = new QFrame(parent);
    header->setObjectName(u"inboxHeader"_s);
    header->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(header);
    layout->setSpacing(8);
    auto* row1 = new QHBoxLayout;
    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(u"Search emails..."_s);
    m_search->setAccessibleName(u"Search emails"_s);
    m_search->setClearButtonEnabled(true);
    // Each change of the text reaches the store, including the setText in refresh; the comparison
    // there keeps that from repeating.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_store.setSearchText(text); });
    m_sites = new ui::ComboBox(header);
    m_sites->setAccessibleName(u"Site"_s);
    m_sites->setToolTip(u"Site"_s);
    m_sites->setFixedWidth(120);
    // activated is raised by the user's choice only. refreshSites can therefore refill the box and
    // set its index without changing the store's filter.
    connect(m_sites, &QComboBox::activated, this,
            [this](int i) { m_store.setSelectedSiteFilter(m_sites->itemText(i)); });
    row1->addWidget(m_search, 1);
    row1->addWidget(m_sites);
    auto* row2 = new QHBoxLayout;
    m_count = new QLabel(header);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_unread = new QLabel(header);
    m_unread->setStyleSheet(u"color: #1f6feb;"_s);
    m_refresh = new QPushButton(u"Refresh"_s, header);
    m_refresh->setAccessibleName(u"Refresh"_s);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_store.refreshEmails(); });
    m_progress = new QProgressBar(header);
    // A range from 0 to 0 makes the bar a busy indicator, as no progress figure is known.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(40, 8);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(u"Refreshing"_s);
    for (QWidget* w : {static_cast<QWidget*>(m_count), static_cast<QWidget*>(m_unread)})
        row2->addWidget(w);
    row2->addStretch();
    row2->addWidget(m_refresh);
    row2->addWidget(m_progress);
    layout->addLayout(row1);
    layout->addLayout(row2);
    return header;
}

// Refills the box only when the names or their order differ, so an ordinary refresh leaves its
// items alone.
void EmailInboxView::refreshSites() {
    const QStringList sites = m_store.availableSites();
    QStringList current;
    for (int i = 0; i < m_sites->count(); ++i)
        current << m_sites->itemText(i);
    if (current != sites) {
        m_sites->clear();
        m_sites->addItems(sites);
    }
    // indexOf gives -1 for a filter that isn't among the sites, and max turns that into 0, the
    // first entry. Only the box changes then; the store keeps its filter.
    m_sites->setCurrentIndex(std::max<qsizetype>(0, sites.indexOf(m_store.selectedSiteFilter())));
}

// Reads everything from the store anew, whichever signal came, so it can run at any time and as
// often as needed. The model is filled first, because the row of the selected message is looked up
// in the new list.
void EmailInboxView::refresh() {
    const QList<Email> filtered = m_store.filteredEmails();
    m_model->setEmails(filtered);
    if (m_selected) // the highlight follows the message through reloads
        if (const int row = m_model->rowOf(m_selected->id); row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
    // Depends on all messages, not the filtered ones: a search without a match must leave the
    // field visible so that it can be changed.
    m_header->setVisible(!m_store.emails().isEmpty());
    refreshSites();
    // Without this check setText would move the cursor to the end at each refresh, also while the
    // user types in the middle of the text.
    if (m_search->text() != m_store.searchText())
        m_search->setText(m_store.searchText());
    m_count->setText(u"%1 emails"_s.arg(filtered.size()));
    m_unread->setText(u"(%1 unread)"_s.arg(m_store.unreadCount()));
    m_unread->setVisible(m_store.unreadCount() > 0);
    m_refresh->setEnabled(!m_store.isRefreshing());
    m_progress->setVisible(m_store.isRefreshing());
    m_markAllRead->setEnabled(m_store.unreadCount() > 0);
    m_clearAll->setEnabled(!m_store.emails().isEmpty());
    // The placeholder also stands in when there are messages but the filters hide them all.
    m_listStack->setCurrentIndex(filtered.isEmpty() ? 0 : 1);
}

void EmailInboxView::selectEmail(const Email& email) {
    // Copied first because the argument may refer to m_selected itself, through selectedEmail().
    // Setting isRead below would then change it too, and the store would never be told that the
    // message was read.
    const Email opened = email;
    m_selected = opened;
    m_selected->isRead = true; // opening reads it: the message view shows it as the list will
    showDetail(EmailDetailView::ViewMode::Html);
    // Comes after m_selected is set, so that a refresh caused by the store already finds the new
    // message as the selected one.
    if (!opened.isRead)
        m_store.markAsRead(opened);
    if (!opened.rawContent.isEmpty())
        return;
    const QUuid id = opened.id;
    // The message is on screen before its raw text is there. When the text arrives, it goes into
    // the stored copy and the view is rebuilt in the mode the user has chosen by then. An empty
    // answer changes nothing.
    m_store.loadRawContent(id, this, [this, id](const QString& raw) {
        if (!m_selected || m_selected->id != id || raw.isEmpty())
            return; // another message was chosen meanwhile
        m_selected->rawContent = raw;
        showDetail(m_detail ? m_detail->viewMode() : EmailDetailView::ViewMode::Html);
    });
}

// Needs m_selected to hold a message, which it copies into a new view; a later change to
// m_selected shows only after another call.
void EmailInboxView::showDetail(EmailDetailView::ViewMode mode) {
    if (m_detail) {
        m_detailStack->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = new EmailDetailView(*m_selected, m_services, m_detailStack);
    m_detail->setViewMode(mode);
    m_detailStack->addWidget(m_detail);
    // Needed because the placeholder keeps the stack from being empty, so an added page doesn't
    // become current by itself.
    m_detailStack->setCurrentWidget(m_detail);
}

// The actions keep their own copy of the message, since they run after this call has returned.
// Label and action both follow the isRead of that copy, so the entry does what it says even if the
// store changes while the menu is open.
void EmailInboxView::fillContextMenu(QMenu* menu, const Email& email) {
    menu->addAction(email.isRead ? u"Mark as Unread"_s : u"Mark as Read"_s, this, [this, email] {
        email.isRead ? m_store.markAsUnread(email) : m_store.markAsRead(email);
    });
    menu->addSeparator();
    menu->addAction(u"Delete Email"_s, this, [this, email] { m_store.deleteEmail(email); });
    menu->addAction(u"Export Email"_s, this, [this, email] { exportEmail(email); });
}

void EmailInboxView::exportEmail(const Email& email) {
    // The text is fixed before the dialog opens, so later changes in the store don't reach the
    // exported file.
    const QString text = email_text::menuExport(email);
    ui::FileDialog::saveFile(this, {}, email_text::exportFileName(email), u"Text files (*.txt)"_s,
                             [text](const QString& path) {
                                 if (!path.isEmpty())
                                     (void)writeFileAtomically(path, text.toUtf8());
                             });
}

} // namespace velmora::mail
