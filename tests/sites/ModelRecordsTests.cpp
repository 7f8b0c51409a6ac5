/*
 * Checks the plain records that describe a Rails model: how column type text and raw strings
 * become enumerators, which target name an association reports, when association types are equal,
 * and which attributes count as timestamps. Values are built in memory, so the tests need no
 * files, background work or event loop. Enumerators are compared either directly or through their
 * raw strings.
 */
#include "sites/rails/ModelRecords.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

TEST(ModelRecords, columnTypesMapToAttributeTypesByTheFirstFragmentFound) {
    // Many rows hold more than one known fragment, so they pin the order of the search. "int8"
    // contains "int" but must give Bigint, "timestamptz" contains "time" but gives Timestamp,
    // "datetime" contains "date" and "time", and "jsonb" contains "json". "interval" and "point"
    // become Integer just because "int" occurs in them. "binary" and "money" match nothing and
    // fall back to String.
    const std::pair<QString, AttributeDataType> cases[] = {
        {u"character varying"_s, AttributeDataType::String},
        {u"varchar(255)"_s, AttributeDataType::String},
        {u"string"_s, AttributeDataType::String},
        {u"TEXT"_s, AttributeDataType::Text},
        {u"smallint"_s, AttributeDataType::Integer},
        {u"tinyint(1)"_s, AttributeDataType::Integer},
        {u"integer[]"_s, AttributeDataType::Integer},
        {u"interval"_s, AttributeDataType::Integer},
        {u"point"_s, AttributeDataType::Integer},
        {u"int8"_s, AttributeDataType::Bigint},
        {u"bigint"_s, AttributeDataType::Bigint},
        {u"decimal"_s, AttributeDataType::Decimal},
        {u"numeric(10,2)"_s, AttributeDataType::Decimal},
        {u"float"_s, AttributeDataType::Float},
        {u"real"_s, AttributeDataType::Float},
        {u"boolean"_s, AttributeDataType::Boolean},
        {u"bool"_s, AttributeDataType::Boolean},
        {u"timestamp with time zone"_s, AttributeDataType::Timestamp},
        {u"timestamptz"_s, AttributeDataType::Timestamp},
        {u"datetime"_s, AttributeDataType::Datetime},
        {u"date"_s, AttributeDataType::Date},
        {u"time"_s, AttributeDataType::Time},
        {u"jsonb"_s, AttributeDataType::Jsonb},
        {u"json"_s, AttributeDataType::Json},
        {u"uuid"_s, AttributeDataType::Uuid},
        {u"inet"_s, AttributeDataType::Inet},
        {u"bytea"_s, AttributeDataType::Binary},
        {u"blob"_s, AttributeDataType::Binary},
        {u"binary"_s, AttributeDataType::String},
        {u"double precision"_s, AttributeDataType::String},
        {u"money"_s, AttributeDataType::String},
        {u""_s, AttributeDataType::String},
    };
    // Both sides are compared as raw strings, and the column type is added to the message so that
    // a failure names its row.
    for (const auto& [columnType, expected] : cases)
        EXPECT_EQ(rawValue(attributeDataTypeFromColumnType(columnType)), rawValue(expected))
            << columnType.toStdString();
}

TEST(ModelRecords, rawValuedEnumerationsMatchExactly) {
    // The round trip through each list fails if two enumerators share a raw string or the reverse
    // lookup misses one. An enumerator left out of its list is not reached here.
    for (AttributeDataType type : allAttributeDataTypes)
        EXPECT_EQ(attributeDataTypeFromRaw(rawValue(type)), type);
    for (DependentAction action : allDependentActions)
        EXPECT_EQ(dependentActionFromRaw(rawValue(action)), action);
    for (ValidationType type : allValidationTypes)
        EXPECT_EQ(validationTypeFromRaw(rawValue(type)), type);

    EXPECT_EQ(dependentActionFromRaw(u"delete_all"_s), DependentAction::DeleteAll);
    EXPECT_EQ(rawValue(DependentAction::DestroyAll), u"destroy_all");
    EXPECT_EQ(rawValue(ValidationType::Numericality), u"numericality");
    // Raw strings are matched with their case, unlike column types, where "TEXT" is accepted.
    // Unknown text gives nullopt rather than a default.
    for (const QString& text : {u"Delete_All"_s, u"DESTROY"_s, u""_s}) {
        EXPECT_EQ(dependentActionFromRaw(text), std::nullopt);
        EXPECT_EQ(attributeDataTypeFromRaw(text), std::nullopt);
        EXPECT_EQ(validationTypeFromRaw(text), std::nullopt);
    }
}

TEST(ModelRecords, targetModelNameCamelizesOnlyPolymorphicNames) {
    // A belongs-to name comes back as it was stored, so "blog_post" is not turned into "BlogPost".
    Association belongsTo;
    belongsTo.type = AssociationType{AssociationType::BelongsTo{u"blog_post"_s, u"blog_post_id"_s}};
    EXPECT_EQ(belongsTo.targetModelName(), u"blog_post");

    Association polymorphic;
    polymorphic.type =
        AssociationType{AssociationType::Polymorphic{u"imageable"_s, u"imageable_type"_s, u"imageable_id"_s}};
    EXPECT_EQ(polymorphic.targetModelName(), u"Imageable");
}

TEST(ModelRecords, associationTypesCompareByCaseAndValues) {
    const AssociationType plain{AssociationType::HasMany{u"Post"_s, u"user_id"_s, std::nullopt}};
    // Differs from plain in the last field alone, so that field must take part in the comparison.
    const AssociationType through{AssociationType::HasMany{u"Post"_s, u"user_id"_s, u"memberships"_s}};
    // Holds the same two strings as plain, so the inequality below can come only from the kind of
    // association.
    const AssociationType hasOne{AssociationType::HasOne{u"Post"_s, u"user_id"_s}};
    EXPECT_NE(plain, through);
    EXPECT_NE(plain, hasOne);
    EXPECT_EQ(plain, (AssociationType{AssociationType::HasMany{u"Post"_s, u"user_id"_s, std::nullopt}}));
    // Equal values must have equal hashes to work as keys in a QHash. Unequal values may collide,
    // so no test demands different hashes.
    EXPECT_EQ(qHash(plain),
              qHash(AssociationType{AssociationType::HasMany{u"Post"_s, u"user_id"_s, std::nullopt}}));
}

TEST(ModelRecords, timestampAttributesAreTheExactNamesInOrder) {
    ActiveRecordModel model;
    // "Created_At" fails on its case and "id" is no timestamp name. With updated_at placed before
    // created_at, the result shows that the order of the attributes is kept rather than a fixed
    // order.
    for (const QString& name : {u"updated_at"_s, u"Created_At"_s, u"id"_s, u"created_at"_s}) {
        ModelAttribute attribute;
        attribute.name = name;
        model.attributes.push_back(attribute);
    }
    const std::vector<ModelAttribute> stamps = model.timestampAttributes();
    // This has to stop the test on a wrong size, because the next lines index into the vector.
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].name, u"updated_at");
    EXPECT_EQ(stamps[1].name, u"created_at");
    EXPECT_TRUE(ActiveRecordModel{}.timestampAttributes().empty());
}
