/*
 * Drives the query builder page with mouse and keyboard against a temporary Rails project whose
 * schema file is written before each test. A page test opens the page, waits for model discovery
 * to end, picks a base model and then works through buttons and sheets, checking both the query
 * held by the page and the code and SQL made from it. Widgets are looked up by accessible name
 * among the visible ones, so a failed lookup also serves as the check that something is hidden.
 * The last two tests build the analysis views and the condition list directly, without a page.
 */
#include "database/views/querybuilder/QueryBuilderView.h"

#include "database/views/querybuilder/AddConditionSheet.h"
#include "database/views/querybuilder/AddJoinSheet.h"
#include "database/views/querybuilder/BuilderHosts.h"
#include "database/views/querybuilder/JoinBuilderView.h"
#include "database/views/querybuilder/QueryAnalysisViews.h"
#include "database/views/querybuilder/QueryOutputPane.h"
#include "database/views/querybuilder/WhereClauseBuilder.h"
#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "sites/rails/ModelRegistry.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::querybuilder;
using namespace Qt::StringLiterals;
using velmora::test::waitUntil;

namespace {

// The expected texts below depend on these columns. The users table gives "2 attributes" because
// the implicit id is not listed, and the foreign key gives User its one association and Post
// something to join by. Adding a column changes the facts line and the list of offered fields;
// adding a table changes the model count too.
const char* kSchema = R"(ActiveRecord::Schema[7.1].define(version: 2024_01_01_000000) do
  create_table "posts", force: :cascade do |t|
    t.string "title", null: false
    t.bigint "user_id", null: false
    t.datetime "created_at", null: false
    t.datetime "updated_at", null: false
  end

  create_table "users", force: :cascade do |t|
    t.string "email", null: false
    t.string "name"
  end

  add_foreign_key "posts", "users"
end
)";

// Returns the first visible match of the given widget type, or null. Some names occur twice: "Add
// Join" is a button on the page and in its sheet, so pass the sheet as root to reach the inner
// one. "Logical Operator" names both a label and a combo box, which the type argument tells apart.
// Widgets that have not been shown are not found.
template <typename T = QAbstractButton> T* named(const QWidget* root, const QString& name) {
    for (T* widget : root->findChildren<T*>())
        if (widget->accessibleName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Moves a closed combo box to the entry with the text, by keyboard, as a user would.
void chooseByKeyboard(QComboBox* combo, const QString& entry) {
    // A failed assertion here leaves this helper only, and the calling test goes on.
    ASSERT_NE(combo, nullptr);
    const int target = combo->findText(entry);
    ASSERT_GE(target, 0) << entry.toStdString();
    combo->setFocus();
    if (target == 0)
        QTest::keyClick(combo, Qt::Key_Home);
    // Steps one entry at a time: from index 0 to 2 takes two presses, and the entry at 1 is
    // selected on the way, so whatever reacts to the selection runs for it as well. The loop ends
    // only if each press moves the index.
    while (combo->currentIndex() < target)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > target)
        QTest::keyClick(combo, Qt::Key_Up);
}

// Member order matters. The site takes its path from project, so project has to be constructed
// first, and view comes last so that it is destroyed before the things it was built from.
class QueryBuilderViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(project.isValid());
        QDir(project.path()).mkpath(u"db"_s);
        // The file is closed, and so written out, when this local object goes out of scope, which
        // is before a test can open a page on it.
        QFile schema(project.filePath(u"db/schema.rb"_s));
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        schema.write(kSchema);
    }
    void TearDown() override { view.reset(); }

    void openPage() {
        view = std::make_unique<QueryBuilderView>(site);
        view->resize(1200, 800);
        view->show();
        // Discovery runs on after the constructor returns. Without this wait the model picker
        // might not yet be there to choose from.
        ASSERT_TRUE(waitUntil([this] { return !view->modelRegistry().isLoading(); }));
    }
    QString shownText(const QString& name) const {
        QLabel* label = named<QLabel>(view.get(), name);
        // A missing label gives a marker text, so the comparison in the test fails with a readable
        // message instead of dereferencing null.
        return label ? label->text() : u"<hidden>"_s;
    }
    void click(const QString& name, const QWidget* root = nullptr) {
        QAbstractButton* button = named(root ? root : view.get(), name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // A click on a disabled button does nothing, so without this check the failure would only
        // show up later, in some unrelated expectation.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Expects the sheet to be up as soon as the click returns. The result can be null, so callers
    // assert on it. Since the search is by type, a previous sheet of the same type must be gone
    // before the next is opened, or the old one could be returned.
    template <typename Sheet> Sheet* openSheet(const QString& button) {
        click(button);
        Sheet* sheet = view->findChild<Sheet*>();
        EXPECT_TRUE(sheet && sheet->isVisible());
        return sheet;
    }

    test::TempHome home;
    QTemporaryDir project;
    ProjectSite site{u"Blog"_s, project.path()};
    std::unique_ptr<QueryBuilderView> view;
};

TEST_F(QueryBuilderViewTest, pickingABaseModelShowsItsCodeAndSqlAndCopiesTheSql) {
    openPage();

    QComboBox* picker = named<QComboBox>(view.get(), u"Base Model"_s);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->itemText(0), u"Select a model..."_s);
    chooseByKeyboard(picker, u"User"_s);

    ASSERT_TRUE(view->selectedModel());
    EXPECT_EQ(view->currentQuery().baseModel, u"User"_s);
    EXPECT_EQ(shownText(u"Generated ActiveRecord"_s), u"User"_s);
    EXPECT_EQ(view->generatedSQL(), u"SELECT * FROM users"_s);
    EXPECT_EQ(shownText(u"ActiveRecord line count"_s), u"1 lines"_s);
    EXPECT_EQ(shownText(u"Base Model Facts"_s), u"(users)  \u2022 2 attributes  \u2022 1 associations"_s);
    // A base model alone still counts as an empty query: there is nothing to clear, yet it can be
    // executed.
    EXPECT_FALSE(named(view.get(), u"Clear Query"_s)->isEnabled());
    EXPECT_TRUE(named(view.get(), u"Execute"_s)->isEnabled());
    EXPECT_NE(view->findChild<QueryAnalysisIndicator*>(), nullptr);

    // Puts other text on the clipboard first, so that the check below cannot pass on something
    // left there earlier.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    click(u"Copy SQL"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"SELECT * FROM users"_s);

    // Going back to no model keeps the query and its texts.
    chooseByKeyboard(picker, u"Select a model..."_s);
    EXPECT_FALSE(view->selectedModel());
    EXPECT_EQ(view->generatedSQL(), u"SELECT * FROM users"_s);
    EXPECT_EQ(view->visualBuilder(), nullptr);
    EXPECT_TRUE(named(view.get(), u"Execute"_s)->isEnabled());
}

TEST_F(QueryBuilderViewTest, aJoinAndAConditionAddedThroughTheSheetsReachTheCodeAndSql) {
    openPage();
    chooseByKeyboard(named<QComboBox>(view.get(), u"Base Model"_s), u"User"_s);
    EXPECT_NE(named<QWidget>(view.get(), u"Joins"_s), nullptr);

    auto* joinSheet = openSheet<AddJoinSheet>(u"Add Join"_s);
    ASSERT_NE(joinSheet, nullptr);
    click(u"Inner Join"_s, joinSheet);
    chooseByKeyboard(named<QComboBox>(joinSheet, u"Model"_s), u"Post (posts)"_s);
    EXPECT_EQ(named<QLineEdit>(joinSheet, u"Or enter table name"_s), nullptr); // hidden with a model chosen
    QTest::keyClicks(named<QLineEdit>(joinSheet, u"Left column"_s), u"users.id"_s);
    QTest::keyClicks(named<QLineEdit>(joinSheet, u"Right column"_s), u"posts.user_id"_s);
    click(u"Add Join"_s, joinSheet);
    // The closed sheet may outlive the click for a moment, so wait until it has left the page's
    // children before going on.
    ASSERT_TRUE(waitUntil([&] { return view->findChild<AddJoinSheet*>() == nullptr; }));

    auto* conditionSheet = openSheet<AddConditionSheet>(u"Add Condition"_s);
    ASSERT_NE(conditionSheet, nullptr);
    // Neither a field nor a text has been entered yet, so the draft is incomplete.
    EXPECT_FALSE(named(conditionSheet, u"Add Condition"_s)->isEnabled());
    chooseByKeyboard(named<QComboBox>(conditionSheet, u"Field"_s), u"name"_s);
    chooseByKeyboard(named<QComboBox>(conditionSheet, u"Operator"_s), u"like"_s);
    QTest::keyClicks(named<QLineEdit>(conditionSheet, u"Enter text value"_s), u"J%"_s);
    click(u"Add Condition"_s, conditionSheet);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<AddConditionSheet*>() == nullptr; }));
    EXPECT_EQ(named<QLabel>(view.get(), u"Logical Operator"_s), nullptr); // no badge for the first

    conditionSheet = openSheet<AddConditionSheet>(u"Add Condition"_s);
    ASSERT_NE(conditionSheet, nullptr);
    chooseByKeyboard(named<QComboBox>(conditionSheet, u"Field"_s), u"users.email"_s);
    chooseByKeyboard(named<QComboBox>(conditionSheet, u"Operator"_s), u"is null"_s);
    chooseByKeyboard(named<QComboBox>(conditionSheet, u"Logical Operator"_s), u"OR"_s);
    // No value is typed for this condition: "is null" needs none, and a chosen field is enough to
    // enable the button.
    click(u"Add Condition"_s, conditionSheet);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<AddConditionSheet*>() == nullptr; }));

    EXPECT_EQ(view->currentQuery().joins.size(), 1u);
    const QString code = view->generatedCode();
    EXPECT_TRUE(code.startsWith(u"User.joins(\"INNER JOIN posts ON users.id = posts.user_id\").where("_s))
        << code.toStdString();
    EXPECT_TRUE(code.contains(u"'name LIKE ?', 'J%'"_s)) << code.toStdString();
    // The code after "or" starts again from User and repeats the join, because ActiveRecord
    // accepts "or" only between relations of the same structure. The qualified field users.email
    // becomes a nested hash, while the LIKE condition uses a placeholder.
    EXPECT_TRUE(code.contains(u".or(User.joins("_s)) << code.toStdString();
    EXPECT_TRUE(code.contains(u".where(users: { email: nil })"_s)) << code.toStdString();
    // With a join the SQL selects users.* and not *, and it returns to * once the join is removed
    // below.
    EXPECT_EQ(view->generatedSQL(),
              u"SELECT users.* FROM users INNER JOIN posts ON users.id = posts.user_id WHERE name "
              u"LIKE 'J%' OR users.email IS NULL"_s);
    QTabWidget* tabs = named<QTabWidget>(view.get(), u"Generated Output"_s);
    // The SQL label can be found by name only while its tab is showing, so switch to the second
    // tab before reading it.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(shownText(u"Generated SQL"_s), view->generatedSQL());
    EXPECT_EQ(shownText(u"SQL line count"_s), u"1 lines"_s);
    EXPECT_EQ(shownText(u"Join detail"_s), u"users.id = posts.user_id"_s);
    EXPECT_EQ(shownText(u"ActiveRecord clause"_s), u"'name LIKE ?', 'J%'"_s);
    // The second condition brings the badge that was absent while there was just one.
    EXPECT_EQ(shownText(u"Logical Operator"_s), u"OR"_s);
    EXPECT_TRUE(named(view.get(), u"Clear Query"_s)->isEnabled());

    click(u"Remove Join 1"_s);
    EXPECT_TRUE(view->currentQuery().joins.empty());
    EXPECT_EQ(view->generatedSQL(), u"SELECT * FROM users WHERE name LIKE 'J%' OR users.email IS NULL"_s);

    // Keeps the id to show that clearing installs a new query; the base model is carried over
    // while joins and conditions go.
    const QUuid before = view->currentQuery().id;
    click(u"Clear Query"_s);
    EXPECT_NE(view->currentQuery().id, before);
    EXPECT_TRUE(view->currentQuery().isEmpty());
    EXPECT_EQ(view->currentQuery().baseModel, u"User"_s);
    EXPECT_EQ(view->generatedSQL(), u"SELECT * FROM users"_s);
}

TEST_F(QueryBuilderViewTest, anAssociationJoinIsOfferedFromTheBaseModel) {
    openPage();
    chooseByKeyboard(named<QComboBox>(view.get(), u"Base Model"_s), u"Post"_s);
    auto* sheet = openSheet<AddJoinSheet>(u"Add Join"_s);
    ASSERT_NE(sheet, nullptr);
    QComboBox* associations = named<QComboBox>(sheet, u"Association"_s);
    ASSERT_NE(associations, nullptr);
    ASSERT_GE(associations->count(), 2);
    associations->setFocus();
    // One step down from the initial entry reaches the first association. Its name is read from
    // the draft, so the test does not fix what discovery calls it.
    QTest::keyClick(associations, Qt::Key_Down);
    ASSERT_TRUE(sheet->draft().selectedAssociation);
    // Copied, because the sheet holding the draft is gone by the time the name is compared.
    const QString name = sheet->draft().selectedAssociation->name;
    // No model, table or column has been entered: the association alone completes the join.
    click(u"Add Join"_s, sheet);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<AddJoinSheet*>() == nullptr; }));
    EXPECT_EQ(shownText(u"Join detail"_s), u"via :"_s + name + u" association"_s);
    EXPECT_TRUE(view->generatedCode().startsWith(u"Post.joins(:"_s + name))
        << view->generatedCode().toStdString();
}

TEST_F(QueryBuilderViewTest, cancellingASheetAddsNothingAndTheNextOpeningStartsAfresh) {
    openPage();
    chooseByKeyboard(named<QComboBox>(view.get(), u"Base Model"_s), u"User"_s);
    auto* sheet = openSheet<AddConditionSheet>(u"Add Condition"_s);
    ASSERT_NE(sheet, nullptr);
    QComboBox* fields = named<QComboBox>(sheet, u"Field"_s);
    QStringList offered;
    for (int i = 0; i < fields->count(); ++i)
        offered << fields->itemText(i);
    // The base model's own fields come first without a prefix, followed by the fields of both
    // models with their table names, the base model's included.
    EXPECT_EQ(offered, (QStringList{u"Select a field..."_s, u"email"_s, u"name"_s, u"posts.created_at"_s,
                                    u"posts.title"_s, u"posts.updated_at"_s, u"posts.user_id"_s,
                                    u"users.email"_s, u"users.name"_s}));
    chooseByKeyboard(fields, u"email"_s);
    chooseByKeyboard(named<QComboBox>(sheet, u"Operator"_s), u"is null"_s);
    EXPECT_EQ(named<QLineEdit>(sheet, u"Enter text value"_s), nullptr); // the value section is hidden
    EXPECT_TRUE(named(sheet, u"Add Condition"_s)->isEnabled());
    click(u"Cancel"_s, sheet);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<AddConditionSheet*>() == nullptr; }));
    EXPECT_TRUE(view->currentQuery().conditions.empty());

    sheet = openSheet<AddConditionSheet>(u"Add Condition"_s);
    ASSERT_NE(sheet, nullptr);
    // The cancelled sheet had "email" and "is null" chosen. Seeing the defaults here shows that
    // the draft is not kept between openings.
    EXPECT_EQ(named<QComboBox>(sheet, u"Field"_s)->currentText(), u"Select a field..."_s);
    EXPECT_EQ(named<QComboBox>(sheet, u"Operator"_s)->currentText(), u"equals"_s);
    EXPECT_TRUE(named(sheet, u"Text"_s)->isChecked());
}

TEST_F(QueryBuilderViewTest, executeShowsProgressThenOpensTheResultsSheet) {
    openPage();
    chooseByKeyboard(named<QComboBox>(view.get(), u"Base Model"_s), u"User"_s);
    click(u"Execute"_s);
    // Checked straight after the click, with no event processing in between, so the progress state
    // has to be set by the click itself.
    EXPECT_TRUE(view->isExecuting());
    // Found by its accessible name, which stays "Execute" while the visible text changes, so one
    // pointer serves for both states.
    QPushButton* execute = named<QPushButton>(view.get(), u"Execute"_s);
    EXPECT_EQ(execute->text(), u"Executing..."_s);
    EXPECT_FALSE(execute->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return view->resultsSheet() != nullptr; }, std::chrono::seconds(5)));
    EXPECT_TRUE(view->showingResults());
    // The results carry the ActiveRecord code, which for a bare base model is just its name, and
    // not the SQL.
    EXPECT_EQ(view->executionResults()->query, u"User"_s);
    EXPECT_EQ(execute->text(), u"Execute"_s);
    click(u"Done"_s, view->resultsSheet());
    EXPECT_FALSE(view->showingResults());
}

TEST_F(QueryBuilderViewTest, aPageClosedWhileDiscoveringIsLeftAlone) {
    // Does not use openPage, since that would wait for discovery to end, and this test needs the
    // page to close in the middle of it.
    view = std::make_unique<QueryBuilderView>(site);
    view->show();
    ASSERT_TRUE(view->modelRegistry().isLoading());
    view.reset(); // waits for the schema reading; its result finds no page
    // Gives any result still queued the chance to arrive now, when its page no longer exists.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    openPage(); // a new page discovers afresh
    EXPECT_EQ(view->modelRegistry().models().size(), 2u);
}

TEST_F(QueryBuilderViewTest, aProjectWithoutModelsOffersToRetry) {
    // Has to happen before the page opens, because discovery starts with the page.
    QFile::remove(project.filePath(u"db/schema.rb"_s));
    openPage();
    auto* area = view->findChild<QStackedWidget*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(named<QComboBox>(view.get(), u"Base Model"_s), nullptr); // no model row
    EXPECT_FALSE(named(view.get(), u"Execute"_s)->isEnabled());
    click(u"Retry Discovery"_s);
    // The retry is under way as soon as the click returns. The schema is still absent, so the
    // second run also finds no models and the button comes back.
    EXPECT_TRUE(view->modelRegistry().isLoading());
    ASSERT_TRUE(waitUntil([this] { return !view->modelRegistry().isLoading(); }));
    EXPECT_NE(named(view.get(), u"Retry Discovery"_s), nullptr);
}

} // namespace

namespace {

QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    // Takes labels whether or not they are visible, so it works on views that were never shown,
    // unlike named. Labels without text are skipped. Results are compared as whole lists, so an
    // extra label or a changed order fails as well.
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

TEST(QueryAnalysisViews, showTheWarningCountAndOnlyTheListsThatHoldSomething) {
    test::TempHome home;
    QueryAnalysis analysis;
    EXPECT_EQ(labelTexts(QueryAnalysisIndicator(analysis)), (QStringList{u"Simple"_s, u"Excellent"_s}));
    EXPECT_EQ(labelTexts(QueryAnalysisView(analysis)),
              (QStringList{u"Complexity"_s, u"Simple"_s, u"Performance"_s, u"Excellent"_s}));

    // The same analysis goes to both views: the indicator reduces the warnings to the count "1"
    // and leaves out the indexes, while the full view lists each under its heading. With both
    // lists empty, neither count nor headings appear.
    analysis.estimatedPerformance = PerformanceEstimate::Poor;
    analysis.warnings = {u"w"_s};
    analysis.recommendedIndexes = {u"add_index :users, :name"_s};
    EXPECT_EQ(labelTexts(QueryAnalysisIndicator(analysis)), (QStringList{u"Simple"_s, u"Poor"_s, u"1"_s}));
    EXPECT_EQ(labelTexts(QueryAnalysisView(analysis)),
              (QStringList{u"Complexity"_s, u"Simple"_s, u"Performance"_s, u"Poor"_s, u"Warnings"_s, u"w"_s,
                           u"Recommended Indexes"_s, u"add_index :users, :name"_s}));
}

} // namespace

namespace {

TEST(WhereClauseBuilderRows, removingTheSecondOfThreeKeepsTheOthersInOrderUnderANewQuery) {
    test::TempHome home;
    // The section is built from the registry and the binding, so it is declared after them and
    // destroyed before them.
    TaskOwner background(u"test.querybuilder"_s);
    ModelRegistry registry(background);
    QueryBinding binding;
    QueryAST query = freshQuery(u"User"_s);
    // The three conditions differ in operator, value and logical operator, so a row mixed up with
    // its neighbour shows in the comparisons after the removal.
    Condition first{.field = u"a"_s,
                    .conditionOperator = ConditionOperator::custom(u"~"_s),
                    .value = ConditionValue::parameter(u"p"_s)};
    Condition second{.field = u"b"_s, .value = ConditionValue::integer(2)};
    Condition third{.field = u"c"_s,
                    .conditionOperator = ConditionOperator::Kind::IsNull,
                    .logicalOperator = LogicalOperator::Not};
    query.conditions = {first, second, third};
    binding.set(query);
    ActiveRecordModel user;
    user.name = u"User"_s;
    WhereClauseBuilder section(user, registry, binding);
    // Needed for the later button lookup, which passes over widgets that are not visible.
    section.show();

    QStringList rowTexts;
    for (const QLabel* label : section.findChildren<QLabel*>())
        rowTexts << label->text();
    // A parameter is shown in braces as a value, but goes by its bare name after the placeholder
    // in the clause.
    EXPECT_TRUE(rowTexts.contains(u"{p}"_s));
    EXPECT_TRUE(rowTexts.contains(u"'a ~ ?', p"_s));
    EXPECT_TRUE(rowTexts.contains(u"NOT"_s));

    // Button names count from 1, so this one removes the condition at index 1.
    QAbstractButton* remove = named(&section, u"Remove Condition 2"_s);
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(binding.query().conditions.size(), 2u);
    EXPECT_EQ(binding.query().conditions[0], first);
    EXPECT_EQ(binding.query().conditions[1], third);
    // The local query is a copy taken before the removal and still has the old id, so the two can
    // be compared.
    EXPECT_NE(binding.query().id, query.id);
}

} // namespace
