#pragma once

#include <QFrame>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace velmora::ui {
class Badge;
}

namespace velmora::database::views {

// The SQL editor's tabs, in their order. The raw value is the tab's label.
enum class QueryTab { Editor, History, Saved, Templates };
inline constexpr std::array<QueryTab, 4> allQueryTabs{QueryTab::Editor, QueryTab::History, QueryTab::Saved,
                                                      QueryTab::Templates};
QString rawValue(QueryTab tab); // "Editor", "History", "Saved", "Templates"
QString symbolName(QueryTab tab);

// One tab: its symbol, its label and, when it has a count, an accent-coloured badge.
class QueryTabButton : public QPushButton {
    Q_OBJECT
public:
    QueryTabButton(QueryTab tab, QWidget* parent);
    QueryTab tab() const { return m_tab; }
    void setBadge(std::optional<qint64> count);
    std::optional<qint64> badge() const;
    void setSelectedLook(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QueryTab m_tab;
    QLabel* m_icon;
    QLabel* m_text;
    ui::Badge* m_badge;
};

// The row of tab buttons at the leading edge, on the control background.
class QueryTabBar : public QFrame {
    Q_OBJECT
public:
    explicit QueryTabBar(QWidget* parent);
    QueryTabButton* button(QueryTab tab) const { return m_buttons[size_t(tab)]; }
    void setSelected(QueryTab tab);

signals:
    void tabChosen(velmora::database::views::QueryTab tab);

private:
    std::array<QueryTabButton*, 4> m_buttons{};
};

} // namespace velmora::database::views
