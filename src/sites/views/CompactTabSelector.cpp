/*
 * Shows the selected tab as a symbol and title in a tinted frame and offers the others in a popup
 * menu. Choosing an item emits tabChosen and leaves the selection alone; the title follows when
 * setSelected or setTabs is called. Each menu action carries its tab as an integer, which links
 * the list, the highlight and the signal. The symbols are pixmaps tinted for one look, so painting
 * compares the tints last used with the current colours and renews them when they differ.
 */
#include "sites/views/CompactTabSelector.h"

#include "ui/Theme.h"
#include "platform/views/SymbolIcons.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace velmora::sites::views {

namespace {

constexpr int iconSize = 16;

} // namespace

bool wantsCompactTabBar(int width, qsizetype tabCount) {
    // With 6 tabs the limit is 6 * 90 + 30 = 570: a width of 569 takes the compact form, 570 keeps
    // the row of tabs.
    return double(width) - 30.0 < 90.0 * double(tabCount);
}

// The menu and the frame must be created before the button, whose constructor takes both; the
// initialisers run in the order the header declares the members.
CompactTabSelector::CompactTabSelector(QWidget* parent)
    : QWidget(parent)
    , m_menu(new QMenu(this))
    , m_frame(new QWidget(this))
    , m_icon(new QLabel(m_frame))
    , m_button(new PopupMenuButton(m_menu, m_frame)) {
    setObjectName(QStringLiteral("compactTabBar"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 12);
    outer->setSpacing(16);
    m_frame->setObjectName(QStringLiteral("compactTabSelector"));
    auto* inner = new QHBoxLayout(m_frame);
    inner->setContentsMargins(16, 10, 16, 10);
    inner->setSpacing(10);
    m_icon->setFixedSize(iconSize, iconSize);
    m_button->setObjectName(QStringLiteral("siteTabMenuButton"));
    m_button->setAccessibleName(QStringLiteral("Site Tab"));
    m_button->setOpener([this] { showMenu(); });
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron after the title.
    m_button->setLayoutDirection(Qt::RightToLeft);
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(12, 12));
    m_button->installEventFilter(this); // its focus ring is painted here
    QFont font = m_button->font();
    // Scales the button's own font by 14/13, so 13 points become 14 and other base sizes grow in
    // proportion.
    font.setPointSizeF(font.pointSizeF() * 14.0 / 13.0);
    font.setWeight(QFont::Medium);
    m_button->setFont(font);
    inner->addWidget(m_icon);
    inner->addWidget(m_button);
    outer->addWidget(m_frame);
    // The stretch takes the spare width, which keeps the frame at the left and only as wide as its
    // content.
    outer->addStretch(1);
    m_menu->setObjectName(QStringLiteral("siteTabMenu"));
    m_menu->setAccessibleName(QStringLiteral("Site Tabs"));
    connect(m_menu, &QMenu::triggered, this, [this](QAction* item) {
        // An item chosen through its accessible action leaves the menu open; a choice ends it.
        m_menu->hide();
        emit tabChosen(SiteDetailTab(item->data().toInt()));
    });
    // Fills in the symbol and title before any tabs are set, and records the tints that paintEvent
    // compares with.
    setSelected(m_selected);
}

void CompactTabSelector::setTabs(const QList<SiteDetailTab>& tabs, SiteDetailTab selected) {
    // Clearing deletes the actions the menu owns, so pointers to items from an earlier list must
    // not be kept.
    m_menu->clear();
    for (SiteDetailTab tab : tabs)
        m_menu->addAction(rawValue(tab))->setData(int(tab));
    setSelected(selected);
}

void CompactTabSelector::setSelected(SiteDetailTab tab) {
    // A tab outside the list still shows here: the selector names whatever the page selected.
    m_selected = tab;
    const ui::ThemeColors colors = ui::currentColors();
    // The tints are noted together with the pixmaps made from them; paintEvent relies on the two
    // agreeing.
    m_tintAccent = colors.accent;
    m_tintSecondary = colors.secondaryText;
    m_icon->setPixmap(SymbolIcons::icon(icon(tab), colors.accent).pixmap(iconSize, iconSize));
    m_button->setText(rawValue(tab));
    m_button->setIcon(SymbolIcons::icon(QStringLiteral("chevron.down"), colors.secondaryText));
    // The button's text changes without telling screen readers of a new value, so the event is
    // sent by hand, and only while accessibility is in use.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(m_button, rawValue(tab));
        QAccessible::updateAccessibility(&changed);
    }
}

void CompactTabSelector::showMenu() {
    const QColor text = ui::currentColors().text; // the symbols in the look in force
    // Icons are set at each opening rather than in setTabs, so a change of look between two
    // openings reaches them.
    for (QAction* item : m_menu->actions())
        item->setIcon(SymbolIcons::icon(icon(SiteDetailTab(item->data().toInt())), text));
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    // When the selected tab is not in the list, no item matches and none is highlighted.
    for (QAction* item : m_menu->actions())
        if (item->data().toInt() == int(m_selected))
            m_menu->setActiveAction(item);
}

// The colours are those of the look in force, taken when painting, so a change of look reaches them.
void CompactTabSelector::paintEvent(QPaintEvent*) {
    const ui::ThemeColors colors = ui::currentColors();
    // setSelected stores the new tints, so the next paint finds them equal and does not renew the
    // symbols again.
    if (colors.accent != m_tintAccent || colors.secondaryText != m_tintSecondary)
        setSelected(m_selected); // the symbols in the colours of this look
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.controlBackground);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::withOpacity(Qt::black, 0.03));
    // The half-pixel inset centres the one-pixel pen on whole pixels, keeping the outline sharp
    // and inside the frame.
    const QRectF frame = QRectF(m_frame->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ui::withOpacity(colors.accent, 0.2), 1));
    painter.setBrush(ui::withOpacity(colors.accent, 0.08));
    painter.drawRoundedRect(frame, 10, 10);
    if (m_button->hasFocus()) { // where the keyboard is
        painter.setPen(QPen(colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 9, 9);
    }
}

bool CompactTabSelector::eventFilter(QObject* watched, QEvent* event) {
    // The focus ring is drawn by this widget, not by the button, so a focus change there has to
    // repaint this one. The event is still passed on.
    if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::sites::views
