#pragma once

#include "models/AppState.h"
#include "ui/ScreenFactories.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velmora {

// The main window's detail column: exactly one screen, chosen by AppState::selectedTab. A screen is
// built fresh each time its tab is entered, so it starts from its initial view state.
class MainTabView : public QWidget {
    Q_OBJECT
public:
    MainTabView(AppState& appState, ui::ScreenFactories factories, QWidget* parent = nullptr);

    QWidget* currentScreen() const { return m_screen; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void showScreen();
    QWidget* buildScreen();
    QWidget* placeholder(AppState::AppTab tab);

    AppState& m_appState;
    ui::ScreenFactories m_factories;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_screen;
};

// Symbol and title of each navigation tab, as the sidebar shows them.
QString tabTitle(AppState::AppTab tab);

} // namespace velmora
