#pragma once

#include "sites/views/AliasDialogs.h"
#include "sites/views/SiteScreenServices.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora::sites::views {

class AliasDomainRow;

class TimedNotice;

// A site's domains: the primary domain and the aliases, each opened in the browser, and the
// aliases added, replaced and removed through the two alias sheets. Every accepted change is
// saved at once (a failed save puts the previous aliases back and says why) and, while the site
// runs, the web server is brought in line so the new host names are served.
class SiteAliasesView : public QWidget {
    Q_OBJECT
public:
    SiteAliasesView(ProjectSite& site, const SiteScreenServices& services, QWidget* parent = nullptr);

    // What the sheets hand back (main thread).
    void addNewAlias(const QString& alias);
    void replaceAlias(const QString& oldAlias, const QString& newAlias);
    void deleteAlias(const QString& alias);
    // Regenerates and reloads the web server's configuration while the site runs; the outcome is
    // only logged.
    void updateCaddyConfiguration();

    void showAddAlias();
    void showEditAlias(const QString& alias);
    AddAliasDialog* addDialog() const { return m_addDialog; }
    EditAliasDialog* editDialog() const { return m_editDialog; }
    std::optional<QString> editingAlias() const { return m_editingAlias; }

    QString errorMessage() const;
    QString successMessage() const;
    // How long the notices stay: 5 s for an error, 3 s for a success.
    void setNoticeDurations(std::chrono::milliseconds error, std::chrono::milliseconds success);

    AliasDomainRow* primaryRow() const { return m_primaryRow; }
    QList<AliasDomainRow*> aliasRows() const { return m_aliasRows; }

private:
    QWidget* buildDomainBlock();
    QWidget* buildAliasBlock();
    void refresh();
    void rebuildRows();
    AliasDomainRow* makeRow(const QString& domain, bool isPrimary, QWidget* parent);
    void open(const QString& scheme, const QString& domain);
    // Saves; on failure the site's previous aliases return and the error is shown after `prefix`.
    bool saveOrRollBack(const QStringList& previous, const QDateTime& previousUpdate, const QString& prefix);

    ProjectSite& m_site;
    std::optional<QString> takenByAnotherSite(const QString& alias) const;

    SiteScreenServices m_services;
    QString m_shown; // what the rows were built from, so unrelated changes of the site rebuild nothing
    QPointer<AddAliasDialog> m_addDialog;
    QPointer<EditAliasDialog> m_editDialog;
    std::optional<QString> m_editingAlias;

    QVBoxLayout* m_primaryHolder = nullptr;
    AliasDomainRow* m_primaryRow = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<AliasDomainRow*> m_aliasRows;
    QWidget* m_empty = nullptr;
    TimedNotice* m_error;
    TimedNotice* m_success;
};

} // namespace velmora::sites::views
