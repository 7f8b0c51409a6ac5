/*
 * Checks the plain functions and draft structs behind the query builder, using no widgets. The
 * draft tests fill a draft field by field and ask two things of it: canAdd, whether the input is
 * enough, and build, the condition or join that the input gives. The other tests pass small
 * hand-made models, joins and associations to helper functions and compare the text, list or id
 * that comes back. Tests share no state, but within a draft test the steps build on what earlier
 * ones left in the draft, so their order matters.
 */
#include "database/views/querybuilder/QueryBuilderModel.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::querybuilder;
using namespace Qt::StringLiterals;

namespace {

// Sets no id and no associations. Two calls with equal arguments still give models that differ by
// id, which the targetModels test relies on.
ActiveRecordModel model(const QString& name, const QString& table, const QStringList& columns) {
    ActiveRecordModel m;
    m.name = name;
    m.className = name;
    m.tableName = table;
    for (const QString& column : columns)
        m.attributes.push_back(ModelAttribute{.name = column});
    return m;
}

TEST(QueryBuilderModel, countsLinesAtEveryNewlineCharacter) {
    const struct {
        QString text;
        int lines;
    } cases[] = {{u"User"_s, 1},   {u"a\nb"_s, 2},        {u"a\n"_s, 2},
                 {u"a\r\nb"_s, 3}, {u"a\u2028b\rc"_s, 3}, {{}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(lineCount(c.text), c.lines) << c.text.toStdString();
    // The text has no singular form, even for a count of one.
    EXPECT_EQ(lineCountText(u"User"_s), u"1 lines"_s);
}

TEST(QueryBuilderModel, offersPlainThenQualifiedFieldsInCodePointOrder) {
    const ActiveRecordModel user = model(u"User"_s, u"users"_s, {u"id"_s, u"email"_s});
    EXPECT_EQ(availableFields(user, {user}),
              (QStringList{u"email"_s, u"id"_s, u"users.email"_s, u"users.id"_s}));
    const ActiveRecordModel post = model(u"Post"_s, u"posts"_s, {u"Title"_s});
    // Qualified names come from the second argument alone: the base model is missing from that
    // list, so its fields appear plain but not as users.id or users.email.
    EXPECT_EQ(availableFields(user, {post}), (QStringList{u"email"_s, u"id"_s, u"posts.Title"_s}));
    EXPECT_TRUE(availableFields(ActiveRecordModel{}, {}).isEmpty());
}

TEST(QueryBuilderModel, splitsArrayTextAtCommasKeepingEmptySegments) {
    EXPECT_EQ(splitArrayValues(u"red, green ,blue"_s), (QStringList{u"red"_s, u"green"_s, u"blue"_s}));
    // Null and empty QStrings compare equal, so this holds whichever of the two the function
    // returns between the commas.
    EXPECT_EQ(splitArrayValues(u"a,,b"_s), (QStringList{u"a"_s, QString(), u"b"_s}));
    // Blank text is one segment that trims to nothing, which gives a list of one entry and not an
    // empty list.
    EXPECT_EQ(splitArrayValues(u"  "_s), QStringList{QString()});
    EXPECT_EQ(splitArrayValues(u"\ta\n"_s), QStringList{u"a\n"_s}); // line breaks stay
}

TEST(QueryBuilderModel, aConditionDraftIsCompleteByTheRulesOfItsValueType) {
    ConditionDraft draft;
    EXPECT_FALSE(draft.canAdd()); // no field
    draft.selectedField = u"name"_s;
    EXPECT_FALSE(draft.canAdd()); // empty text
    draft.stringValue = u"  "_s;
    EXPECT_TRUE(draft.canAdd()); // blanks count
    EXPECT_EQ(draft.build().value, ConditionValue::string(u"  "_s));
    draft.selectedOperator = ConditionOperator::Kind::IsNotNull;
    EXPECT_EQ(draft.build().value, ConditionValue::null()); // the typed text is not used
    draft.selectedOperator = ConditionOperator::Kind::In;
    draft.selectedValueType = ValueType::Array;
    EXPECT_FALSE(draft.canAdd());
    draft.arrayValues = u"a, b"_s;
    EXPECT_EQ(draft.build().value, ConditionValue::array({u"a"_s, u"b"_s}));
    // The array text is still in the draft, but the value type decides which input is read. No
    // integer was entered, so its default of 0 is used.
    draft.selectedValueType = ValueType::Integer;
    EXPECT_EQ(draft.build().value, ConditionValue::integer(0));
    // Every build makes a new id, which is why the checks above compare the value and not whole
    // conditions.
    EXPECT_NE(draft.build().id, draft.build().id);
    // BETWEEN takes its two bounds as a list of two, never one value alone.
    draft.selectedOperator = ConditionOperator::Kind::Between;
    EXPECT_FALSE(draft.canAdd());
    // The earlier "a, b" is still in arrayValues, so the switch to Array at once supplies two
    // bounds.
    draft.selectedValueType = ValueType::Array;
    EXPECT_TRUE(draft.canAdd());
    draft.arrayValues = u"a"_s;
    EXPECT_FALSE(draft.canAdd());
}

TEST(QueryBuilderModel, aJoinDraftBuildsTheJoinOfItsType) {
    JoinDraft draft;
    EXPECT_FALSE(draft.canAdd());
    // An incomplete draft builds an empty optional, so callers have to test the result before
    // dereferencing it.
    EXPECT_FALSE(draft.build());
    draft.selectedJoinType = JoinType::Left;
    draft.customTable = u"tags"_s;
    // A single blank is enough for a column name and reaches the join untrimmed, whereas custom
    // SQL made of white space alone is refused below.
    draft.leftColumn = u" "_s;
    draft.rightColumn = u"tags.id"_s;
    EXPECT_TRUE(draft.canAdd());
    EXPECT_EQ(*draft.build(),
              Join::left(u"tags"_s, JoinCondition{JoinCondition::Columns{u" "_s, u"tags.id"_s}}));
    draft.selectedTargetModel = model(u"Post"_s, u"posts"_s, {});
    EXPECT_EQ(std::get<Join::Table>(draft.build()->kind).table, u"posts"_s); // the typed name is ignored
    draft.selectedJoinType = JoinType::Custom;
    draft.customSQL = u" \n\t"_s;
    EXPECT_FALSE(draft.canAdd());
}

TEST(QueryBuilderModel, presentsEveryKindOfJoin) {
    // Nested conditions are joined with AND, and an expression is shown as written next to a
    // column pair.
    const JoinCondition many{JoinCondition::Multiple{{JoinCondition{JoinCondition::Columns{u"a"_s, u"b"_s}},
                                                      JoinCondition{JoinCondition::Expression{u"c > 1"_s}}}}};
    const JoinPresentation full = joinPresentation(Join{Join::Table{Join::Table::Kind::Full, u"t"_s, many}});
    EXPECT_EQ(full.symbol, u"arrow.left.arrow.right.circle"_s);
    EXPECT_EQ(full.kindLabel, u"FULL JOIN"_s);
    EXPECT_EQ(full.detail, u"a = b AND c > 1"_s);
    const JoinPresentation custom = joinPresentation(Join{Join::Custom{u"JOIN x ON y"_s}});
    EXPECT_EQ(custom.target, u"custom"_s);
    EXPECT_EQ(custom.detail, u"JOIN x ON y"_s);
}

TEST(QueryBuilderModel, namesAssociationKeywordsAndForeignKeys) {
    const AssociationType belongs{AssociationType::BelongsTo{u"User"_s, std::nullopt}};
    const AssociationType poly{
        AssociationType::Polymorphic{u"commentable"_s, u"commentable_type"_s, u"commentable_id"_s}};
    const AssociationType through{AssociationType::HasManyThrough{u"Tag"_s, u"taggings"_s, u"tag"_s}};
    EXPECT_EQ(associationKeyword(belongs), u"belongs_to"_s);
    // No key is derived from the class name: a belongs_to that states none gives an empty result,
    // not user_id.
    EXPECT_FALSE(foreignKeyColumn(belongs));
    EXPECT_EQ(associationKeyword(poly), u"belongs_to"_s);
    EXPECT_EQ(foreignKeyColumn(poly), u"commentable_id"_s);
    EXPECT_EQ(associationKeyword(through), u"has_many"_s);
    EXPECT_FALSE(foreignKeyColumn(through));
}

TEST(QueryBuilderModel, targetModelsLeaveOutOnlyTheBaseModelById) {
    const ActiveRecordModel user = model(u"User"_s, u"users"_s, {});
    // Same name and table as user but another id, so it stays in the result while user drops out.
    const ActiveRecordModel twin = model(u"User"_s, u"users"_s, {});
    EXPECT_EQ(targetModels(user, {user, twin}).size(), 1u);
}

TEST(QueryBuilderModel, everyWriteOfAListGivesANewQuery) {
    const QueryAST query = freshQuery(u"User"_s);
    const QueryAST joined = withJoins(query, {Join{Join::Custom{u"x"_s}}});
    EXPECT_NE(joined.id, query.id);
    EXPECT_EQ(joined.baseModel, u"User"_s);
    // Writing back the very same list still changes the id, so an id tells that a write happened,
    // not that the content differs.
    EXPECT_NE(withJoins(joined, joined.joins).id, joined.id);
    EXPECT_TRUE(freshQuery(u"User"_s).isEmpty());
    EXPECT_EQ(modeFromRaw(u"Hybrid"_s), QueryBuilderMode::Hybrid);
    EXPECT_FALSE(modeFromRaw(u"hybrid"_s));
}

} // namespace
