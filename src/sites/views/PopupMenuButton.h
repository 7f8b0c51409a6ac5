#pragma once

#include <QToolButton>

#include <functional>

class QMenu;

namespace velmora::sites::views {

// A button that opens a menu without waiting for it (no nested event loop): a click, Space,
// Return or Alt+Down opens it. To assistive technology it is a menu button whose value is its text,
// whose "Show Menu" and "Press" actions open the menu, and whose one child is the menu.
class PopupMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit PopupMenuButton(QMenu* menu, QWidget* parent = nullptr);

    QMenu* popupMenu() const { return m_menu; }
    // How the menu opens; by default below the button.
    void setOpener(std::function<void()> opener) { m_opener = std::move(opener); }
    void openMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMenu* m_menu;
    std::function<void()> m_opener;
};

} // namespace velmora::sites::views
