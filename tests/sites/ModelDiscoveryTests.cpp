/*
 * Tests of how Rails schema text becomes models, associations, scopes and validations. Most tests
 * write a small schema, run it through the parser into a SchemaFile, hand that to ModelDiscovery,
 * and compare flattened text lines, so one string list checks both content and order. Identities
 * differ from one discovery to the next, so the text forms leave them out and they are checked
 * apart. One large test records every other field in a transcript and compares it with a stored
 * fixture. The last two tests turn to names that share storage and to the sort order of the
 * models.
 */
#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/ModelDiscoveryFacts.h"
#include "sites/rails/SchemaParser.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QSet>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the input that discovery takes without touching the disk. The name is the last path
// segment, so "db/schema.rb" gives "schema.rb", while the full relative path is kept because
// discovery chooses the main schema by it.
SchemaFile schemaFile(const QString& relativePath, const QString& text) {
    SchemaFile file;
    file.name = relativePath.section(u'/', -1);
    file.relativePath = relativePath;
    file.tables = SchemaParser::parse(text).tables;
    return file;
}

// One readable line per association: "<name> <kind> <values...> [optional] [polymorphic]".
QString describe(const Association& a) {
    QStringList parts{a.name};
    // An absent optional prints as "-", so the positions in the line stay fixed: "posts hasMany
    // Post user_id -" has a foreign key and no through.
    const auto opt = [](const std::optional<QString>& v) { return v.value_or(u"-"_s); };
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            // The last branch names no type and takes whatever is left, so a new kind of
            // association without name, typeColumn and idColumn stops this from compiling until it
            // gets a branch of its own.
            if constexpr (std::is_same_v<P, AssociationType::BelongsTo>)
                parts << u"belongsTo"_s << p.className << opt(p.foreignKey);
            else if constexpr (std::is_same_v<P, AssociationType::HasMany>)
                parts << u"hasMany"_s << p.className << opt(p.foreignKey) << opt(p.through);
            else if constexpr (std::is_same_v<P, AssociationType::HasOne>)
                parts << u"hasOne"_s << p.className << opt(p.foreignKey);
            else if constexpr (std::is_same_v<P, AssociationType::HasManyThrough>)
                parts << u"hasManyThrough"_s << p.className << p.through << p.source;
            else if constexpr (std::is_same_v<P, AssociationType::HasAndBelongsToMany>)
                parts << u"habtm"_s << p.className << opt(p.joinTable);
            else
                parts << u"polymorphic"_s << p.name << p.typeColumn << p.idColumn;
        },
        a.type.kind);
    if (a.optional)
        parts << u"optional"_s;
    // The exclamation mark tells the flag from the kind word "polymorphic" printed above, so a
    // line shows whether both were set.
    if (a.polymorphic)
        parts << u"polymorphic!"_s;
    // These two fields are not printed, so they are checked here for every association described.
    // EXPECT is needed because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(a.dependent, std::nullopt);
    EXPECT_EQ(a.inverse, std::nullopt);
    return parts.join(u' ');
}

// The result points into the caller's vector, so the vector must be a named one that outlives it.
// The first model of that table wins.
const ActiveRecordModel& model(const std::vector<ActiveRecordModel>& models, const QString& tableName) {
    for (const ActiveRecordModel& m : models)
        if (m.tableName == tableName)
            return m;
    // An exception ends the test at once, where returning some other model would only give
    // confusing mismatches later.
    throw std::runtime_error("no model for " + tableName.toStdString());
}

// Keeps the order in which discovery listed the associations, so the comparisons below also pin
// that order.
QStringList associations(const std::vector<ActiveRecordModel>& models, const QString& tableName) {
    QStringList lines;
    for (const Association& a : model(models, tableName).associations)
        lines << describe(a);
    return lines;
}

// Each table stands for one case: a required key in posts, a key with a unique index in profiles,
// a type and id pair without a foreign key in comments, and a two-key join table in posts_tags,
// where post_id is required and tag_id may be null.
const QString workedExample = uR"(ActiveRecord::Schema.define(version: 1) do
  create_table "users" do |t|
    t.string "email"
  end
  create_table "posts" do |t|
    t.bigint "user_id", null: false
  end
  create_table "profiles" do |t|
    t.bigint "user_id"
    t.index ["user_id"], unique: true
  end
  create_table "comments" do |t|
    t.string "commentable_type", null: false
    t.bigint "commentable_id"
  end
  create_table "posts_tags" do |t|
    t.bigint "post_id", null: false
    t.bigint "tag_id"
  end
  create_table "tags" do |t|
  end
  add_foreign_key "posts", "users"
  add_foreign_key "profiles", "users"
  add_foreign_key "posts_tags", "posts"
  add_foreign_key "posts_tags", "tags"
end
)"_s;

} // namespace

// Models that share flag columns or searchable columns get the same scope texts as each alone,
// and a model with other columns after them gets its own.
TEST(ModelDiscovery, scopesOfManyModelsReadAsEachAlone) {
    QString text;
    const QStringList tables{u"posts"_s, u"pages"_s, u"notes"_s, u"tags"_s, u"links"_s};
    // Tables at even places (posts, notes, links) get name, content and is_active, those at odd
    // places (pages, tags) get title and is_visible. The two column sets therefore alternate, and
    // a result carried over from the table before would show.
    for (qsizetype i = 0; i < tables.size(); ++i) {
        text += u"create_table \""_s + tables[i] + u"\" do |t|\n";
        text += i % 2 ? u"  t.string \"title\"\n  t.boolean \"is_visible\"\n"_s
                      : u"  t.string \"name\"\n  t.text \"content\"\n  t.boolean \"is_active\"\n"_s;
        // Only links, the fifth table, has these further columns, so it shares is_active, name and
        // content with posts and notes but must still get scopes of its own.
        if (i == 4)
            text += u"  t.boolean \"published\"\n  t.timestamps\n"_s;
        text += u"end\n"_s;
    }
    std::vector<SchemaFile> files;
    files.push_back(schemaFile(u"db/schema.rb"_s, text));
    for (const ActiveRecordModel& each : ModelDiscovery::discoverModels(files)) {
        // The scopes made during the whole discovery are compared with those made from this one
        // model. Identities are left out, since the two sets are made separately.
        const std::vector<Scope> alone = ModelDiscovery::suggestScopes(each);
        // Must be an ASSERT, because the loop below indexes both lists by the same counter.
        ASSERT_EQ(each.scopes.size(), alone.size()) << each.tableName.toStdString();
        for (size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(each.scopes[i].name, alone[i].name);
            EXPECT_EQ(each.scopes[i].body, alone[i].body);
            EXPECT_EQ(each.scopes[i].description, alone[i].description);
            EXPECT_EQ(each.scopes[i].parameters.size(), alone[i].parameters.size());
        }
    }
    // Held in a named vector because model() returns a reference into it.
    const std::vector<ActiveRecordModel> models = ModelDiscovery::discoverModels(files);
    const ActiveRecordModel& links = model(models, u"links"_s);
    QStringList bodies;
    for (const Scope& s : links.scopes)
        bodies << s.body;
    // Pins the order as well as the texts: the time scopes, then one scope for each flag in column
    // order, then the search over the text columns.
    EXPECT_EQ(bodies, (QStringList{u"order(created_at: :desc)"_s, u"where('created_at > ?', date)"_s,
                                   u"where('created_at < ?', date)"_s, u"where(is_active: true)"_s,
                                   u"where(published: true)"_s,
                                   u"where('name, content ILIKE ?', \"%#{query}%\")"_s}));
}

TEST(ModelDiscovery, infersTheAssociationsOfTheWorkedExample) {
    const std::vector<ActiveRecordModel> models =
        ModelDiscovery::discoverModels({schemaFile(u"db/schema.rb"_s, workedExample)});

    // The models come sorted by name, not in file order: users is the first table and User the
    // last model. In "posts_tags" only the last part becomes singular, hence PostsTag.
    QStringList names;
    for (const ActiveRecordModel& m : models)
        names << m.name;
    EXPECT_EQ(names,
              (QStringList{u"Comment"_s, u"Post"_s, u"PostsTag"_s, u"Profile"_s, u"Tag"_s, u"User"_s}));

    // The has-many lines come first and the has-one after them, so the single key in profiles
    // appears twice, once as "profiles" and once as "profile". These associations seen from the
    // other table are optional even where the key is required, as with posts.
    EXPECT_EQ(associations(models, u"users"_s), (QStringList{
                                                    u"posts hasMany Post user_id - optional"_s,
                                                    u"profiles hasMany Profile user_id - optional"_s,
                                                    u"profile hasOne Profile user_id optional"_s,
                                                }));
    // The table's own keys come first, and user_id is null: false, so that line has no "optional".
    // The join table then gives three lines: a has-many to itself, a has-many-through to tags, and
    // a has-and-belongs-to-many. The through name is the join model's name in lower case,
    // "poststag".
    EXPECT_EQ(associations(models, u"posts"_s), (QStringList{
                                                    u"user belongsTo User user_id"_s,
                                                    u"postsTags hasMany PostsTag post_id - optional"_s,
                                                    u"tags hasManyThrough Tag poststag tag optional"_s,
                                                    u"tags habtm Tag posts_tags optional"_s,
                                                }));
    EXPECT_EQ(associations(models, u"profiles"_s), QStringList{u"user belongsTo User user_id optional"_s});
    // No add_foreign_key names this table; the columns commentable_type and commentable_id alone
    // make the association. It is not marked optional although commentable_id may be null.
    EXPECT_EQ(
        associations(models, u"comments"_s),
        QStringList{u"commentable polymorphic commentable commentable_type commentable_id polymorphic!"_s});
    // The optional flag follows the column: post_id is null: false and required, tag_id allows
    // null and is optional.
    EXPECT_EQ(associations(models, u"posts_tags"_s), (QStringList{
                                                         u"post belongsTo Post post_id"_s,
                                                         u"tag belongsTo Tag tag_id optional"_s,
                                                     }));
    // The mirror of the posts side: tags has no key of its own, so all three lines come from
    // posts_tags.
    EXPECT_EQ(associations(models, u"tags"_s), (QStringList{
                                                   u"postsTags hasMany PostsTag tag_id - optional"_s,
                                                   u"posts hasManyThrough Post poststag post optional"_s,
                                                   u"posts habtm Post posts_tags optional"_s,
                                               }));
}

TEST(ModelDiscovery, associationEdgeCases) {
    // The text has no surrounding define block, and create_table is read all the same. Several
    // keys name columns that no table declares (b_id, c_id and ghost_id in links), and
    // post_tag_links has no columns at all. Where a key gives no column, the name comes from the
    // referenced table, so a key to "users" uses user_id.
    const std::vector<ActiveRecordModel> models =
        ModelDiscovery::discoverModels({schemaFile(u"db/schema.rb"_s, uR"(
  create_table "comments" do |t|
    t.bigint "parent_id", null: false
    t.string "kind_type"
  end
  create_table "users" do |t|
  end
  create_table "user_settings" do |t|
    t.bigint "user_id"
  end
  create_table "links" do |t|
    t.bigint "a_id"
  end
  create_table "post_tag_links" do |t|
  end
  create_table "nodes" do |t|
    t.bigint "parent_id"
  end
  add_foreign_key "comments", "comments", column: "parent_id"
  add_foreign_key "user_settings", "users"
  add_foreign_key "links", "users", column: "a_id"
  add_foreign_key "links", "users", column: "b_id"
  add_foreign_key "links", "users", column: "c_id"
  add_foreign_key "links", "ghosts", column: "ghost_id"
  add_foreign_key "post_tag_links", "users"
  add_foreign_key "post_tag_links", "links"
  add_foreign_key "nodes", "nodes", column: "parent_id"
  add_foreign_key "nodes", "users"
)"_s)});

    // A self-reference gives only its belongs-to; kind_type without kind_id is not polymorphic.
    EXPECT_EQ(associations(models, u"comments"_s), QStringList{u"comment belongsTo Comment parent_id"_s});
    // A key whose column is missing is optional; one to an unknown table still gives a belongs-to.
    EXPECT_EQ(associations(models, u"links"_s), (QStringList{
                                                    u"user belongsTo User a_id optional"_s,
                                                    u"user belongsTo User b_id optional"_s,
                                                    u"user belongsTo User c_id optional"_s,
                                                    u"ghost belongsTo Ghost ghost_id optional"_s,
                                                    u"postTagLinks hasMany PostTagLink link_id - optional"_s,
                                                    u"users hasManyThrough User posttaglink user optional"_s,
                                                }));
    // user_settings reads as one-to-one by its name; four keys make links no join table; a join
    // table of three name parts gives has-many-through only.
    EXPECT_EQ(associations(models, u"users"_s), (QStringList{
                                                    u"userSettings hasMany UserSetting user_id - optional"_s,
                                                    u"links hasMany Link a_id - optional"_s,
                                                    u"links hasMany Link b_id - optional"_s,
                                                    u"links hasMany Link c_id - optional"_s,
                                                    u"postTagLinks hasMany PostTagLink user_id - optional"_s,
                                                    u"nodes hasMany Node user_id - optional"_s,
                                                    u"userSetting hasOne UserSetting user_id optional"_s,
                                                    u"links hasManyThrough Link posttaglink link optional"_s,
                                                    u"nodes hasManyThrough Node node node optional"_s,
                                                }));
    // The model's own table counts as a join table.
    EXPECT_EQ(associations(models, u"nodes"_s), (QStringList{
                                                    u"node belongsTo Node parent_id optional"_s,
                                                    u"user belongsTo User user_id optional"_s,
                                                    u"users hasManyThrough User node user optional"_s,
                                                }));
}

TEST(ModelDiscovery, suggestsTheScopesAndValidationsOfAUsersTable) {
    const std::vector<ActiveRecordModel> models =
        ModelDiscovery::discoverModels({schemaFile(u"db/schema.rb"_s, uR"(
  create_table "users" do |t|
    t.integer "id", null: false, unique: true
    t.string "email", null: false, unique: true
    t.string "name", null: false
    t.boolean "is_active", null: false
    t.datetime "created_at", null: false
    t.datetime "updated_at", null: false
  end
)"_s)});
    // The next line takes the first element, which needs a model to be there.
    ASSERT_EQ(models.size(), 1u);
    const ActiveRecordModel& user = models[0];

    QStringList scopes;
    // Flattens each scope into name, parameters, body and description, so a single list comparison
    // covers them all. The checks on the parameters stand inside the loop because their required
    // flag and default value are not printed.
    for (const Scope& s : user.scopes) {
        QStringList parameters;
        for (const ScopeParameter& p : s.parameters) {
            EXPECT_TRUE(p.required);
            EXPECT_EQ(p.defaultValue, std::nullopt);
            parameters << p.name + u':' + p.type;
        }
        scopes << s.name + u" (" + parameters.join(u", ") + u") " + s.body + u" | " +
                      s.description.value_or(u"-"_s);
    }
    // The column created_at gives three scopes and updated_at none. The flag is_active loses its
    // "is_" to become "active", and the search covers name but not email, though both are strings.
    EXPECT_EQ(
        scopes,
        (QStringList{
            u"recent () order(created_at: :desc) | Order by most recently created"_s,
            u"created_after (date:Date) where('created_at > ?', date) | Find records created after a specific date"_s,
            u"created_before (date:Date) where('created_at < ?', date) | Find records created before a specific date"_s,
            u"active () where(is_active: true) | Find active records"_s,
            u"search (query:String) where('name ILIKE ?', \"%#{query}%\") | Search in name"_s,
        }));

    // Presence is gathered into one validation for several attributes. The columns id, created_at
    // and updated_at are null: false too but are not listed.
    QStringList validations;
    for (const Validation& v : user.validations) {
        EXPECT_EQ(v.message, std::nullopt);
        QStringList options;
        for (auto it = v.options.cbegin(); it != v.options.cend(); ++it)
            options << it.key() + u'=' + it.value();
        // A validation without options still gets the separating space, which is why the expected
        // "presence" and "uniqueness" lines end in a blank.
        validations << rawValue(v.type) + u' ' + v.attributes.join(u',') + u' ' + options.join(u',');
    }
    // The primary key is unique but gets no uniqueness validation.
    EXPECT_EQ(validations, (QStringList{u"presence email,name,is_active "_s, u"uniqueness email "_s,
                                        u"format email with=URI::MailTo::EMAIL_REGEXP"_s}));
}

TEST(ModelDiscovery, scopeAndValidationEdgeCases) {
    // Built by hand rather than parsed, so that columns can carry constraints and types in chosen
    // combinations. The table name and the other fields stay at their defaults.
    ActiveRecordModel model;
    auto attribute = [&model](const QString& name, AttributeDataType type, QStringList constraints = {}) {
        ModelAttribute a;
        a.name = name;
        a.dataType = type;
        a.constraints = constraints;
        model.attributes.push_back(a);
    };
    // The columns are near misses for the scope rules. With updated_at but no created_at there are
    // no time scopes; status is text but not searched; name_count has "name" in it but is an
    // integer; username is a string and is searched for the "name" inside it.
    attribute(u"updated_at"_s, AttributeDataType::Datetime);
    // The name holds "is_" twice, at the end of "this_" and before "visible". Removing both leaves
    // "th" and "visible", so the scope is called "thvisible".
    attribute(u"this_is_visible"_s, AttributeDataType::Boolean);
    attribute(u"status"_s, AttributeDataType::Text);
    attribute(u"name_count"_s, AttributeDataType::Integer);
    attribute(u"username"_s, AttributeDataType::String);
    attribute(u"content"_s, AttributeDataType::Text);
    attribute(u"email_verified"_s, AttributeDataType::Boolean);
    attribute(u"code"_s, AttributeDataType::String, {u"max length 8"_s});
    // A length word in the constraints is not enough by itself: this column is an integer and gets
    // no length validation.
    attribute(u"slug"_s, AttributeDataType::Integer, {u"limit"_s});

    QStringList scopeLines;
    for (const Scope& s : ModelDiscovery::suggestScopes(model))
        scopeLines << s.name + u": " + s.body;
    // No created_at, no time scopes; every "is_" goes from a flag scope's name.
    EXPECT_EQ(scopeLines, (QStringList{u"thvisible: where(this_is_visible: true)"_s,
                                       u"search: where('username, content ILIKE ?', \"%#{query}%\")"_s}));

    QStringList validationLines;
    // The value of a missing option is an empty text, so a validation without a maximum ends in a
    // blank.
    for (const Validation& v : ModelDiscovery::suggestValidations(model))
        validationLines << rawValue(v.type) + u' ' + v.attributes.join(u',') + u' ' +
                               v.options.value(u"maximum"_s);
    EXPECT_EQ(validationLines, (QStringList{u"format email_verified "_s, u"length code 255"_s}));
}

TEST(ModelDiscovery, modelsComeFromTheMainSchemaFileWithAttributes) {
    // None of these columns has an add_foreign_key line, so whatever marks them as keys comes from
    // their names. The limit on email is there to show that it adds no constraint text.
    const QString users = u"create_table \"users\" do |t|\n  t.bigint \"author_id\"\n  t.string \"_id\"\n"
                          u"  t.string \"email\", limit: 9, unique: true\nend\n"_s;
    const SchemaFile cache = schemaFile(u"db/cache_schema.rb"_s, u"create_table \"entries\" do |t|\nend\n"_s);
    const SchemaFile engine =
        schemaFile(u"engines/blog/db/schema.rb"_s, u"create_table \"blogs\" do |t|\nend\n"_s);
    const SchemaFile main = schemaFile(u"db/schema.rb"_s, users);

    EXPECT_TRUE(ModelDiscovery::discoverModels({}).empty());
    // The order of the files does not decide here: db/schema.rb is used although it comes second.
    EXPECT_EQ(ModelDiscovery::discoverModels({cache, main}).front().tableName, u"users");
    // A schema.rb deeper in the tree does not count as the main one. With no db/schema.rb in the
    // list, the first file is used, so the table is entries and not blogs.
    EXPECT_EQ(ModelDiscovery::discoverModels({cache, engine}).front().tableName, u"entries");

    // Copied, since the vector that front() points into is gone at the end of this statement.
    const ActiveRecordModel user = ModelDiscovery::discoverModels({main}).front();
    EXPECT_EQ(user.name, u"User");
    EXPECT_EQ(user.className, u"User");
    ASSERT_EQ(user.attributes.size(), 3u);
    const ModelAttribute& author = user.attributes[0];
    EXPECT_TRUE(author.isForeignKey);
    // The referenced table is the column name without its "_id" suffix and is not made plural:
    // author_id gives "author", not "authors".
    EXPECT_EQ(author.referencedTable, u"author"_s);
    EXPECT_EQ(author.dataType, AttributeDataType::Bigint);
    EXPECT_FALSE(author.isPrimaryKey);
    // The bare column "_id" has nothing before the suffix and still counts as a foreign key.
    EXPECT_TRUE(user.attributes[1].isForeignKey);
    EXPECT_EQ(user.attributes[1].referencedTable, u""_s);
    EXPECT_TRUE(user.attributes[2].isUnique);
    EXPECT_EQ(user.attributes[2].constraints, QStringList{u"UNIQUE"_s});
}

TEST(ModelDiscovery, namesSortByCodePointAndEqualNamesKeepFileOrder) {
    // The two tables person and people both give the name Person, and the file lists them in that
    // order. The tables are otherwise out of name order, so the sort has work to do.
    const std::vector<ActiveRecordModel> models = ModelDiscovery::discoverModels(
        {schemaFile(u"db/schema.rb"_s,
                    u"create_table \"users\" do |t|\nend\ncreate_table \"blog_posts\" do |t|\nend\n"
                    u"create_table \"person\" do |t|\nend\ncreate_table \"people\" do |t|\nend\n"
                    u"create_table \"zebras\" do |t|\nend\ncreate_table \"apples_x\" do |t|\nend\n"_s)});
    QStringList rows;
    for (const ActiveRecordModel& m : models)
        rows << m.name + u'/' + m.tableName + u'/' + m.className;
    // The name and the class name differ once a table name has several parts: blog_posts is
    // BlogPost in one and Blogpost in the other. The two Person rows keep their file order, person
    // before people.
    EXPECT_EQ(rows, (QStringList{u"ApplesX/apples_x/Applesx"_s, u"BlogPost/blog_posts/Blogpost"_s,
                                 u"Person/person/Person"_s, u"Person/people/Person"_s, u"User/users/User"_s,
                                 u"Zebra/zebras/Zebra"_s}));

    // Every load makes new identities.
    const std::vector<ActiveRecordModel> again = ModelDiscovery::discoverModels(
        {schemaFile(u"db/schema.rb"_s, u"create_table \"users\" do |t|\nend\n"_s)});
    // The schema texts are the same, so the models can differ only in their identities, which
    // count when whole models are compared.
    EXPECT_NE(again.front(), ModelDiscovery::discoverModels(
                                 {schemaFile(u"db/schema.rb"_s, u"create_table \"users\" do |t|\nend\n"_s)})
                                 .front());
}

namespace {

// Every field of the records but their identities, one line each, texts quoted, a null text as
// <null> and an absent value as <none>.
class Transcript {
public:
    // Ends with a line break, so the recorded file must end with one too or the comparison fails.
    QString text() const { return m_lines.join(u'\n') + u'\n'; }
    // Each identity once, none null.
    bool identitiesAreFresh() const { return m_freshIds; }

    // Writes the model first and its parts indented below it: attributes, associations, scopes
    // with their parameters, then validations. The recorded fixture depends on this order and on
    // the order of the fields, so a change to either needs a new recording.
    void add(const ActiveRecordModel& m) {
        // Identities go into the freshness check instead of the text, as they change with each
        // run.
        id(m.id);
        line(0, u"model"_s, {quoted(m.name), quoted(m.tableName), quoted(m.className)});
        for (const ModelAttribute& a : m.attributes) {
            id(a.id);
            line(1, u"attribute"_s,
                 {quoted(a.name), rawValue(a.dataType), flag(u"nullable", a.nullable), quoted(a.defaultValue),
                  list(a.constraints), flag(u"primary", a.isPrimaryKey), flag(u"unique", a.isUnique),
                  flag(u"foreign", a.isForeignKey), quoted(a.referencedTable)});
        }
        for (const Association& a : m.associations)
            add(a);
        for (const Scope& s : m.scopes) {
            id(s.id);
            line(1, u"scope"_s, {quoted(s.name), quoted(s.body), quoted(s.description)});
            for (const ScopeParameter& p : s.parameters) {
                id(p.id);
                line(2, u"parameter"_s,
                     {quoted(p.name), quoted(p.type), quoted(p.defaultValue), flag(u"required", p.required)});
            }
        }
        for (const Validation& v : m.validations) {
            id(v.id);
            QStringList options;
            for (auto it = v.options.cbegin(); it != v.options.cend(); ++it)
                options << quoted(it.key()) + u'=' + quoted(it.value());
            line(
                1, u"validation"_s,
                {rawValue(v.type), list(v.attributes), u'{' + options.join(u", ") + u'}', quoted(v.message)});
        }
    }

    // Public and apart from the model overload, because the rebuilt associations are written
    // without their models.
    void add(const Association& a) {
        id(a.id);
        QStringList kind;
        std::visit(
            [&](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, AssociationType::BelongsTo>)
                    kind << u"belongsTo"_s << quoted(p.className) << quoted(p.foreignKey);
                else if constexpr (std::is_same_v<P, AssociationType::HasMany>)
                    kind << u"hasMany"_s << quoted(p.className) << quoted(p.foreignKey) << quoted(p.through);
                else if constexpr (std::is_same_v<P, AssociationType::HasOne>)
                    kind << u"hasOne"_s << quoted(p.className) << quoted(p.foreignKey);
                else if constexpr (std::is_same_v<P, AssociationType::HasManyThrough>)
                    kind << u"hasManyThrough"_s << quoted(p.className) << quoted(p.through)
                         << quoted(p.source);
                else if constexpr (std::is_same_v<P, AssociationType::HasAndBelongsToMany>)
                    kind << u"habtm"_s << quoted(p.className) << quoted(p.joinTable);
                else
                    kind << u"polymorphic"_s << quoted(p.name) << quoted(p.typeColumn) << quoted(p.idColumn);
            },
            a.type.kind);
        line(1, u"association"_s,
             QStringList{quoted(a.name)} + kind +
                 QStringList{flag(u"optional", a.optional), flag(u"polymorphic", a.polymorphic),
                             a.dependent ? rawValue(*a.dependent) : u"<none>"_s, quoted(a.inverse)});
    }

    // Indents by two spaces for each level. With no fields the line still ends in the separating
    // space, as the "rebuilt" heading does.
    void line(int depth, const QString& what, const QStringList& fields) {
        m_lines << QString(depth * 2, u' ') + what + u' ' + fields.join(u' ');
    }

private:
    // Unlike a plain comparison, in which Qt treats null and empty texts as equal, this keeps them
    // apart: one prints as <null>, the other as a pair of quotes.
    static QString quoted(const QString& text) { return text.isNull() ? u"<null>"_s : u'"' + text + u'"'; }
    static QString quoted(const std::optional<QString>& text) { return text ? quoted(*text) : u"<none>"_s; }
    static QString list(const QStringList& texts) {
        QStringList parts;
        for (const QString& text : texts)
            parts << quoted(text);
        return u'[' + parts.join(u", ") + u']';
    }
    // A flag that is off is written with a mark, "!nullable", and not left out, so each attribute
    // line has the same number of fields.
    static QString flag(QStringView name, bool on) { return on ? name.toString() : u'!' + name; }
    // A null or repeated identity clears the flag for good; nothing sets it again. The set spans
    // everything added to this transcript, so a repeat is found across different models and kinds
    // of record.
    void id(const QUuid& id) {
        if (id.isNull() || m_ids.contains(id))
            m_freshIds = false;
        m_ids.insert(id);
    }

    QStringList m_lines;
    QSet<QUuid> m_ids;
    bool m_freshIds = true;
};

} // namespace

// A whole discovery over a schema of many kinds of names, columns, keys and join tables reads as
// recorded, field by field and in order; so do the associations rebuilt alone and the suggestions
// made for one model alone.
TEST(ModelDiscovery, aVariedSchemaReadsAsRecorded) {
    const QString schemaText =
        QString::fromUtf8(test::readFile(test::fixturePath(u"rails/varied_models/schema.rb"_s)));
    SchemaFile schema = schemaFile(u"db/schema.rb"_s, schemaText);
    // Guards against a fixture that is missing or hardly parsed, with which the later loops would
    // check next to nothing.
    ASSERT_GT(schema.tables.size(), 100u);
    // Constraints the reader does not write, on some columns, and a second schema file before it.
    size_t n = 0;
    // Edits the parsed tables before they are copied into the file list, so that the discovery and
    // the later rebuild from schema see the same constraints.
    for (DatabaseTable& table : schema.tables)
        for (TableColumn& column : table.columns) {
            static const QStringList extra[] = {
                {u"PRIMARY KEY"_s}, {u"limit 20"_s}, {u"UNIQUE"_s, u"max length"_s}, {u"CHECK (x > 0)"_s}};
            // The counter runs on across tables, so every seventh column is changed. Column 7 gets
            // entry 1 (limit 20), column 14 entry 2, column 21 entry 3, and column 28 wraps round
            // to entry 0 (PRIMARY KEY). A column added to the fixture therefore shifts the choice
            // for all columns after it.
            if (++n % 7 == 0)
                column.constraints += extra[(n / 7) % 4];
        }
    std::vector<SchemaFile> files;
    files.push_back(schemaFile(u"db/cache_schema.rb"_s, u"create_table \"entries\" do |t|\nend\n"_s));
    files.push_back(schema);

    const std::vector<ActiveRecordModel> models = ModelDiscovery::discoverModels(files);
    // One model for each table of the main schema; the entries table of the cache schema, though
    // listed first, must not add one.
    ASSERT_EQ(models.size(), schema.tables.size());
    Transcript transcript;
    for (const ActiveRecordModel& m : models) {
        transcript.add(m);
        const std::vector<Scope> scopes = ModelDiscovery::suggestScopes(m);
        const std::vector<Validation> validations = ModelDiscovery::suggestValidations(m);
        ASSERT_EQ(scopes.size(), m.scopes.size()) << m.tableName.toStdString();
        ASSERT_EQ(validations.size(), m.validations.size()) << m.tableName.toStdString();
        for (size_t i = 0; i < scopes.size(); ++i) {
            Scope alone = scopes[i];
            // Each call makes new identities, so they are copied over from the discovered scope
            // first, and those of the parameters below. Without that the comparison of whole
            // records could not succeed.
            alone.id = m.scopes[i].id;
            ASSERT_EQ(alone.parameters.size(), m.scopes[i].parameters.size());
            for (size_t p = 0; p < alone.parameters.size(); ++p)
                alone.parameters[p].id = m.scopes[i].parameters[p].id;
            EXPECT_EQ(alone, m.scopes[i]) << m.tableName.toStdString();
        }
        for (size_t i = 0; i < validations.size(); ++i) {
            Validation alone = validations[i];
            alone.id = m.validations[i].id;
            EXPECT_EQ(alone, m.validations[i]) << m.tableName.toStdString();
        }
    }
    transcript.line(0, u"rebuilt"_s, {});
    // The associations are built again from the finished models, and only they are written. They
    // go into the same transcript, so their identities must also differ from those made in the
    // first discovery.
    for (const ActiveRecordModel& m : ModelDiscovery::discoverAssociations(models, schema))
        for (const Association& a : m.associations)
            transcript.add(a);
    EXPECT_TRUE(transcript.identitiesAreFresh());

    const QString expected =
        QString::fromUtf8(test::readFile(test::fixturePath(u"rails/varied_models/models.txt"_s)));
    // Compared by hand rather than with EXPECT_EQ, which would print two very long texts. The
    // actual text goes to the temporary directory, where it can be compared with the fixture.
    if (transcript.text() != expected) {
        const QString actual = QDir::temp().filePath(u"varied_models.actual.txt"_s);
        test::writeFile(actual, transcript.text().toUtf8());
        ADD_FAILURE() << "the discovery differs from rails/varied_models/models.txt; it is written to "
                      << actual.toStdString();
    }
}

// Names made into one block of storage read and change as strings of their own: a change to one
// leaves the others as they were, whether the block is shared still or held by that one alone.
TEST(ModelDiscovery, namesSharingABlockChangeAlone) {
    // Covers growth at the end and at the front, resizing, giving back spare storage, shortening,
    // and writing through the raw pointer. Squeeze leaves the text as it was and tests only the
    // handling of the storage.
    const std::vector<std::pair<QString, std::function<void(QString&)>>> changes{
        {u"append"_s, [](QString& s) { s.append(u"_and_more_text"_s); }},
        {u"prepend"_s, [](QString& s) { s.prepend(u"more_"_s); }},
        {u"resize"_s, [](QString& s) { s.resize(s.size() + 40, u'x'); }},
        {u"squeeze"_s, [](QString& s) { s.squeeze(); }},
        {u"chop"_s, [](QString& s) { s.chop(2); }},
        {u"data"_s, [](QString& s) { s.data()[0] = u'Z'; }},
    };
    for (const auto& [what, change] : changes) {
        for (const bool blockHeldByOneAlone : {false, true}) {
            // An optional, so that the arena can be destroyed in the middle of the test while a
            // string made by it lives on.
            std::optional<modelnames::TextArena> arena(std::in_place);
            QString first = arena->make(u"BlogPost");
            std::optional<QString> second = arena->make(u"blogPosts");
            // The same change is applied to an ordinary string to get the expected text; chop, for
            // example, must turn "BlogPost" into "BlogPo" in both.
            QString expected = u"BlogPost"_s;
            change(expected);
            // Drops the arena and the second name, which leaves the first as the last user of the
            // block. In the other round all three are still alive during the change.
            if (blockHeldByOneAlone) {
                arena.reset();
                second.reset();
            }
            change(first);
            EXPECT_EQ(first, expected) << what.toStdString();
            // Qt promises that utf16() ends in a null character, which has to hold for a string
            // cut from a larger block too, where the next name might otherwise follow directly.
            EXPECT_EQ(first.utf16()[first.size()], u'\0') << what.toStdString();
            // Checked only while the second name still exists. A change made in place that ran
            // past the end of the first name could show up here.
            if (second) {
                EXPECT_EQ(*second, u"blogPosts"_s) << what.toStdString();
            }
        }
    }
}

// However the tables come, in a few runs in name order or in many, the models come sorted by name
// as QString orders names, models of one name in file order.
TEST(ModelDiscovery, modelsSortByNameFromRunsOfTablesInOrder) {
    // One run is a list fully in order, 3 runs have 40 numbers each, and 40 runs have 3 each, so
    // the input goes from sorted to thoroughly mixed.
    for (const int runs : {1, 3, 40}) {
        // The names in order, dealt out to the runs one by one; every fifth is followed by its
        // plural, a table of the same class name.
        QStringList tableNames;
        // Each run starts at its own number and steps by the number of runs: with 3 runs the first
        // has 0, 3, 6 and so on, the second 1, 4, 7. Each run rises, and the next one starts low
        // again.
        for (int run = 0; run < runs; ++run)
            for (int i = run; i < 120; i += runs) {
                // Padded with zeros to three digits so that text order agrees with number order;
                // without it "item_10" would sort before "item_2".
                const QString name = u"item_%1"_s.arg(i, 3, 10, QChar(u'0'));
                tableNames << name;
                if (i % 5 == 0)
                    tableNames << name + u"s";
            }
        QString text;
        for (const QString& name : tableNames)
            text += u"create_table \""_s + name + u"\" do |t|\nend\n";
        const std::vector<ActiveRecordModel> models =
            ModelDiscovery::discoverModels({schemaFile(u"db/schema.rb"_s, text)});
        std::vector<std::pair<QString, QString>> expected;
        for (const QString& name : tableNames)
            expected.emplace_back(ModelDiscovery::classNameOf(name), name);
        // Has to be a stable sort: the singular and plural tables share a class name, and the
        // expected order between them is the one in the file.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ASSERT_EQ(models.size(), expected.size());
        for (size_t i = 0; i < models.size(); ++i) {
            // The number of runs is printed with a failure, since the loop goes through the same
            // names for each arrangement.
            EXPECT_EQ(models[i].name, expected[i].first) << runs;
            EXPECT_EQ(models[i].tableName, expected[i].second) << runs;
        }
    }
}
