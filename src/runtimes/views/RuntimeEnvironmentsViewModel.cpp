/*
 * Holds the runtime filter, the search text and the selection, and signals only when a setter
 * brings a new value. The filtered list is computed on request and not kept, so the caller passes
 * it back in to have the selection checked against it.
 */
#include "runtimes/views/RuntimeEnvironmentsViewModel.h"

#include "models/RuntimeEnvironment.h"
#include "runtimes/views/EnvironmentPresentation.h"

#include <algorithm>

namespace velmora::runtimes::views {

RuntimeEnvironmentsViewModel::RuntimeEnvironmentsViewModel(QObject* parent)
    : QObject(parent) {}

void RuntimeEnvironmentsViewModel::setSelectedRuntimeType(std::optional<RuntimeType> type) {
    if (type == m_runtime)
        return;
    m_runtime = type;
    emit filtersChanged();
}

void RuntimeEnvironmentsViewModel::setSearchText(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    emit filtersChanged();
}

void RuntimeEnvironmentsViewModel::setSelectedEnvironment(RuntimeEnvironment* environment) {
    if (environment == m_selected.data())
        return;
    // Stored before the signal, because the screen's handler reads the selection back from here.
    m_selected = environment;
    emit selectionChanged(environment);
}

QList<RuntimeEnvironment*> RuntimeEnvironmentsViewModel::filteredEnvironments(
    const QList<RuntimeEnvironment*>& all) const {
    // The qualification picks the free function; the plain name would find this method.
    return views::filteredEnvironments(all, m_runtime, m_search);
}

void RuntimeEnvironmentsViewModel::selectFirstEnvironmentIfNeeded(const QList<RuntimeEnvironment*>& shown) {
    if (!m_selected && !shown.isEmpty())
        setSelectedEnvironment(shown.first());
}

void RuntimeEnvironmentsViewModel::handleEnvironmentsChange(const QList<RuntimeEnvironment*>& shown) {
    if (m_selected) {
        const QUuid id = m_selected->id();
        const bool kept = std::any_of(shown.begin(), shown.end(),
                                      [&id](const RuntimeEnvironment* e) { return e->id() == id; });
        // With other environments still shown, listeners get two signals: null first, then the new
        // first environment.
        if (!kept)
            setSelectedEnvironment(nullptr);
    }
    selectFirstEnvironmentIfNeeded(shown);
}

} // namespace velmora::runtimes::views
