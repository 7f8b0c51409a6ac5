#pragma once

#include "models/RuntimeEnvironment.h"

#include "models/RuntimeEnums.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace velmora::runtimes::views {

// The state of the runtime environments screen: the runtime filter, the search text and the
// selection, which outlive switches between the list and the empty state.
class RuntimeEnvironmentsViewModel : public QObject {
    Q_OBJECT
public:
    explicit RuntimeEnvironmentsViewModel(QObject* parent = nullptr);

    std::optional<RuntimeType> selectedRuntimeType() const { return m_runtime; }
    void setSelectedRuntimeType(std::optional<RuntimeType> type);
    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);
    RuntimeEnvironment* selectedEnvironment() const { return m_selected; }
    void setSelectedEnvironment(RuntimeEnvironment* environment);

    QList<RuntimeEnvironment*> filteredEnvironments(const QList<RuntimeEnvironment*>& all) const;
    // Selects the first shown environment when nothing is selected.
    void selectFirstEnvironmentIfNeeded(const QList<RuntimeEnvironment*>& shown);
    // Drops a selection the list no longer shows, then selects the first when nothing is selected.
    void handleEnvironmentsChange(const QList<RuntimeEnvironment*>& shown);

signals:
    void filtersChanged();
    void selectionChanged(RuntimeEnvironment* environment);

private:
    std::optional<RuntimeType> m_runtime;
    QString m_search;
    QPointer<RuntimeEnvironment> m_selected;
};

} // namespace velmora::runtimes::views
