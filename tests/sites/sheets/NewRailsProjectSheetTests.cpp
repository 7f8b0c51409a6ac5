/*
 * Checks Rails project creation from the model's validation up to the sheet's widgets, running a
 * real child process against a fake ruby script. A model gets its context, generator and runtimes
 * folder from services(), checks its input on each change, and hands the generator a job that ends
 * later on the event loop. What the script logs and leaves on disk shows which command line,
 * folder and environment were used. The generator is shared by the models of one test, so its busy
 * state and last error carry over from one model to the next. The last test looks only at the
 * painted selection of rows and cards.
 */
#include "ui/Theme.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/RuntimeEnvironment.h"
#include "platform/ProcessCommandExecutor.h"
#include "sites/lifecycle/RailsProjectGenerator.h"
#include "sites/sheets/AddSiteCards.h"
#include "sites/sheets/NewRailsProjectSheet.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;
using namespace velmora::sites::sheets;

namespace {

// A stand-in `ruby` in the environment's bin folder that records each run and leaves what
// `rails new NAME` would: NAME/Gemfile. A file "fail-bundle" beside it makes `bundle` fail.
const char kFakeRuby[] = R"SH(#!/bin/sh
log="$(dirname "$0")/calls.log"
{ printf 'ARGS'; for a in "$@"; do printf ' [%s]' "$a"; done; printf '\n'
  echo "PWD $(pwd)"; echo "GEM_HOME $GEM_HOME"; echo "PATH $PATH"; } >> "$log"
if [ "$2" = rails ] && [ "$3" = new ]; then mkdir -p "$4" && printf "source 'x'\n" > "$4/Gemfile"; fi
if [ "$2" = bundle ] && [ -f "$(dirname "$0")/fail-bundle" ]; then echo "no network" >&2; exit 7; fi
exit 0
)SH";

// The sheet as shown, and its whole scrolled content, when VELMORA_SCREENSHOT_DIR is set.
void saveScreenshot(QWidget& sheet, const QString& name) {
    // An unset variable reads as an empty string, so an ordinary run leaves here before any layout
    // event is forced and its event order is unchanged.
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Lay out what the last change showed or hid, and nothing else that is pending.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString base = dir + QStringLiteral("/rails-sheet-") + name;
    sheet.grab().save(base + QStringLiteral(".png"));
    if (auto* scroll = sheet.findChild<QScrollArea*>())
        scroll->widget()->grab().save(base + QStringLiteral("-content.png"));
}

// No active-environment file exists: every generation here must use the environment chosen.
class NewRailsProjectTest : public ::testing::Test {
protected:
    // Seeds one Ruby and one Node environment and puts the fake ruby where the Ruby one is
    // expected. The Node entry gives the Ruby filter something to leave out.
    NewRailsProjectTest() {
        auto opened =
            ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
        // A constructor cannot use the ASSERT macros, because they return from the function they
        // stand in.
        EXPECT_TRUE(opened.ok());
        store = std::move(opened.value());
        ruby =
            new RuntimeEnvironment(QStringLiteral("ruby-3.2.2"), RuntimeType::Ruby, QStringLiteral("3.2.2"));
        store->mainContext().insert(ruby);
        store->mainContext().insert(
            new RuntimeEnvironment(QStringLiteral("node-20"), RuntimeType::NodeJs, QStringLiteral("20.1.0")));
        QDir().mkpath(parent());
        test::writeFile(bin() + QStringLiteral("/ruby"), kFakeRuby);
        // The script is started as a program, so it needs the execute bit, which writing its text
        // alone does not ask for.
        QFile::setPermissions(bin() + QStringLiteral("/ruby"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString root() const { return home.file(QStringLiteral("runtimes")); }
    // The folder has to match the path derived from the runtimes root, the type and the version:
    // root/versions/ruby/3.2.2/bin. With another version in the inserted environment, the fake
    // would not be found.
    QString bin() const { return root() + QStringLiteral("/versions/ruby/3.2.2/bin"); }
    QString parent() const { return home.file(QStringLiteral("code")); }
    // The script writes its log beside itself, so the whole history of runs in one test is read
    // from the bin folder.
    QString calls() const { return QString::fromUtf8(test::readFile(bin() + QStringLiteral("/calls.log"))); }
    // The folder lambda captures this, so a model built from these services must not outlive the
    // fixture.
    NewRailsProjectServices services() {
        return {store->mainContext(), generator, [this] { return root(); }};
    }

    // The order of these fields matters: the store lives in the home's folder and is destroyed
    // before it, and the generator is constructed with the executor above it.
    test::TempHome home;
    std::unique_ptr<ModelStore> store;
    RuntimeEnvironment* ruby = nullptr;
    ProcessCommandExecutor executor;
    RailsProjectGenerator generator{executor, HomePaths(home.path())};
    QStringList created;
};

} // namespace

TEST_F(NewRailsProjectTest, NameAndFolderAreCheckedAsTheyChange) {
    NewRailsProjectModel model(services(), {});
    EXPECT_EQ(model.selectedTemplate(), RailsTemplate::Basic);
    // The Node environment from the fixture is absent, which shows that the list is filtered by
    // type.
    EXPECT_EQ(model.rubyRuntimes(), QList<RuntimeEnvironment*>{ruby});
    // A form not yet touched shows no complaint, although its name is empty. The first change,
    // here the folder, runs the check and brings up the name's message.
    EXPECT_EQ(model.errorMessage(), QString());
    model.chooseParentDirectory(parent());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Project name cannot be empty"));
    EXPECT_EQ(model.fullProjectPath(), QString());
    QDir().mkpath(parent() + QStringLiteral("/taken"));
    struct Case {
        const char* name;
        const char* message;
    };
    // The cases run in this order on one model. " Rails " shows that the name is trimmed and
    // compared without regard to case, and the message quotes the trimmed form. The valid name
    // comes last so that the error is clear for the checks after the loop.
    const Case cases[] = {
        {"a", "Project name must be at least 2 characters"},
        {"2fast",
         "Project name can only contain letters, numbers, underscores, and hyphens, and must start with "
         "a letter"},
        {" Rails ", "'Rails' is a reserved name and cannot be used"},
        {"taken", "A directory named 'taken' already exists in the selected location"},
        {" shop ", ""},
    };
    for (const Case& c : cases) {
        model.setProjectName(QString::fromUtf8(c.name));
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(c.message)) << c.name;
    }
    // The previewed path keeps the spaces as typed, while the folder generated from the same name
    // in the next test is plain "shop".
    EXPECT_EQ(model.fullProjectPath(), parent() + QStringLiteral("/ shop "));
    // An empty error message is not enough to create: the environment is a separate condition, and
    // its absence is not reported as an error.
    EXPECT_FALSE(model.canCreateProject()); // no environment yet
    model.setSelectedEnvironment(ruby);
    EXPECT_TRUE(model.canCreateProject());
    model.chooseParentDirectory(QString()); // a cancelled picker changes nothing
    EXPECT_EQ(model.parentDirectory(), parent());
    // Unlike the empty path of a cancelled picker, a path that does not exist is taken over and
    // reported.
    model.chooseParentDirectory(home.file(QStringLiteral("missing")));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Directory does not exist"));
    EXPECT_FALSE(model.canCreateProject());
}

TEST_F(NewRailsProjectTest, GeneratesWithTheChosenEnvironment) {
    NewRailsProjectModel model(services(), [this](const QString& path) { created << path; });
    // The spy has to be connected before createProject(), or an early signal would go uncounted.
    QSignalSpy finished(&model, &NewRailsProjectModel::finished);
    model.setProjectName(QStringLiteral(" shop "));
    model.chooseParentDirectory(parent());
    model.setSelectedEnvironment(ruby);
    model.setSelectedTemplate(RailsTemplate::Api);
    model.setCustomRubyVersion(QStringLiteral("9.9.9")); // ignored while the toggle is off
    model.createProject();
    // createProject() returns while the child process is still to run, so the busy state is
    // visible at once and the results need the wait below.
    EXPECT_TRUE(model.isGenerating());
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; })) << model.errorMessage().toStdString();
    const QString folder = parent() + QStringLiteral("/shop");
    EXPECT_EQ(created, QStringList{folder});
    // The version comes from the chosen environment, 3.2.2, and not from the 9.9.9 entered above.
    // The comparison is exact, so the file has no trailing newline.
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/.ruby-version")), "3.2.2");
    const QString c = calls();
    // One match across two log lines ties the arguments to the working folder. In the script these
    // are $1 "-S", $2 "rails", $3 "new" and $4 "shop", so the relative folder "shop" is made
    // inside the parent.
    EXPECT_TRUE(c.contains(QStringLiteral("ARGS [-S] [rails] [new] [shop] [--api]\nPWD ") + parent()))
        << c.toStdString();
    // The trailing colon shows that the environment's bin folder is the first entry of PATH with
    // others after it, so its ruby is found before one installed on the system.
    EXPECT_TRUE(c.contains(QStringLiteral("GEM_HOME ") + root() +
                           QStringLiteral("/versions/ruby/3.2.2/gems/default\nPATH ") + bin() +
                           QLatin1Char(':')));
    EXPECT_FALSE(c.contains(QStringLiteral("db:create")));

    // An empty version of the user's own is written as it is.
    NewRailsProjectModel second(services(), {});
    second.setProjectName(QStringLiteral("blog"));
    second.chooseParentDirectory(parent());
    second.setSelectedEnvironment(ruby);
    second.setUseCustomRubyVersion(true);
    second.createProject();
    // This model has no creation callback and no spy, so the end of the run is read from the
    // shared generator.
    ASSERT_TRUE(test::waitUntil([&] { return !generator.isGenerating(); }));
    EXPECT_EQ(test::readFile(parent() + QStringLiteral("/blog/.ruby-version")), "");
}

TEST_F(NewRailsProjectTest, AGenerationErrorShowsAndBlocksUntilTheNextCheck) {
    // With this marker the script still carries out `rails new` and fails only on the later
    // `bundle` run, with exit code 7 and "no network" on stderr. Both end up in the message
    // checked below.
    test::writeFile(bin() + QStringLiteral("/fail-bundle"), "");
    NewRailsProjectModel model(services(), [this](const QString& path) { created << path; });
    model.setProjectName(QStringLiteral("shop"));
    model.chooseParentDirectory(parent());
    model.setSelectedEnvironment(ruby);
    model.createProject();
    ASSERT_TRUE(test::waitUntil([&] { return !generator.isGenerating(); }));
    EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("failed with exit code 7: no network")))
        << model.errorMessage().toStdString();
    // All fields are still valid here, so it is the remaining error message that holds creation
    // back.
    EXPECT_FALSE(model.canCreateProject());
    EXPECT_TRUE(created.isEmpty());
    // A sheet opened later shows the generator's last error at once.
    NewRailsProjectModel later(services(), {});
    EXPECT_EQ(later.errorMessage(), model.errorMessage());
    // A new name runs the input check again, and its empty result replaces the generation error.
    model.setProjectName(QStringLiteral("other"));
    EXPECT_EQ(model.errorMessage(), QString());
}

TEST_F(NewRailsProjectTest, TheSheetThroughItsWidgetsAndClosedWhileGenerating) {
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    // A unique_ptr holds the presenter so that the test can destroy it in the middle of the second
    // generation.
    auto presenter = std::make_unique<QWidget>();
    presenter->resize(800, 700);
    presenter->show();
    QPointer<NewRailsProjectSheet> sheet = openNewRailsProjectSheet(
        presenter.get(), services(), [this](const QString& path) { created << path; });
    QPushButton* create = nullptr;
    // The button and the name field are found by accessible name, so renaming either for screen
    // readers also breaks these lookups.
    for (auto* b : sheet->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Create Project"))
            create = b;
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->isEnabled());
    saveScreenshot(*sheet, QStringLiteral("1-new"));
    QLineEdit* name = nullptr;
    for (auto* edit : sheet->findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("Project Name"))
            name = edit;
    ASSERT_TRUE(name);
    // One letter plus a folder gives the "at least 2 characters" error for the second picture. The
    // later keys are appended to it, so the name becomes "app-one" and the error clears.
    QTest::keyClicks(name, QStringLiteral("a"));
    sheet->model().chooseParentDirectory(parent());
    saveScreenshot(*sheet, QStringLiteral("2-error"));
    QTest::keyClicks(name, QStringLiteral("pp-one"));
    sheet->model().setSelectedEnvironment(ruby);
    sheet->model().setUseCustomRubyVersion(true);
    for (auto* row : sheet->findChildren<TemplateSelectionRow*>())
        if (row->railsTemplate() == RailsTemplate::Minimal)
            QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(sheet->model().selectedTemplate(), RailsTemplate::Minimal);
    EXPECT_TRUE(create->isEnabled());
    saveScreenshot(*sheet, QStringLiteral("3-ready"));
    QTest::mouseClick(create, Qt::LeftButton);
    saveScreenshot(*sheet, QStringLiteral("4-generating"));
    // Cancelled while generating: the folder still reaches the presenter.
    sheet->reject();
    // Both conditions are needed: the rejected sheet is deleted on its own schedule, while the
    // generator goes on and reports the folder when it ends.
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull() && !generator.isGenerating(); }));
    EXPECT_EQ(created, QStringList{parent() + QStringLiteral("/app-one")});

    // A presenter that is gone gets nothing.
    sheet = openNewRailsProjectSheet(presenter.get(), services(),
                                     [this](const QString& path) { created << path; });
    sheet->model().setProjectName(QStringLiteral("app-two"));
    sheet->model().chooseParentDirectory(parent());
    sheet->model().setSelectedEnvironment(ruby);
    sheet->model().createProject();
    // The generator belongs to the fixture, so destroying the presenter does not stop the run that
    // has just begun.
    presenter.reset();
    // The generator ends and hands on its outcome in one step on the main thread.
    ASSERT_TRUE(test::waitUntil([&] { return !generator.isGenerating(); }));
    // The Gemfile shows that the second project really was generated. The count of 1 is still the
    // entry for app-one, so only the report was dropped.
    EXPECT_TRUE(QFile::exists(parent() + QStringLiteral("/app-two/Gemfile")));
    EXPECT_EQ(created.size(), 1);
}

// A chosen template (a row of the Rails sheet, a card of the wizard) is filled with the accent
// colour so that it shows in both looks, and the row's check mark keeps clear of its description.
TEST(TemplateChoice, TheChosenTemplateIsFilledAndItsCheckMarkKeepsClearOfTheText) {
    // Sums the differences of the three channels, from 0 for equal colours to 765 for black
    // against white. White against (235, 245, 245) gives 20 + 10 + 10 = 40, which just misses the
    // limit used below.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const auto look : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(*qApp, look);
        // The widgets are built anew for each look, after it is applied, and the box on the stack
        // deletes its children at the end of the pass.
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        auto* chosen = new TemplateSelectionRow(RailsTemplate::FullStack, &box);
        auto* other = new TemplateSelectionRow(RailsTemplate::Basic, &box);
        auto* card = new OptionCard(QStringLiteral("New Rails Project"), 12, 2, &box);
        auto* idle = new OptionCard(QStringLiteral("Link existing project"), 12, 2, &box);
        // A braced list needs a single element type, hence the casts from two widget classes to
        // QWidget*.
        for (QWidget* w : {static_cast<QWidget*>(chosen), static_cast<QWidget*>(other),
                           static_cast<QWidget*>(card), static_cast<QWidget*>(idle)}) {
            w->setMinimumHeight(60);
            column->addWidget(w);
        }
        chosen->setSelected(true);
        card->setSelected(true);
        box.resize(400, 320); // narrower than the longest description
        box.show();
        // Geometry and visibility are settled only once the window is on screen, and the pending
        // layout requests are then delivered before anything is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        auto* check = chosen->findChild<QLabel*>(QStringLiteral("templateCheck"));
        auto* about = chosen->findChild<QLabel*>(QStringLiteral("templateDescription"));
        ASSERT_TRUE(check && about);
        EXPECT_TRUE(check->isVisible());
        // geometry() is relative to the parent widget, so this comparison has a meaning only while
        // both labels share one parent.
        EXPECT_LT(about->geometry().right(), check->geometry().left());
        EXPECT_LE(chosen->width(), box.width());
        EXPECT_GE(about->height(), about->heightForWidth(about->width())); // all its lines shown

        // Samples a point 8 pixels from the left and 8 above the bottom, such as (8, 52) in a
        // widget 60 high, to read the background and not the text.
        const auto fill = [](QWidget* w) { return w->grab().toImage().pixelColor(8, w->height() - 8); };
        EXPECT_GT(distance(fill(chosen), fill(other)), 40) << int(look);
        EXPECT_GT(distance(fill(card), fill(idle)), 40) << int(look);
    }
    // The look is set on the application object that other tests share, so it is put back to
    // light.
    ui::applyAppearance(*qApp, ui::Appearance::Light);
}
