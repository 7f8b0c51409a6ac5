#pragma once

#include "debug/DebugManager.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QKeySequence;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace velmora::debug {
class DebugConsoleModel;
}

namespace velmora::debug::views {

class DebugConsoleDelegate;

// Puts `text` on the clipboard, replacing what was there.
void copyText(const QString& text);
// A small plain button with a symbol, a title and a help text.
QPushButton* plainIconButton(const QString& symbol, const QString& text, const QString& help, QWidget* parent);
// A column without margins or spacing, as the owner's layout.
QVBoxLayout* bareColumn(QWidget* owner);

// The session's command history, oldest first, with "Copy All": a list over the console model,
// each entry painted by the delegate, only those in sight. An entry's copy buttons, its context
// menu (also on the menu key) and the list's copy actions on the current entry put text on the
// clipboard and show the entry's "Copied to Clipboard" notice, which closes itself a second later.
class ConsoleTab : public QWidget {
    Q_OBJECT
public:
    ConsoleTab(SessionPtr session, QWidget* parent = nullptr);
    DebugConsoleModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    DebugConsoleDelegate* delegate() const { return m_delegate; }
    QPushButton* copyAllButton() const { return m_copyAll; }

    // Clears the clipboard, puts `text` on it and shows the entry's notice.
    void copyToClipboard(int row, const QString& text);
    bool isCopyAlertShown(int row) const;
    // The context menu's entries for the row, as it would open now.
    QStringList contextMenuEntries(int row) const;
    // The copy behind a button or menu entry of the row, by its accessible name or title.
    void trigger(int row, const QString& name);
    // The current entry's button of that accessible name, when it shows one.
    QAbstractButton* entryButton(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addCopyAction(const QString& name, const QKeySequence& keys);
    void openContextMenu(const QPoint& at);
    void rowsAdded();
    void scrollToLast();
    void buildEntryButtons();
    void schedulePlacing();
    void placeEntryButtons();

    SessionPtr m_session;
    QPushButton* m_copyAll;
    DebugConsoleModel* m_model;
    DebugConsoleDelegate* m_delegate;
    QListView* m_list;
    // The current entry's buttons, real controls over the spots the delegate leaves free.
    QList<std::pair<int, QAbstractButton*>> m_entryButtons;
    bool m_placing = false;
    bool m_shown = false;
};

} // namespace velmora::debug::views
