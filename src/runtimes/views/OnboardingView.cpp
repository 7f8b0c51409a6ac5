#include "runtimes/views/OnboardingView.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/OnboardingSteps.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::runtimes::views {

OnboardingView::OnboardingView(OnboardingServices services, OnboardingDelays delays, QWidget* parent)
    : QWidget(parent)
    , m_model(new OnboardingViewModel(std::move(services), delays, this))
    , m_area(new QWidget(this))
    , m_scroll(new QScrollArea(this)) {
    setObjectName(QStringLiteral("OnboardingView"));
    setMaximumWidth(800);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(ui::makeDivider(this));
    m_area->setAccessibleName(QStringLiteral("Onboarding step"));
    m_area->setLayout(new QVBoxLayout);
    m_area->layout()->setContentsMargins(0, 0, 0, 0);
    // A step taller than the window scrolls instead of cutting off its buttons.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_area);
    column->addWidget(m_scroll, 1);
    connect(m_model, &OnboardingViewModel::changed, this, &OnboardingView::rebuild);
    connect(m_model, &OnboardingViewModel::stepChanged, this, &OnboardingView::fadeIn);
    rebuild();
}

QWidget* OnboardingView::makeHeader() {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("cube.box.fill"), ui::namedColor(ui::NamedColor::Blue))
                        .pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* title = ui::makeLabel(QStringLiteral("Welcome to Velmora"), ui::TextStyle::LargeTitle, header);
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    QLabel* subtitle = ui::makeLabel(QStringLiteral("Let's get you set up in just a few steps"),
                                     ui::TextStyle::Subheadline, header, true);
    subtitle->setAlignment(Qt::AlignCenter);
    texts->addWidget(subtitle);
    column->addLayout(texts);
    return header;
}

void OnboardingView::rebuild() {
    // Focus on the old page, or nowhere, moves to the new page so Return still presses its button.
    QWidget* focused = QApplication::focusWidget();
    const bool focusHere = !focused || focused == this || (m_page && m_page->isAncestorOf(focused));
    QPushButton* defaultButton = nullptr;
    QWidget* page = makeStepPage(*m_model, defaultButton, m_area);
    if (m_page) {
        // The change may come from a click on the old page: it goes once that click is done.
        m_area->layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_area->layout()->addWidget(page);
    // Laid out and shown now, not on a later turn of the event loop, so it takes clicks at once.
    page->show();
    m_area->layout()->activate();
    m_page = page;
    m_defaultButton = defaultButton;
    if (focusHere && isVisible())
        defaultButton ? defaultButton->setFocus(Qt::OtherFocusReason) : setFocus(Qt::OtherFocusReason);
    // The step's button (the one Return presses, else its last) is on screen once the scroll area
    // has taken the new page's size.
    QTimer::singleShot(0, this, [this] {
        const QList<QPushButton*> buttons = m_page ? m_page->findChildren<QPushButton*>() : QList<QPushButton*>();
        QPushButton* target = m_defaultButton ? m_defaultButton.data() : buttons.value(buttons.size() - 1);
        if (!target)
            return;
        m_area->adjustSize(); // the scroll range follows the page's height now, not later
        m_scroll->ensureWidgetVisible(target, 0, 8);
    });
}

// A new step fades in over 0.3 s.
void OnboardingView::fadeIn() {
    if (!m_page)
        return;
    auto* effect = new QGraphicsOpacityEffect(m_page);
    m_page->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(300);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QWidget> page = m_page;
    connect(animation, &QPropertyAnimation::finished, this, [page] {
        if (page)
            page->setGraphicsEffect(nullptr); // drawn plainly once it is in
    });
    animation->start();
}

QPushButton* OnboardingView::button(const QString& name) const {
    if (!m_page)
        return nullptr;
    for (auto* b : m_page->findChildren<QPushButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

QStringList OnboardingView::pageTexts() const {
    QStringList texts;
    if (m_page)
        for (auto* label : m_page->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.append(label->text());
    return texts;
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_defaultButton && m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora::runtimes::views
