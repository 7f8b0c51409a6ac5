#pragma once

#include "models/DomainAlias.h"

#include <QFrame>

#include <functional>

class QPushButton;

namespace velmora::sites::views {

// One domain of a site on the aliases screen: a globe (or an asterisk for a "*." wildcard), the
// domain as stored, its badges and, when it does not pass the domain check, a red outline with
// the reason. Its buttons open it in the browser (only while the site runs and the domain is
// valid), edit or remove it; an action left empty leaves its button out.
class AliasDomainRow : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    struct Actions {
        Action onEdit;
        Action onDelete;
        Action onOpenHTTP;
        Action onOpenHTTPS;
    };

    AliasDomainRow(const QString& domain, bool isPrimary, bool isRunning, bool hasSSL, Actions actions,
                   QWidget* parent = nullptr);

    QString domain() const { return m_domain; }
    bool isPrimary() const { return m_isPrimary; }
    bool isWildcard() const { return m_check.isWildcard; }
    bool isValid() const { return m_check.isValid; }
    // The buttons shown, left to right, by their texts.
    QStringList buttonTexts() const;
    QPushButton* button(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildDomainLine();
    void addButtons(bool isRunning, bool hasSSL, const Actions& actions);

    QString m_domain;
    bool m_isPrimary;
    DomainAlias m_check; // the normalised domain and its verdict
    QList<QPushButton*> m_buttons;
};

} // namespace velmora::sites::views
