/*
 * Drives the widget kit through real Qt widgets and checks what users and screen readers get from
 * it: colours, text styles, names, focus, keys, prompts and the guard on quitting. Where behaviour
 * depends on input, a test sends key or mouse events and then reads back the widget or its
 * accessibility interface. The tests share one QApplication, so those that end up changing the
 * look or the layout direction go back to light and left to right before they finish. Answers to
 * prompts are queued before the prompt is opened, and reach the callback only when the event loop
 * runs.
 */
#include "ui/AccessibleRole.h"
#include "ui/BusyWork.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDetails.h"
#include "ui/KeyboardConventions.h"
#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "support/TempHome.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

TEST(UiKit, ColorsFromHexText) {
    struct Case {
        const char* text;
        std::optional<QColor> expected;
    };
    // The # and outer spaces are optional, and 3, 6 or 8 digits are accepted. Three digits are
    // each doubled, so F80 reads as FF 88 00, which is 255, 136, 0. Eight digits put alpha first,
    // so 80FF0000 is red with alpha 128. 12G456 has a valid length, but only the 12 before the G
    // is read, and it lands in the blue byte.
    const Case cases[] = {
        {"#007AFF", QColor(0, 122, 255)},
        {"007aff", QColor(0, 122, 255)},
        {"#80FF0000", QColor(255, 0, 0, 128)},
        {"#F80", QColor(255, 136, 0)},
        {"  #FF9500  ", QColor(255, 149, 0)},
        {"#12G456", QColor(0, 0, 0x12)}, // reading stops at G
        {"blue", std::nullopt},
        {"", std::nullopt},
        {"#12345", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = colorFromHex(QString::fromLatin1(c.text));
        // Has to stop the test on a mismatch: the next check reads c.expected whenever a colour
        // came back, and an empty optional must not be read.
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.text;
        if (color)
            EXPECT_EQ(color->rgba(), c.expected->rgba()) << c.text;
    }
}

TEST(UiKit, ThemeTextPicksTheAppearanceExactly) {
    EXPECT_EQ(appearanceFromTheme(QStringLiteral("light")), Appearance::Light);
    EXPECT_EQ(appearanceFromTheme(QStringLiteral("dark")), Appearance::Dark);
    // The match is by exact, lowercase text, so even Dark with a capital D ends up following the
    // system, as do unknown and empty values.
    for (const char* other : {"Dark", "system", "", "auto"})
        EXPECT_EQ(appearanceFromTheme(QString::fromLatin1(other)), Appearance::System) << other;
}

TEST(UiKit, DarkAndLightPalettesFollowTheAppearance) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applyAppearance(*app, Appearance::Dark);
    EXPECT_TRUE(currentColors().dark);
    // namedColor is given no appearance, so its answer depends on the look applied last, and red
    // differs between the two. QColor reads a plain number as RGB and makes it opaque, which is
    // why no alpha is written here.
    EXPECT_EQ(namedColor(NamedColor::Red), QColor(0xFF453A));
    applyAppearance(*app, Appearance::Light);
    EXPECT_FALSE(currentColors().dark);
    EXPECT_EQ(namedColor(NamedColor::Red), QColor(0xFF3B30));
}

// A bar too narrow for its items shows an overflow button that is named, and whose action opens
// what does not fit, as a click does.
TEST(UiKit, OverflowButtonsOfNarrowBarsAreNamedAndWork) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applyAppearance(*app, Appearance::Light);
    QMainWindow window;
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    // Twelve actions and twelve menus are far wider than the 360 pixels the window gets below, so
    // both bars are forced to overflow.
    for (int i = 0; i < 12; ++i) {
        tools->addAction(QStringLiteral("Action %1").arg(i));
        window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(i));
    }
    window.resize(360, 160);
    window.show();
    // The bars work out what fits when they are laid out, so their overflow buttons are looked up
    // only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // These are the object names Qt gives its own extension buttons. Neither bar has a public call
    // that returns its button, so the name is the way to reach it.
    const QStringList names{QStringLiteral("qt_toolbar_ext_button"), QStringLiteral("qt_menubar_ext_button")};
    for (const QString& name : names) {
        auto* button = window.findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("More items"));
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_FALSE(accessible->actionInterface()->actionNames().isEmpty()) << name.toStdString();
    }
    // The tool bar's button shows the actions that do not fit, as a click does.
    auto* more = window.findChild<QToolButton*>(names[0]);
    // Takes whatever action the button offers first instead of relying on a certain name; value(0)
    // gives an empty string if there is none, where indexing would fail.
    const QString action = QAccessible::queryAccessibleInterface(more)->actionInterface()->actionNames().value(0);
    QAccessible::queryAccessibleInterface(more)->actionInterface()->doAction(action);
    // Qt's extension button is checkable and stays checked while the tool bar is expanded, so this
    // tells that the action really opened it.
    EXPECT_TRUE(more->isChecked());
}

// The bars' overflow arrows are read when first drawn: each is then the base style's icon, for
// either direction given and the application's when none is, also once the style that handed it
// out has been replaced by a change of the look.
TEST(UiKit, OverflowArrowsAreTheBaseStylesIcons) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applyAppearance(*app, Appearance::Light);
    // A separate Fusion instance serves as the reference. It is owned here, so it survives each
    // applyAppearance, which replaces the style of the application.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        QStyle::StandardPixmap which;
        std::optional<Qt::LayoutDirection> direction; // none: no option, the application's
        Qt::LayoutDirection application;
    };
    const Case cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, std::nullopt, Qt::RightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, Qt::LeftToRight},
        {QStyle::SP_ToolBarVerticalExtensionButton, std::nullopt, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        // Set before any icon is asked for: in the cases without an option, the application's
        // direction is the only one the style can go by.
        QGuiApplication::setLayoutDirection(c.application);
        QStyleOption option;
        if (c.direction)
            option.direction = *c.direction;
        const QStyleOption* given = c.direction ? &option : nullptr;
        const QIcon expected = fusion->standardIcon(c.which, given);
        // Both icons are fetched under the light look and before either has been drawn. The first
        // is compared while that style is still in place, the second only after the dark look has
        // replaced it, so an icon that still needed its old style when drawn would show up there.
        const QIcon drawnAtOnce = QApplication::style()->standardIcon(c.which, given);
        const QIcon drawnLater = QApplication::style()->standardIcon(c.which, given);
        const std::string label = std::to_string(c.which) + " " + std::to_string(c.direction.value_or(c.application));
        ASSERT_FALSE(expected.isNull()) << label;
        for (const QIcon* icon : {&drawnAtOnce, &drawnLater}) {
            if (icon == &drawnLater)
                applyAppearance(*app, Appearance::Dark); // the style that handed it out goes
            EXPECT_FALSE(icon->isNull()) << label;
            // Equal sizes alone would not tell a left arrow from a right one, so the drawn
            // pictures are compared below as well, as images because QPixmap has no equality
            // operator.
            EXPECT_EQ(icon->availableSizes(), expected.availableSizes()) << label;
            for (const int size : {8, 16, 32})
                EXPECT_EQ(icon->pixmap(size, size).toImage(), expected.pixmap(size, size).toImage()) << label;
        }
        // Undoes the dark look applied for the second icon, so that the next case fetches its
        // icons under the light one again.
        applyAppearance(*app, Appearance::Light);
    }
    // The last case leaves the whole application right to left, which would mirror the layouts of
    // tests run after this one.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The application style gives each text style its size and weight, secondary labels and button
// kinds their colours, and follows a change of the look at once.
TEST(UiKit, TextStylesAndButtonKindsTakeTheirLookFromTheStyle) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applyAppearance(*app, Appearance::Light);
    // QFontInfo reports the size of the font really used. QFont::pixelSize would give -1 for a
    // font whose size was set in points.
    const int bodySize = QFontInfo(QApplication::font()).pixelSize();
    struct Case {
        TextStyle style;
        int pixelSize; // 0: the application font's
        QFont::Weight weight;
    };
    const Case cases[] = {
        {TextStyle::LargeTitle, 26, QFont::Bold},  {TextStyle::Title2, 18, QFont::DemiBold},
        {TextStyle::Title3, 15, QFont::Normal},    {TextStyle::Headline, 13, QFont::DemiBold},
        {TextStyle::Body, 0, QFont::Normal},       {TextStyle::Subheadline, 12, QFont::Normal},
        {TextStyle::Caption, 11, QFont::Normal},   {TextStyle::Caption2, 10, QFont::Normal},
    };
    QWidget window;
    std::vector<QLabel*> labels;
    for (const Case& c : cases)
        labels.push_back(makeLabel(QStringLiteral("Text"), c.style, &window));
    QLabel* secondary = makeLabel(QStringLiteral("Secondary"), TextStyle::Caption, &window, true);
    QPushButton* prominent = makeButton(QStringLiteral("Go"), ButtonKind::Prominent, &window);
    QPushButton* destructive = makeButton(QStringLiteral("Delete"), ButtonKind::Destructive, &window);
    QPushButton* bordered = makeButton(QStringLiteral("Cancel"), ButtonKind::Bordered, &window);
    // A style changes fonts and palettes when it polishes a widget, which happens at the latest
    // when it is shown, so the look is read only after this.
    window.show();
    for (size_t i = 0; i < labels.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(QFontInfo(labels[i]->font()).pixelSize(), c.pixelSize ? c.pixelSize : bodySize) << int(c.style);
        EXPECT_EQ(labels[i]->font().weight(), c.weight) << int(c.style);
    }
    EXPECT_EQ(secondary->palette().color(QPalette::WindowText), ThemeColors::light().secondaryText);
    EXPECT_EQ(prominent->palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(prominent->font().weight(), QFont::DemiBold);
    EXPECT_EQ(destructive->palette().color(QPalette::ButtonText), QColor(0xFF3B30));
    EXPECT_EQ(bordered->palette().color(QPalette::ButtonText), ThemeColors::light().text);
    // 4 and 12 pixels of padding inside a 1 pixel border around the text.
    const QSize text = bordered->fontMetrics().size(Qt::TextShowMnemonic, bordered->text());
    // Padding and border count on both sides: 2 x (12 + 1) = 26 pixels across and 2 x (4 + 1) = 10
    // pixels down.
    EXPECT_EQ(bordered->sizeHint(), text + QSize(26, 10));

    // No widget is made anew here. The ones created under the light look must change their colours
    // in place, while the caption keeps its 11 pixels.
    applyAppearance(*app, Appearance::Dark);
    EXPECT_EQ(secondary->palette().color(QPalette::WindowText), ThemeColors::darkColors().secondaryText);
    EXPECT_EQ(bordered->palette().color(QPalette::ButtonText), ThemeColors::darkColors().text);
    EXPECT_EQ(QFontInfo(secondary->font()).pixelSize(), 11);
    applyAppearance(*app, Appearance::Light);
    EXPECT_EQ(secondary->palette().color(QPalette::WindowText), ThemeColors::light().secondaryText);
}

// A label may show outside text: markup in it is shown as written, never rendered (no image is
// loaded, no colour taken); only the application's own texts opt into rich text.
TEST(UiKit, LabelsShowMarkupAsTextUnlessTheyAskForRichText) {
    QWidget window;
    const QString hostile = QStringLiteral("<b>bold</b><img src=/usr/share/icons/x.png>");
    QLabel* plain = makeLabel(hostile, TextStyle::Body, &window);
    QLabel* rich = makeRichLabel(QStringLiteral("Use <code>binding.irb</code>"), TextStyle::Body, &window);
    window.show();
    // QLabel starts out with AutoText, which would recognise the tags in this string and render
    // them, so makeLabel has to set the plain format itself.
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->text(), hostile);
    plain->setText(QStringLiteral("<font color=red>later</font>")); // the format stays with the label
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
    EXPECT_EQ(rich->font().weight(), plain->font().weight()); // same style either way
}

TEST(UiKit, SearchBarShowsClearOnlyWhileThereIsText) {
    SearchBar bar(QStringLiteral("Search sites"));
    // isVisible is true only when the parents are shown too, so without this the button would
    // count as hidden whatever the text.
    bar.show();
    EXPECT_FALSE(bar.clearButton()->isVisible());
    // A single space is enough to bring up the button: it goes by whether the field is empty,
    // without trimming the text.
    QTest::keyClicks(bar.field(), QStringLiteral(" "));
    EXPECT_TRUE(bar.clearButton()->isVisible());
    EXPECT_EQ(bar.clearButton()->accessibleName(), QStringLiteral("Clear"));
    QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
    EXPECT_EQ(bar.text(), QString());
    EXPECT_FALSE(bar.clearButton()->isVisible());
}

TEST(UiKit, PromptsAndFileDialogsTakeAnswersQueuedByTests) {
    QWidget parent;
    // Stands in for the user's click. It has to be queued before ask, which otherwise would have
    // no answer to deliver.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    std::optional<MessageBox::Button> answer;
    MessageBox::ask(&parent, QStringLiteral("Title"), QStringLiteral("Text?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                    [&](MessageBox::Button b) { answer = b; });
    EXPECT_FALSE(answer.has_value()); // delivered on the next turn of the event loop, as a real prompt
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QMessageBox::Yes);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("Text?"));

    FileDialog::setNextFileName(QStringLiteral("/tmp/chosen.yml"));
    QString chosen;
    // The callback comes later here too. It writes to a local by reference, so the test must wait
    // for it and not return while it is still pending.
    FileDialog::openFile(&parent, QStringLiteral("Open"), {}, {}, [&](const QString& p) { chosen = p; });
    ASSERT_TRUE(test::waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, QStringLiteral("/tmp/chosen.yml"));
}

TEST(UiKit, ControlsCarryTheirTextAsAccessibleName) {
    // Made without a parent, so no other widget will delete it and the test does so at its end.
    // The toolbar button and the empty state live on the stack.
    auto* button = makeButton(QStringLiteral("Add Organization"), ButtonKind::Prominent);
    ToolbarButton refresh(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"));
    EmptyState empty(QStringLiteral("folder"), QStringLiteral("No Organizations"), QStringLiteral("Create"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Add Organization"));
    EXPECT_EQ(refresh.accessibleName(), QStringLiteral("Refresh"));
    EXPECT_EQ(empty.addAction(QStringLiteral("Create First Organization"))->accessibleName(),
              QStringLiteral("Create First Organization"));
    delete button;
}

// A value is read by its own text, with its caption as its label, and follows a new text.
TEST(UiKit, ValuesAreReadByTheirTextWithTheCaptionAsLabel) {
    QWidget row;
    QLabel* caption = makeLabel(QStringLiteral("Adapter"), TextStyle::Subheadline, &row, true);
    QLabel* value = makeLabel(QStringLiteral("SQLite"), TextStyle::Subheadline, &row);
    value->setAccessibleName(QStringLiteral("Adapter")); // what a screen may have set before
    // Has to drop the name set above: an explicit accessible name wins over a label's text, so the
    // value would be read as Adapter and would not follow later changes.
    labelValue(caption, value);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(value);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("SQLite"));
    // Each relation pairs an interface with the kind of relation, so first.first is the widget at
    // the other end. The link is checked from both ends, value to caption here and caption to
    // value below.
    const auto labels = face->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Adapter"));
    const auto labelled = QAccessible::queryAccessibleInterface(caption)->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.first().first->object(), value);
    // labelValue is not called again, so the spoken name must come from the current text and not
    // from a copy taken when the two were linked.
    value->setText(QStringLiteral("PostgreSQL"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("PostgreSQL"));
}

TEST(UiKit, ComboBoxesAreReadByTheirLabelAndChooseThroughTheirList) {
    QWidget window;
    auto* combo = new ui::ComboBox(&window);
    combo->addItems({QStringLiteral("3.3.8"), QStringLiteral("3.4.4")});
    combo->setAccessibleName(QStringLiteral("Version"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    // The label and the choice are kept apart: the name says what the box is for and stays the
    // same, while the value carries the chosen item and changes with it.
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Version"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("3.3.8"));

    // Opens the list by the accessibility action, as a screen reader would, so the keys below work
    // on a list that no mouse has opened.
    face->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(combo->view()->isVisible());
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->object(), combo->view());
    // The list opens on the current item, 3.3.8, so one step down reaches 3.4.4. Return then
    // chooses it and closes the list. The keys go to the view, which has the input while it is
    // open.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("3.4.4"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Version"));
}

TEST(UiKit, ErrorDetailsShowTheFirstLineAndTheRestBehindShowDetails) {
    QWidget window;
    // The message starts with an empty line and ends with a line break. The summary must therefore
    // be the first line that has text, and the details must end at the last line without the
    // break.
    auto* error = new ErrorDetails(
        QStringLiteral("\nRuby 3.3.0 failed to build: ruby-install exited with status 1\n<b>make: *** [all] Error 2</b>\n"),
        &window);
    window.show();
    auto* toggle = error->findChild<QPushButton*>();
    auto* details = error->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(toggle && details);
    EXPECT_EQ(error->summary(), QStringLiteral("Ruby 3.3.0 failed to build: ruby-install exited with status 1"));
    EXPECT_EQ(error->findChild<QLabel*>()->textFormat(), Qt::PlainText); // tool output is no markup
    EXPECT_TRUE(toggle->isVisible());
    // The accessible name is checked as well as the visible text, since a screen reader announces
    // the former.
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show Details"));
    EXPECT_FALSE(details->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(details->isVisible());
    EXPECT_TRUE(details->toPlainText().endsWith(QStringLiteral("<b>make: *** [all] Error 2</b>")));
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Details"));
    QTest::keyClick(toggle, Qt::Key_Space); // by keyboard too
    EXPECT_FALSE(details->isVisible());

    // A one-line error has nothing to disclose.
    error->setMessage(QStringLiteral("Installation cancelled"));
    // The widget is reused, so the shorter message must also take away the toggle that the longer
    // one had brought up.
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_FALSE(error->hasDetails());
}

// Return presses the focused button, and the default button where the focused control leaves it
// alone; Shift+F10 opens a control's menu as the Menu key does.
TEST(UiKit, ReturnPressesTheFocusedButtonOrTheDefaultAndShiftF10OpensTheMenu) {
    // Installed on the application object and not taken off at the end, so the conventions reach
    // beyond the widgets of this test.
    installKeyboardConventions(*qApp);
    installKeyboardConventions(*qApp); // once only: a second filter would press twice
    // A plain widget on purpose: Qt presses a default button on Return only within a QDialog, so
    // the presses counted below come from the installed conventions.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* skip = makeButton(QStringLiteral("Skip for Now"), ButtonKind::Bordered, &window);
    auto* next = makeButton(QStringLiteral("Continue"), ButtonKind::Prominent, &window);
    next->setDefault(true);
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(skip), static_cast<QWidget*>(next),
                       static_cast<QWidget*>(list)})
        layout->addWidget(w);
    int skips = 0;
    int nexts = 0;
    QObject::connect(skip, &QPushButton::clicked, [&skips] { ++skips; });
    QObject::connect(next, &QPushButton::clicked, [&nexts] { ++nexts; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    skip->setFocus();
    // Focus wins over the default: Continue is the default button, yet the key counts for Skip
    // alone.
    QTest::keyClick(skip, Qt::Key_Return);
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(nexts, 0);
    // The keypad's Enter is a different key code from Return and arrives with its own modifier, so
    // it needs a check of its own.
    QTest::keyClick(skip, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(skips, 2);
    field->setFocus();
    // A line edit has no use of its own for Return that would stop it here, so the key goes on to
    // the default button: nexts rises to 1 and skips stays at 2.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(skips, 2);
    auto* remember = new QCheckBox(QStringLiteral("Remember"), &window); // Return is not a toggle
    layout->addWidget(remember);
    remember->show();
    remember->setFocus();
    // A check box is a button class too, but is left out of the rule for focused buttons. The key
    // passes on to the default, taking nexts from 1 to 2.
    QTest::keyClick(remember, Qt::Key_Return);
    EXPECT_FALSE(remember->isChecked());
    EXPECT_EQ(nexts, 2);

    QList<QPoint> asked;
    QObject::connect(list, &QWidget::customContextMenuRequested, [&asked](const QPoint& at) { asked.append(at); });
    list->setFocus();
    // The middle of three rows, so that a menu placed at the first row or at the end of the list
    // would be noticed.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(asked.size(), 1);
    // The menu must appear at the current row, since no mouse position is involved. indexAt
    // expects viewport coordinates, so the requested point is first mapped from the list.
    EXPECT_EQ(list->indexAt(list->viewport()->mapFrom(list, asked[0])).row(), 1);
    QTest::keyClick(list, Qt::Key_F10); // F10 alone is no menu
    EXPECT_EQ(asked.size(), 1);
}

// A sheet opens on its first field, not on a button; Ctrl+Q with it open cancels it and quits.
TEST(UiKit, SheetsOpenOnTheirFirstFieldAndTheQuitKeyCancelsThemAndQuits) {
    installKeyboardConventions(*qApp);
    QMainWindow window;
    int quits = 0;
    QAction* quit = window.addAction(QStringLiteral("Quit Velmora"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // the platform's own binding on a desktop
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, [&quits] { ++quits; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* sheet = new QDialog(&window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::Bordered, sheet);
    auto* note = new QLabel(QStringLiteral("Name:"), sheet);
    auto* name = new QLineEdit(sheet);
    // The button goes in ahead of the field, so taking simply the first control that accepts focus
    // would land on Cancel.
    layout->addWidget(cancel);
    layout->addWidget(note);
    layout->addWidget(name);
    // QDialog reports 0 for rejected and 1 for accepted, so -1 shows that the sheet has not
    // finished yet.
    int result = -1;
    QObject::connect(sheet, &QDialog::finished, [&result](int r) { result = r; });
    // The sheet deletes itself once closed, which leaves the raw pointer dangling. The QPointer
    // turns null at that moment and is the one to ask afterwards.
    QPointer<QDialog> guard(sheet);
    sheet->open();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->focusWidget() == name; }));

    sheet->activateWindow();
    // Qt gives keyboard focus only to widgets of the active window, so the focus steps below need
    // the sheet to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // A new step opens on its first field too, not on the Next button that led there.
    auto* steps = new QStackedWidget(sheet);
    auto* intro = new QWidget(steps);
    auto* next = makeButton(QStringLiteral("Next"), ButtonKind::Prominent, intro);
    (new QVBoxLayout(intro))->addWidget(next);
    auto* details = new QWidget(steps);
    auto* path = new QLineEdit(details);
    (new QVBoxLayout(details))->addWidget(path);
    steps->addWidget(intro);
    steps->addWidget(details);
    layout->addWidget(steps);
    // Puts the focus where a click on Next would leave it. Changing the step then hides the
    // focused button, and the focus must move to the path field instead of falling to Cancel.
    next->setFocus();
    ASSERT_EQ(sheet->focusWidget(), next);
    steps->setCurrentWidget(details);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->focusWidget() == path; }));

    // Sent to a field inside the sheet, as when the user is typing. On return the sheet is already
    // rejected, but the quit action has not run yet; it follows in a later turn of the event loop.
    QTest::keyClick(path, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 0); // not the window's own shortcut: the sheet closes first
    EXPECT_EQ(result, QDialog::Rejected);
    // Waits for both effects, as neither has happened yet: the quit action triggered exactly once,
    // and the sheet really deleted, not merely hidden.
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1 && guard.isNull(); }));
}

// A tool's backtrace on an empty state (a tab's error page): the first line, the rest behind
// "Show Details", scrollable and selectable; a one-line description shows as it is.
TEST(UiKit, EmptyStatesKeepALongErrorBehindShowDetails) {
    QString trace = QStringLiteral("rails aborted!\nActiveRecord::AdapterNotSpecified: database is not configured");
    // Two opening lines and 80 frames make 82 lines, more than a page 600 pixels high can show at
    // once.
    for (int i = 0; i < 80; ++i)
        trace += QStringLiteral("\n/usr/lib/ruby/vendor_ruby/active_record/connection_handling.rb:%1:in `establish'").arg(i);
    EmptyState error(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Error Loading Database"), trace);
    error.resize(800, 600);
    error.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&error));
    // The description keeps the full trace even though the page shows only its first line, so
    // callers read back what they passed in.
    EXPECT_EQ(error.description(), trace);
    // Collects what a user can read before asking for details. Hidden labels are passed over, and
    // the trace itself sits in a text edit, which is checked separately.
    QStringList shown;
    for (QLabel* label : error.findChildren<QLabel*>())
        if (label->isVisible())
            shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("rails aborted!")));
    EXPECT_FALSE(shown.join(u'\n').contains(QStringLiteral("connection_handling")));
    auto* details = error.findChild<ErrorDetails*>();
    ASSERT_NE(details, nullptr);
    auto* toggle = details->findChild<QPushButton*>();
    auto* text = details->findChild<QPlainTextEdit*>();
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(text->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(text->isVisible());
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A maximum above 0 means the text is taller than its view. Together with the limit on the
    // size hint below, this shows that the trace scrolls and does not stretch the page.
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0); // scrolls within the page
    EXPECT_LE(error.sizeHint().height(), 600);

    EmptyState plain(QStringLiteral("tray"), QStringLiteral("No Mail"), QStringLiteral("Nothing captured yet."));
    // With a single line no ErrorDetails is created at all; it is not just kept hidden.
    EXPECT_EQ(plain.findChild<ErrorDetails*>(), nullptr);
    EXPECT_EQ(plain.description(), QStringLiteral("Nothing captured yet."));
}

// Quitting with work running anywhere (a hidden, kept screen included) asks first and names it;
// with nothing running it quits at once.
TEST(UiKit, QuittingWithWorkRunningAsksFirst) {
    // An answer left over from an earlier prompt would be taken before the ones queued here, so
    // the queue is emptied first.
    ui::MessageBox::clearNextAnswers();
    int quits = 0;
    ui::confirmQuit(nullptr, [&quits] { ++quits; });
    // Checked without running the event loop: with no work to name, the callback is called before
    // confirmQuit returns.
    EXPECT_EQ(quits, 1);

    QWidget kept; // never shown
    auto* worker = new QWidget(&kept);
    ui::setBusyWork(worker, true, QStringLiteral("A migration of Shop is running."));
    // The work is registered on the child and asked for on its parent, so the search covers the
    // widgets below the one given.
    EXPECT_TRUE(ui::hasBusyWork(&kept));
    EXPECT_EQ(ui::runningWork(), QStringList{QStringLiteral("A migration of Shop is running.")});
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    ui::confirmQuit(nullptr, [&quits] { ++quits; });
    // The title and text can be read at once, although the answer is still on its way to the
    // callback.
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Quit Velmora?"));
    EXPECT_TRUE(ui::MessageBox::lastText().startsWith(QStringLiteral("A migration of Shop is running.")));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    ui::confirmQuit(nullptr, [&quits] { ++quits; });
    // The answers arrive in order: once the second has quit, the first (Cancel) has not.
    ASSERT_TRUE(test::waitUntil([&quits] { return quits >= 2; }));
    // One quit from the idle call at the start and one from the Yes answer make 2; Cancel adds
    // none.
    EXPECT_EQ(quits, 2);

    // Ends the work without a text. The entry has to go from the list as well, or every later quit
    // would still ask about it.
    ui::setBusyWork(worker, false);
    EXPECT_FALSE(ui::hasBusyWork(&kept));
    EXPECT_TRUE(ui::runningWork().isEmpty());
}
