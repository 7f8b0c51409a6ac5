#pragma once

#include "models/RuntimeEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace velmora::runtimes::views {

// The detail column: a placeholder without a selection, otherwise the environment's header, its
// basic information and its Ruby or Node.js configuration. It follows the record's changes.
class EnvironmentDetailPane : public QWidget {
    Q_OBJECT
public:
    EnvironmentDetailPane(std::function<QString()> installRoot, QWidget* parent = nullptr);

    void setEnvironment(RuntimeEnvironment* environment);
    RuntimeEnvironment* environment() const { return m_environment; }
    // The shown rows as "label: value", for tests and accessibility checks.
    QStringList rows() const;

private:
    void rebuild();
    void addSection(QVBoxLayout* into, const QString& title, const QList<QPair<QString, QString>>& rows);

    std::function<QString()> m_installRoot;
    QPointer<RuntimeEnvironment> m_environment;
    QStackedLayout* m_stack;
    QWidget* m_placeholder;
    QWidget* m_content = nullptr;
    QStringList m_rows;
};

} // namespace velmora::runtimes::views
