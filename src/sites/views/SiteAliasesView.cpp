/*
 * Shows a site's primary domain and aliases as rows and applies alias changes coming from the
 * dialogs and the rows' delete action. Each change follows one path: remember the old aliases and
 * update time, change the site in memory, save, then show a notice and ask for a web server
 * reload. A failed save puts the remembered values back. The rows are not edited in place: the
 * site's changed signal leads to refresh, which rebuilds them when something they display differs.
 */
#include "sites/views/SiteAliasesView.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/SiteDomains.h"
#include "platform/SystemLog.h"
#include "sites/views/AliasDialogs.h"
#include "sites/views/AliasDomainRow.h"
#include "sites/views/AliasWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::sites::views {

namespace {

// Side margin shared by the header, the rows and the notices, so their edges line up. The outer
// layouts use zero margins to keep it from being added twice.
constexpr int kInset = 16;

// The row has no parent yet; the caller must add it to a layout, which then takes ownership.
QHBoxLayout* insetRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kInset, 0, kInset, 0);
    return row;
}

} // namespace

SiteAliasesView::SiteAliasesView(ProjectSite& site, const SiteScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_services(services)
    , m_error(new TimedNotice(u"exclamationmark.triangle"_s, ui::namedColor(ui::NamedColor::Red),
                              std::chrono::seconds(5), this))
    , m_success(new TimedNotice(u"checkmark.circle"_s, ui::namedColor(ui::NamedColor::Green),
                                std::chrono::seconds(3), this)) {
    setObjectName(u"siteAliasesView"_s);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(20);
    root->addWidget(buildDomainBlock());
    root->addWidget(ui::makeDivider(this));
    // The alias block takes the stretch, so extra height goes to the list while the domain block
    // and the notices keep their natural size.
    root->addWidget(buildAliasBlock(), 1);
    m_error->setObjectName(u"errorNotice"_s);
    m_success->setObjectName(u"successNotice"_s);
    for (TimedNotice* notice : {m_error, m_success}) {
        auto* row = insetRow();
        row->addWidget(notice);
        root->addLayout(row);
    }
    connect(&m_site, &PersistentModel::changed, this, &SiteAliasesView::refresh);
    // Must come after both blocks are built, because rebuildRows uses the holder, list, count
    // label and empty state they create.
    refresh();
}

QWidget* SiteAliasesView::buildDomainBlock() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(kInset, 0, kInset, 0);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(u"Domain Configuration"_s, ui::TextStyle::Title2, block));
    header->addStretch(1);
    auto* add = ui::makeButton(u"Add Alias"_s, ui::ButtonKind::Prominent, block);
    connect(add, &QPushButton::clicked, this, &SiteAliasesView::showAddAlias);
    header->addWidget(add);
    layout->addLayout(header);
    // Kept as a member because the primary row is added below this heading later and replaced at
    // each rebuild, while the heading stays.
    m_primaryHolder = new QVBoxLayout;
    m_primaryHolder->setSpacing(8);
    m_primaryHolder->addWidget(ui::makeLabel(u"Primary Domain"_s, ui::TextStyle::Headline, block, true));
    layout->addLayout(m_primaryHolder);
    return block;
}

QWidget* SiteAliasesView::buildAliasBlock() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* header = insetRow();
    header->addWidget(ui::makeLabel(u"Aliases"_s, ui::TextStyle::Headline, block));
    m_count = ui::makeLabel({}, ui::TextStyle::Subheadline, block, true);
    m_count->setObjectName(u"aliasCount"_s);
    header->addWidget(m_count);
    header->addStretch(1);
    layout->addLayout(header);

    auto* list = new QWidget;
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(kInset, 0, kInset, 0);
    m_rowsLayout->setSpacing(8);
    // The stretch stays the last item and pushes the rows to the top. rebuildRows relies on it
    // being there when it works out where to insert.
    m_rowsLayout->addStretch(1);
    m_scroll = new QScrollArea(block);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAccessibleName(u"Aliases"_s);
    layout->addWidget(m_scroll, 1);

    auto* empty = new ui::EmptyState(u"globe.badge.chevron.backward"_s, u"No Aliases Configured"_s,
                                     u"Add aliases to access this site from multiple domains"_s, block);
    empty->setContentsMargins(0, 40, 0, 40);
    connect(empty->addAction(u"Add Your First Alias"_s), &QPushButton::clicked, this,
            &SiteAliasesView::showAddAlias);
    // List and empty state share the same place with equal stretch; rebuildRows shows one and
    // hides the other.
    m_empty = empty;
    layout->addWidget(m_empty, 1);
    return block;
}

void SiteAliasesView::refresh() {
    // Builds one text from everything the rows display. Unset flags keep their empty line, so
    // "blog.test" with SSL but stopped differs from "blog.test" running without SSL. Even with no
    // data the text holds four line breaks, so it never equals the initially empty m_shown and the
    // first call builds the rows. Anything new that a row displays must be added here, or its
    // changes will not be seen.
    const QString shown = QStringList{m_site.domain(), m_site.hasSSL() ? u"ssl"_s : QString(),
                                      m_site.isRunning() ? u"running"_s : QString()}
                              .join(u'\n') +
                          u"\n\n"_s + m_site.aliases().join(u'\n');
    if (shown == m_shown)
        return;
    // Stored before the rebuild, so a further refresh with the same data does nothing.
    m_shown = shown;
    rebuildRows();
}

// A row can be the sender of the click that changed the site, so old rows go on the next turn.
void SiteAliasesView::rebuildRows() {
    // Null on the first build. Hiding at once takes the old row off the screen, though the object
    // lives until control returns to the event loop.
    if (m_primaryRow) {
        m_primaryRow->hide();
        m_primaryRow->deleteLater();
    }
    m_primaryRow = makeRow(m_site.domain(), true, m_primaryHolder->parentWidget());
    m_primaryHolder->addWidget(m_primaryRow);
    m_primaryRow->show();
    for (AliasDomainRow* row : std::as_const(m_aliasRows)) {
        row->hide();
        row->deleteLater();
    }
    m_aliasRows.clear();
    QWidget* list = m_scroll->widget();
    const QStringList aliases = m_site.aliases();
    for (const QString& alias : aliases) {
        AliasDomainRow* row = makeRow(alias, false, list);
        // Inserts just before the closing stretch, which keeps the aliases in the site's order.
        // From an empty list, count is 1 and the first row goes to index 0; then count is 2 and
        // the second goes to index 1. Old rows awaiting deletion still count, but they come
        // earlier and are hidden.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        row->show();
        m_aliasRows.append(row);
    }
    m_count->setText(aliases.isEmpty() ? QString() : u"(%1)"_s.arg(aliases.size()));
    m_count->setVisible(!aliases.isEmpty());
    m_scroll->setVisible(!aliases.isEmpty());
    m_empty->setVisible(aliases.isEmpty());
}

AliasDomainRow* SiteAliasesView::makeRow(const QString& domain, bool isPrimary, QWidget* parent) {
    AliasDomainRow::Actions actions;
    // Each action holds its own copy of the domain, so a click acts on the name the row was built
    // with, even if the site's alias list has changed by then.
    actions.onOpenHTTP = [this, domain] { open(u"http://"_s, domain); };
    if (m_site.hasSSL())
        actions.onOpenHTTPS = [this, domain] { open(u"https://"_s, domain); };
    // The primary row gets no edit or delete action: these work on the alias list, which does not
    // hold the primary domain.
    if (!isPrimary) {
        actions.onEdit = [this, domain] { showEditAlias(domain); };
        actions.onDelete = [this, domain] { deleteAlias(domain); };
    }
    return new AliasDomainRow(domain, isPrimary, m_site.isRunning(), m_site.hasSSL(), actions, parent);
}

void SiteAliasesView::open(const QString& scheme, const QString& domain) {
    const QUrl url(scheme + domain, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && m_services.openUrl)
        m_services.openUrl(url);
}

void SiteAliasesView::showAddAlias() {
    // One dialog at a time. It deletes itself on closing, which clears the guarded pointer and
    // lets the next call open a new one.
    if (m_addDialog)
        return;
    m_addDialog = new AddAliasDialog(
        m_site, [this](const QString& alias) { addNewAlias(alias); }, this);
    m_addDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_addDialog->open();
}

void SiteAliasesView::showEditAlias(const QString& alias) {
    if (m_editDialog)
        return;
    m_editingAlias = alias;
    m_editDialog = new EditAliasDialog(
        m_site, alias, [this](const QString& from, const QString& to) { replaceAlias(from, to); }, this);
    m_editDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Finished is sent for accepting and cancelling alike, so the alias being edited is forgotten
    // either way.
    connect(m_editDialog, &QDialog::finished, this, [this] { m_editingAlias.reset(); });
    m_editDialog->open();
}

// Another site that answers to the alias already (its domain or one of its aliases), as the
// message to show; nothing when the name is free.
std::optional<QString> SiteAliasesView::takenByAnotherSite(const QString& alias) const {
    // Brings the typed text to the form used for the lookup: " My Blog.test " becomes
    // "my-blog.test". This site's id is passed along so that its own names do not count as taken
    // by another; a clash within the site is left to addAlias.
    const QString normalized = alias.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    if (const ProjectSite* owner = siteUsingDomain(m_services.context, normalized, m_site.id()))
        return domainTakenMessage(normalized, *owner);
    return std::nullopt;
}

void SiteAliasesView::addNewAlias(const QString& alias) {
    if (const auto taken = takenByAnotherSite(alias)) {
        m_error->setMessage(*taken);
        return;
    }
    // Both values must be read before addAlias changes the site, since they are what a failed save
    // restores.
    const QStringList previous = m_site.aliases();
    const QDateTime previousUpdate = m_site.updatedAt();
    if (!m_site.addAlias(alias)) {
        m_error->setMessage(u"Failed to add alias. Check if it's valid and not already in use."_s);
        return;
    }
    if (!saveOrRollBack(previous, previousUpdate, u"Failed to save alias: "_s))
        return;
    m_success->setMessage(u"Added alias '"_s + alias + u"'"_s);
    updateCaddyConfiguration();
}

void SiteAliasesView::replaceAlias(const QString& oldAlias, const QString& newAlias) {
    if (const auto taken = takenByAnotherSite(newAlias)) {
        m_error->setMessage(*taken);
        return;
    }
    const QStringList previous = m_site.aliases();
    const QDateTime previousUpdate = m_site.updatedAt();
    // The old alias is removed first, so it is off the list when addAlias checks the new one. If
    // the removal fails, the addition is not tried. Either failure may leave the site half
    // changed, which is why the whole remembered list is restored below.
    if (!m_site.removeAlias(oldAlias) || !m_site.addAlias(newAlias)) {
        // The old alias keeps its place (re-adding it could fail for a stored alias that no longer
        // passes the domain check, and would lose it).
        m_site.setAliases(previous);
        m_site.setUpdatedAt(previousUpdate);
        m_error->setMessage(
            u"Failed to update alias. Check if the new alias is valid and not already in use."_s);
        return;
    }
    if (!saveOrRollBack(previous, previousUpdate, u"Failed to save changes: "_s))
        return;
    m_success->setMessage(u"Updated alias to '"_s + newAlias + u"'"_s);
    // Cleared here as well as when the dialog finishes, because this method is public and can be
    // called with no dialog open.
    m_editingAlias.reset();
    updateCaddyConfiguration();
}

void SiteAliasesView::deleteAlias(const QString& alias) {
    const QStringList previous = m_site.aliases();
    const QDateTime previousUpdate = m_site.updatedAt();
    if (!m_site.removeAlias(alias)) {
        m_error->setMessage(u"Failed to remove alias '"_s + alias + u"'"_s);
        return;
    }
    // On failure the error notice has already been set by the rollback, so returning skips just
    // the success notice and the reload.
    if (!saveOrRollBack(previous, previousUpdate, u"Failed to save changes: "_s))
        return;
    m_success->setMessage(u"Removed alias '"_s + alias + u"'"_s);
    updateCaddyConfiguration();
}

bool SiteAliasesView::saveOrRollBack(const QStringList& previous, const QDateTime& previousUpdate,
                                     const QString& prefix) {
    const Result<void, StoreError> saved = m_services.context.save();
    if (saved.ok())
        return true;
    // What the screen shows stays what the store holds.
    m_site.setAliases(previous);
    // Set after the aliases, so that the old time is what remains even if restoring the list
    // touched it.
    m_site.setUpdatedAt(previousUpdate);
    m_error->setMessage(prefix + saved.error().message);
    return false;
}

void SiteAliasesView::updateCaddyConfiguration() {
    // A stopped site needs no reload now. The alias itself is already saved, so nothing is lost by
    // returning.
    if (!m_site.isRunning())
        return;
    const QString failed = u"Failed to update Caddy configuration: "_s;
    if (!m_services.reloadWebServer) {
        SystemLog::log(failed + u"no web server reload is available"_s);
        return;
    }
    // Captures copies of the name and prefix and not the view, so a reload that ends after the
    // page has closed can still be logged. Its failure does not undo the saved alias.
    m_services.reloadWebServer([failed, name = m_site.name()](const Result<void, QString>& outcome) {
        if (outcome.ok())
            SystemLog::log(u"Updated Caddy configuration for site '"_s + name + u"'"_s);
        else
            SystemLog::log(failed + outcome.error());
    });
}

QString SiteAliasesView::errorMessage() const {
    return m_error->message();
}

QString SiteAliasesView::successMessage() const {
    return m_success->message();
}

void SiteAliasesView::setNoticeDurations(std::chrono::milliseconds error, std::chrono::milliseconds success) {
    m_error->setLifetime(error);
    m_success->setLifetime(success);
}

} // namespace velmora::sites::views
