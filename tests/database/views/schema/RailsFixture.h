/*
 * Constructing this class leaves a complete small project on disk, written through the helpers of
 * its base class. Everything happens in the constructor, so a member declared after a RailsFixture
 * can already use its paths. The tests compare names, counts and SQL text against this content, so
 * changing it means updating their expectations.
 */
#pragma once

#include "../../DatabaseTestSupport.h"

namespace velmora::test {

// A Rails-like project: config/database.yml naming db/development.sqlite3, a real database with
// two application tables and the Rails bookkeeping tables, and the db/schema.rb that describes it.
class RailsFixture : public DatabaseProject {
public:
    RailsFixture() {
        // The adapter reaches the development section only through the YAML merge of the default
        // one, so a reader has to resolve anchors. The database path is relative to the project
        // root.
        writeDatabaseYml("default: &default\n  adapter: sqlite3\n  pool: 5\n\n"
                         "development:\n  <<: *default\n  database: db/development.sqlite3\n");
        // Users are inserted before posts because user_id refers to the ids 1 and 2 that
        // AUTOINCREMENT hands out in a new table.
        makeDatabase(QStringLiteral("db/development.sqlite3"), QStringLiteral(R"(
            CREATE TABLE schema_migrations (version varchar NOT NULL PRIMARY KEY);
            CREATE TABLE ar_internal_metadata (key varchar NOT NULL PRIMARY KEY, value varchar);
            CREATE TABLE users (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, email varchar NOT NULL,
                                created_at datetime(6) NOT NULL, updated_at datetime(6) NOT NULL);
            CREATE UNIQUE INDEX index_users_on_email ON users (email);
            CREATE TABLE posts (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, title varchar, body text,
                                user_id integer NOT NULL REFERENCES users(id) ON DELETE CASCADE);
            CREATE INDEX index_posts_on_user_id ON posts (user_id);
            INSERT INTO users (email, created_at, updated_at) VALUES ('a@example.test', '2026-01-01', '2026-01-01'),
                                                                     ('b@example.test', '2026-01-02', '2026-01-02');
            INSERT INTO posts (title, body, user_id) VALUES ('Hello', 'First', 1), ('Again', 'Second', 1),
                                                            ('Hi', 'Third', 2);
        )"));
        // Kept in step with the SQL above by hand. The id columns are absent because create_table
        // adds them implicitly in Rails.
        writeFile(file(QStringLiteral("db/schema.rb")), R"(ActiveRecord::Schema[7.1].define(version: 2026_01_02_000000) do
  create_table "posts", force: :cascade do |t|
    t.string "title"
    t.text "body"
    t.integer "user_id", null: false
    t.index ["user_id"], name: "index_posts_on_user_id"
  end

  create_table "users", force: :cascade do |t|
    t.string "email", null: false
    t.datetime "created_at", null: false
    t.datetime "updated_at", null: false
    t.index ["email"], name: "index_users_on_email", unique: true
  end

  add_foreign_key "posts", "users", on_delete: :cascade
end
)");
    }
};

} // namespace velmora::test
