#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace velmora {

// A titled card of the settings sheet: the symbol and the title, then the section's rows.
class SettingsSection : public QFrame {
    Q_OBJECT
public:
    SettingsSection(const QString& title, const QString& symbol, int spacing, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_content; }
    QString title() const { return m_title; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    QString m_title;
    QString m_symbol;
    QLabel* m_icon;
    QVBoxLayout* m_content;
};

} // namespace velmora
