#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora::runtimes::views {

// What the sidebar shows instead of an empty list: an invitation with "Create Environment" and
// the supported runtimes when nothing is stored, or a hint to loosen the filters when they hide
// every stored environment.
class EmptyEnvironmentsView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyEnvironmentsView(QWidget* parent = nullptr);

    void setHasEnvironments(bool hasEnvironments);
    bool hasEnvironments() const { return m_hasEnvironments; }
    QString title() const;
    QPushButton* createButton() const { return m_create; }

signals:
    void createRequested();

private:
    bool m_hasEnvironments = true;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_text;
    QWidget* m_createArea;
    QPushButton* m_create;
};

} // namespace velmora::runtimes::views
