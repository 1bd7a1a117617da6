/*
 * Checks the store layer against real SQLite files. A record declares its columns, key and indexes
 * in a Binding of getter and setter pairs; Database creates or extends tables from such bindings
 * and Table reads and writes rows by calling those accessors, so values pass through getters on
 * write and setters on read. The fixture gives each test a new file holding an empty Notes table,
 * and schemaSql reads sqlite_master over a separate read-only connection. Covered are schema
 * creation and added columns, the user_version stamp that lets createTables skip work, type
 * conversion on read, value binding, conditions and ordering, nested transactions and closed
 * connections.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/Store.h"
#include "support/TestSupport.h"

namespace {

// A record with one column of every kind, keyed by the named constraint over two columns.
class Note {
public:
    int32_t book() const { return book_; }
    void setBook(int32_t v) { book_ = v; }
    int64_t page() const { return page_; }
    void setPage(int64_t v) { page_ = v; }
    bool pinned() const { return pinned_; }
    void setPinned(bool v) { pinned_ = v; }
    double weight() const { return weight_; }
    void setWeight(double v) { weight_ = v; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
    const nlohmann::json& extra() const { return extra_; }
    void setExtra(nlohmann::json v) { extra_ = std::move(v); }
    // A setter that translates its argument, as records with path rules do.
    const std::optional<std::string>& tag() const { return tag_; }
    // Adds "#" to any present value, nullopt staying nullopt; a stored "#red" therefore reads back
    // as "##red" because rows are loaded through this setter.
    void setTag(std::optional<std::string> v) {
        if (v) v = "#" + *v;
        tag_ = std::move(v);
    }

    // Built once in a function-local static and never freed. Columns are created in call order;
    // the bool pinned goes through int32; index calls sharing a name join one index in call order
    // with the table name prefixed (MultiIndex on Notes gives NotesMultiIndex on book, weight),
    // and indexDescending marks its column DESC.
    static const store::Binding<Note>& tableBinding() {
        static const store::Binding<Note>* b = [] {
            auto* b = new store::Binding<Note>();
            b->int32("book", &Note::book, &Note::setBook)
                .int64("page", &Note::page, &Note::setPage)
                .int32("pinned", &Note::pinned, &Note::setPinned)
                .real("weight", &Note::weight, &Note::setWeight)
                .text("title", &Note::title, &Note::setTitle)
                .blob("extra", &Note::extra, &Note::setExtra)
                .text("tag", &Note::tag, &Note::setTag)
                .multiPrimaryKey({"book", "page"})
                .index("PageIndex", "page")
                .index("MultiIndex", "book")
                .index("MultiIndex", "weight")
                .index("RecentIndex", "book")
                .indexDescending("RecentIndex", "page");
            return b;
        }();
        return *b;
    }
    // Looks a column up by name; a query built from a name the binding lacks fails instead of
    // reaching SQL.
    static const store::Column& col(const char* n) { return tableBinding().column(n); }

private:
    int32_t book_ = 0;
    int64_t page_ = 0;
    bool pinned_ = false;
    double weight_ = 0;
    std::optional<std::string> title_;
    nlohmann::json extra_;
    std::optional<std::string> tag_;
};

// An older declaration of the same table, lacking two columns.
class OldNote {
public:
    int32_t book = 0;
    int64_t page = 0;
    // Same key as Note, columns set through lambdas, no indexes; createTable with it makes the
    // two-column table that Note then extends.
    static const store::Binding<OldNote>& tableBinding() {
        static const store::Binding<OldNote>* b = [] {
            auto* b = new store::Binding<OldNote>();
            b->int32("book", [](const OldNote& n) { return n.book; }, [](OldNote& n, int32_t v) { n.book = v; })
                .int64("page", [](const OldNote& n) { return n.page; }, [](OldNote& n, int64_t v) { n.page = v; })
                .multiPrimaryKey({"book", "page"});
            return b;
        }();
        return *b;
    }
};

std::shared_ptr<Note> note(int32_t book, int64_t page, std::optional<std::string> title = std::nullopt) {
    auto n = std::make_shared<Note>();
    n->setBook(book);
    n->setPage(page);
    n->setTitle(std::move(title));
    return n;
}

// A failed select (nullopt) and an empty one both give an empty vector.
std::vector<int64_t> pages(const std::optional<std::vector<std::shared_ptr<Note>>>& rows) {
    std::vector<int64_t> out;
    if (rows)
        for (auto& r : rows.value()) out.push_back(r->page());
    return out;
}

class StoreTest : public ::testing::Test {
protected:
    // Each test gets a new file with Notes created empty; both assertions stop the test before
    // table_ is used.
    void SetUp() override {
        path_ = vs::tempDir("vs-store") + "/db";
        db_ = store::Database::open(path_);
        ASSERT_TRUE(db_->createTable<Note>("Notes"));
        table_ = db_->table<Note>("Notes");
        ASSERT_TRUE(table_);
    }

    // What SQLite itself reports, through a connection of its own.
    std::string schemaSql(const std::string& name, const std::string& file = {}) {
        sqlite3* raw = nullptr;
        // Opened read-only and separately, so the checks see what reached the file; when no object
        // has that name the result is the empty string.
        sqlite3_open_v2((file.empty() ? path_ : file).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the name before the call returns.
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return out;
    }

    // -1 marks a failed count, distinct from an empty table's 0.
    int64_t countRows() { return table_->count().value_or(-1); }

    std::string path_;
    std::shared_ptr<store::Database> db_;
    std::shared_ptr<store::Table<Note>> table_;
};

TEST_F(StoreTest, CreatesTheDeclaredTableAndIndexesWithPlainTypes) {
    // bool is declared INTEGER and JSON BLOB, and the two-column key is a named table constraint
    // rather than a per-column PRIMARY KEY.
    EXPECT_EQ(schemaSql("Notes"),
              "CREATE TABLE \"Notes\"(\"book\" INTEGER, \"page\" INTEGER, \"pinned\" INTEGER, \"weight\" REAL, "
              "\"title\" TEXT, \"extra\" BLOB, \"tag\" TEXT, CONSTRAINT \"MUTIPRIMARY\" PRIMARY KEY(\"book\", \"page\"))");
    EXPECT_EQ(schemaSql("NotesPageIndex"), "CREATE INDEX \"NotesPageIndex\" ON \"Notes\"(\"page\")");
    EXPECT_EQ(schemaSql("NotesMultiIndex"), "CREATE INDEX \"NotesMultiIndex\" ON \"Notes\"(\"book\", \"weight\")");
    EXPECT_EQ(schemaSql("NotesRecentIndex"), "CREATE INDEX \"NotesRecentIndex\" ON \"Notes\"(\"book\", \"page\" DESC)");
}

// The old file has book and page and one row; reopening with Note's binding appends the five
// missing columns, and the old row reads them as a nullopt title and null JSON.
TEST_F(StoreTest, ExistingTableGainsMissingColumnsAndKeepsRows) {
    auto path = vs::tempDir("vs-store") + "/old";
    {
        auto old = store::Database::open(path);
        ASSERT_TRUE(old->createTable<OldNote>("Notes"));
        OldNote n;
        n.book = 1;
        n.page = 7;
        ASSERT_TRUE(old->table<OldNote>("Notes")->insert(n));
    }
    auto db = store::Database::open(path);
    ASSERT_TRUE(db->createTable<Note>("Notes"));
    ASSERT_TRUE(db->createTable<Note>("Notes"));  // again: nothing to add, nothing duplicated
    EXPECT_EQ(db->columnNames("Notes"),
              (std::vector<std::string>{"book", "page", "pinned", "weight", "title", "extra", "tag"}));
    auto rows = db->table<Note>("Notes")->select();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0)->page(), 7);
    EXPECT_FALSE(rows->at(0)->title());
    EXPECT_TRUE(rows->at(0)->extra().is_null());
}

// The statements a set of tables costs at each open, and what the stamp keeps right: an
// old file (made table by table, no stamp) is brought up to date once with its rows, a
// stamped file runs no creation statement, a missing index or a changed declaration runs
// them again, and a failed creation leaves no stamp behind. The same whether the schema is
// read by the check itself or was read by probe() just before (as the manager opens).
class StampedTablesTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

// probed is false or true from the Bool instantiation; it decides whether probe() reads the schema
// first.
TEST_P(StampedTablesTest, StampedTablesAreCreatedOncePerSchema) {
    const bool probed = GetParam();
    auto path = vs::tempDir("vs-store") + "/stamped";
    {
        auto old = store::Database::open(path);
        ASSERT_TRUE(old->createTable<OldNote>("Notes"));
        OldNote n;
        n.book = 1;
        n.page = 7;
        ASSERT_TRUE(old->table<OldNote>("Notes")->insert(n));
    }
    // The stamp covers both declarations, so adding or dropping one changes it.
    const std::vector<store::Database::TableDeclaration> tables = {{"Notes", &Note::tableBinding()},
                                                                   {"Older", &OldNote::tableBinding()}};
    // Counts statements beginning with CREATE or ALTER (rfind at 0 is a prefix test) seen during
    // createTables, then removes the observer so later statements are not counted.
    auto creations = [&](const std::shared_ptr<store::Database>& db) {
        std::vector<std::string> seen;
        db->setStatementObserver([&](const std::string& sql, const std::vector<store::Value>&) {
            if (sql.rfind("CREATE", 0) == 0 || sql.rfind("ALTER", 0) == 0) seen.push_back(sql);
        });
        if (probed) EXPECT_EQ(db->probe(), store::Database::Health::Ok);
        EXPECT_TRUE(db->createTables(tables));
        db->setStatementObserver(nullptr);
        return seen.size();
    };
    auto stamp = [&](const std::shared_ptr<store::Database>& db) {
        int64_t v = -1;
        db->execute("PRAGMA user_version", {}, [&](const store::Row& r) { v = r.int64(0); return true; });
        return v;
    };
    {
        // First open of the unstamped file: Notes gains five columns, Older is created, row 7
        // survives and the stamp is written.
        auto db = store::Database::open(path);
        EXPECT_GT(creations(db), 0u);
        EXPECT_EQ(stamp(db), store::Database::schemaStamp(tables));
        EXPECT_EQ(db->columnNames("Notes").size(), 7u);
        EXPECT_EQ(db->columnNames("Older").size(), 2u);
        EXPECT_EQ(pages(db->table<Note>("Notes")->select()), (std::vector<int64_t>{7}));
    }
    {
        // A matching stamp skips all creation; dropping an index here makes the file disagree with
        // its stamp.
        auto db = store::Database::open(path);
        EXPECT_EQ(creations(db), 0u);
        ASSERT_TRUE(db->execute("DROP INDEX \"NotesPageIndex\""));
    }
    {
        // The stamp alone does not satisfy the check: the missing index is noticed and recreated.
        auto db = store::Database::open(path);
        EXPECT_GT(creations(db), 0u);
        EXPECT_FALSE(schemaSql("NotesPageIndex", path).empty());
    }
    // Another declaration (a table more) has another stamp.
    EXPECT_NE(store::Database::schemaStamp({tables[0]}), store::Database::schemaStamp(tables));
    {
        auto db = store::Database::open(path);
        // Clearing user_version forces the checks; the view named Older then makes creation fail,
        // which must leave the stamp at 0 and Notes' rows in place.
        ASSERT_TRUE(db->execute("PRAGMA user_version = 0"));
        // "Older" is a view now: creating it must fail, and take the stamp with it.
        ASSERT_TRUE(db->execute("DROP TABLE \"Older\""));
        ASSERT_TRUE(db->execute("CREATE VIEW \"Older\" AS SELECT 1 AS \"book\""));
        if (probed) EXPECT_EQ(db->probe(), store::Database::Health::Ok);
        EXPECT_FALSE(db->createTables(tables));
        EXPECT_EQ(stamp(db), 0);
        EXPECT_EQ(pages(db->table<Note>("Notes")->select()), (std::vector<int64_t>{7}));
    }
}

INSTANTIATE_TEST_SUITE_P(SchemaRead, StampedTablesTest, ::testing::Bool());

// An empty title, a nested JSON value and a translated tag make one round trip each.
TEST_F(StoreTest, RoundTripGoesThroughGettersAndSetters) {
    auto n = note(3, 9, "");
    n->setPinned(true);
    n->setWeight(2.5);
    n->setExtra({{"a", {{"b", 1}}}, {"list", {1, "x", nullptr}}});
    n->setTag(std::string("red"));  // held as "#red"
    ASSERT_TRUE(table_->insert(*n));

    auto back = table_->selectFirst();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->book(), 3);
    EXPECT_TRUE(back->pinned());
    EXPECT_DOUBLE_EQ(back->weight(), 2.5);
    ASSERT_TRUE(back->title());
    EXPECT_EQ(*back->title(), "");  // "" stays "", not nil
    EXPECT_EQ(back->extra(), n->extra());
    // Stored from the getter ("#red"), read back through the setter.
    EXPECT_EQ(back->tag(), std::optional<std::string>("##red"));

    auto blank = note(3, 10);
    ASSERT_TRUE(table_->insert(*blank));
    // Selecting by page 10 fetches the row stored without title or extra.
    auto blankBack = table_->selectFirst(store::Query(Note::col("page") == 10));
    ASSERT_TRUE(blankBack);
    EXPECT_FALSE(blankBack->title());  // nil stays nil
    EXPECT_TRUE(blankBack->extra().is_null());
}

// Rows written by other tools may hold other storage classes than the declared ones: each
// column is still read in its declared type, and NULL gives the property's empty value.
TEST_F(StoreTest, ColumnsAreReadInTheirDeclaredType) {
    struct Case {
        const char* name;
        const char* values;  // book, page, pinned, weight, title, extra, tag
        int32_t book;
        bool pinned;
        double weight;
        std::optional<std::string> title;
        nlohmann::json extra;
        std::optional<std::string> tag;
    };
    // Other classes: '12' reads as 12, 2.0 as true, 4 as 4.0, 42 as "42", text '[1,2]' is parsed
    // as JSON and 0.5 becomes "#0.5" through setTag. Unconvertible: 'abc', 'yes' and 'heavy' give
    // 0, false and 0.0, the blob X'41' reads as text "A" and 17 in the JSON column gives null.
    // X'00ff' is not JSON, so null; an empty tag becomes "#".
    const Case cases[] = {
        {"declared kinds", "7, 1, 1, 2.5, 'a', CAST('{\"k\":1}' AS BLOB), 't'", 7, true, 2.5, "a", {{"k", 1}}, "#t"},
        {"all NULL", "NULL, 2, NULL, NULL, NULL, NULL, NULL", 0, false, 0.0, std::nullopt, nullptr, std::nullopt},
        {"other classes", "'12', 3, 2.0, 4, 42, '[1,2]', 0.5", 12, true, 4.0, "42", {1, 2}, "#0.5"},
        {"unconvertible", "'abc', 5, 'yes', 'heavy', X'41', 17, NULL", 0, false, 0.0, "A", nullptr, std::nullopt},
        {"empty and bad bytes", "7, 4, 0, 0, '', X'00ff', ''", 7, false, 0.0, "", nullptr, "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db_->execute("DELETE FROM Notes"));
        // Values are positional in declaration order and go in as SQL literals, bypassing the
        // binding.
        ASSERT_TRUE(db_->execute(std::string("INSERT INTO Notes VALUES(") + c.values + ")"));
        auto back = table_->selectFirst();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->book(), c.book);
        EXPECT_EQ(back->pinned(), c.pinned);
        EXPECT_DOUBLE_EQ(back->weight(), c.weight);
        EXPECT_EQ(back->title(), c.title);
        EXPECT_EQ(back->extra(), c.extra);
        EXPECT_EQ(back->tag(), c.tag);
    }
}

// A record whose getters compute their values: the text of one getter call is gone when
// the next is made, so a row written from it must not point at it.
struct Computed {
    // The name, code and doc setters discard their argument, so what was written is checked with
    // raw SQL.
    int64_t id = 0;
    static const store::Binding<Computed>& tableBinding() {
        static const store::Binding<Computed>* b = [] {
            auto* b = new store::Binding<Computed>();
            // Each text is 40 copies of a letter offset by id: id 1 gives b and B, id 2 gives c
            // and C.
            b->int64("id", [](const Computed& c) { return c.id; }, [](Computed& c, int64_t v) { c.id = v; })
                .text("name", [](const Computed& c) { return std::optional<std::string>(std::string(40, char('a' + c.id))); },
                      [](Computed&, std::optional<std::string>) {})
                .text("code", [](const Computed& c) { return std::string(40, char('A' + c.id)); },
                      [](Computed&, std::string) {})
                .blob("doc", [](const Computed& c) { return nlohmann::json{{"id", c.id}}; },
                      [](Computed&, nlohmann::json) {})
                .primaryKey("id");
            return b;
        }();
        return *b;
    }
};

TEST_F(StoreTest, RowsAreWrittenFromWhatTheGettersReturnAndObservedAsSuch) {
    ASSERT_TRUE(db_->createTable<Computed>("Computed"));
    auto computed = db_->table<Computed>("Computed");
    std::vector<std::vector<store::Value>> seen;
    // Records the arguments of statements starting with INSERT; two entries for two
    // insertOrReplace calls show its statement starts that way too.
    db_->setStatementObserver([&](const std::string& sql, const std::vector<store::Value>& args) {
        if (sql.rfind("INSERT", 0) == 0) seen.push_back(args);
    });
    for (int64_t id : {1, 2}) {
        Computed c;
        c.id = id;
        ASSERT_TRUE(computed->insertOrReplace(c));
    }
    db_->setStatementObserver(nullptr);
    std::vector<std::string> rows;
    // CAST and typeof show the JSON was stored as blob bytes of its compact text.
    ASSERT_TRUE(db_->execute("SELECT id, name, code, CAST(doc AS TEXT), typeof(doc) FROM Computed ORDER BY id", {},
                             [&](const store::Row& r) {
                                 rows.push_back(std::to_string(r.int64(0)) + " " + r.text(1) + " " + r.text(2) + " " +
                                                r.text(3) + " " + r.text(4));
                                 return true;
                             }));
    EXPECT_EQ(rows, (std::vector<std::string>{"1 " + std::string(40, 'b') + " " + std::string(40, 'B') + " {\"id\":1} blob",
                                              "2 " + std::string(40, 'c') + " " + std::string(40, 'C') + " {\"id\":2} blob"}));

    // The observer sees each value as bound: integers, texts, the archived bytes.
    ASSERT_EQ(seen.size(), 2u);
    // One value per column, id, name, code, doc, in declaration order.
    ASSERT_EQ(seen[1].size(), 4u);
    EXPECT_EQ(seen[1][0].asInt64(), 2);
    EXPECT_EQ(seen[1][1].text(), std::string(40, 'c'));
    EXPECT_EQ(seen[1][2].text(), std::string(40, 'C'));
    const std::string doc = "{\"id\":2}";
    EXPECT_EQ(seen[1][3].blob(), store::Blob(doc.begin(), doc.end()));
}

// A second insert on key (1, 1) fails and leaves the first title; insertOrReplace writes every
// column, so its nullopt title replaces "first".
TEST_F(StoreTest, InsertRefusesAStoredKeyAndReplaceOverwritesEveryColumn) {
    ASSERT_TRUE(table_->insert(*note(1, 1, "first")));
    EXPECT_FALSE(table_->insert(*note(1, 1, "second")));
    EXPECT_EQ(*table_->selectFirst()->title(), "first");

    auto replacement = note(1, 1);  // title left nil
    replacement->setWeight(4);
    ASSERT_TRUE(table_->insertOrReplace(*replacement));
    auto back = table_->selectFirst();
    EXPECT_FALSE(back->title());
    EXPECT_DOUBLE_EQ(back->weight(), 4);
    EXPECT_EQ(countRows(), 1);
}

TEST_F(StoreTest, ListInsertIsAllOrNone) {
    ASSERT_TRUE(table_->insert(*note(1, 2)));
    // (1, 2) is already stored, so the whole list fails and (1, 1) and (1, 3) are not kept either.
    EXPECT_FALSE(table_->insert({note(1, 1), note(1, 2), note(1, 3)}));
    EXPECT_EQ(countRows(), 1);
    // A null entry also refuses the whole list.
    EXPECT_FALSE(table_->insert({note(1, 4), nullptr}));
    EXPECT_EQ(countRows(), 1);
    EXPECT_TRUE(table_->insert(std::vector<std::shared_ptr<Note>>{}));
    // Replaces (1, 2) and adds (1, 3): two rows.
    EXPECT_TRUE(table_->insertOrReplace({note(1, 2, "b"), note(1, 3)}));
    EXPECT_EQ(countRows(), 2);
}

TEST_F(StoreTest, UpdateWritesOnlyTheNamedColumns) {
    ASSERT_TRUE(table_->insert({note(1, 1, "a"), note(1, 2, "b"), note(2, 1, "c")}));
    Note carrier;
    carrier.setWeight(9);
    carrier.setTitle(std::nullopt);
    // Only weight is taken from carrier; its nullopt title is not written, so rows keep their
    // titles.
    ASSERT_TRUE(table_->update({Note::col("weight")}, carrier, Note::col("book") == 1));
    auto rows = table_->select(store::Query().orderBy({Note::col("book").asc(), Note::col("page").asc()}));
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_DOUBLE_EQ(rows->at(0)->weight(), 9);
    EXPECT_EQ(*rows->at(0)->title(), "a");  // not named, not written
    EXPECT_DOUBLE_EQ(rows->at(2)->weight(), 0);
    // No match is a success; no condition means every row.
    EXPECT_TRUE(table_->update({Note::col("weight")}, carrier, Note::col("book") == 99));
    carrier.setWeight(1);
    EXPECT_TRUE(table_->update({Note::col("weight")}, carrier));
    EXPECT_EQ(table_->count(Note::col("weight") == 1.0), 3);
    // A column of another record's declaration is refused.
    EXPECT_FALSE(table_->update({OldNote::tableBinding().column("page")}, carrier));
}

TEST_F(StoreTest, ConditionsOrderLimitAndOffset) {
    store::Table<Note>::List all;
    // Odd pages get book 1 and even pages book 0; weights run 1.5, 3, 4.5, 6, 7.5, 9 and titles t1
    // to t6.
    for (int p = 1; p <= 6; ++p) {
        auto n = note(p % 2, p, "t" + std::to_string(p));
        n->setWeight(p * 1.5);
        all.push_back(n);
    }
    ASSERT_TRUE(table_->insert(all));
    auto page = [](const char* c) { return Note::col(c); };
    struct Case {
        const char* name;
        store::Expr where;
        std::vector<int64_t> expected;
    };
    // Weight <= 3.0 matches pages 1 and 2 (1.5 and 3.0); an IN over an empty list matches nothing,
    // and values absent from the table, like nope, add nothing.
    const std::vector<Case> cases = {
        {"=", page("page") == 3, {3}},
        {"!=", page("book") != 1, {2, 4, 6}},
        {">", page("page") > 4, {5, 6}},
        {"<", page("page") < 3, {1, 2}},
        {"<=", page("weight") <= 3.0, {1, 2}},
        {">=", page("weight") >= 7.5, {5, 6}},
        {"IN", page("title").in({"t2", "t5", "nope"}), {2, 5}},
        {"IN empty", page("page").in({}), {}},
        {"AND", page("book") == 1 && page("page") > 1, {3, 5}},
        {"OR", page("page") == 1 || page("page") == 6, {1, 6}},
        {"AND/OR", (page("page") == 1 || page("page") == 2) && page("book") == 0, {2}},
    };
    for (const auto& c : cases) {
        auto rows = table_->select(store::Query(c.where).orderBy({page("page").asc()}));
        EXPECT_EQ(pages(rows), c.expected) << c.name;
    }

    // Book descending then page descending gives 5, 3, 1, 6, 4, 2; offset 1 and limit 3 leave 3,
    // 1, 6.
    auto ordered = table_->select(
        store::Query().orderBy({page("book").desc(), page("page").desc()}).limit(3).offset(1));
    EXPECT_EQ(pages(ordered), (std::vector<int64_t>{3, 1, 6}));
    // Offset without a limit returns the rest: 5 and 6.
    EXPECT_EQ(pages(table_->select(store::Query().orderBy({page("page").asc()}).offset(4))),
              (std::vector<int64_t>{5, 6}));
    // Book 0 holds pages 2, 4, 6; the highest weight is page 6's 9.
    auto first = table_->selectFirst(store::Query(page("book") == 0).orderBy({page("weight").desc()}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page(), 6);
    EXPECT_FALSE(table_->selectFirst(store::Query(page("page") == 42)));
    EXPECT_EQ(table_->count(page("book") == 0), 3);
    // Pages 5 and 6 go, leaving four; remove with no condition then empties the table.
    ASSERT_TRUE(table_->remove(page("page") >= 5));
    EXPECT_EQ(countRows(), 4);
    ASSERT_TRUE(table_->remove());
    EXPECT_EQ(countRows(), 0);
}

// The quote-laden strings are bound as values, so they are stored and matched literally and no row
// is selected or removed by the SQL they look like.
TEST_F(StoreTest, OutsideTextIsOnlyEverAValue) {
    const std::string hostile = "x' OR '1'='1";
    const std::string quoteName = "t\"; DROP TABLE \"Notes";
    ASSERT_TRUE(table_->insert({note(1, 1, "plain"), note(1, 2, hostile), note(1, 3, quoteName)}));
    EXPECT_EQ(pages(table_->select(store::Query(Note::col("title") == hostile))), (std::vector<int64_t>{2}));
    EXPECT_EQ(pages(table_->select(store::Query(Note::col("title").in({"x", "' OR 1=1 --"})))),
              std::vector<int64_t>{});
    ASSERT_TRUE(table_->remove(Note::col("title").in({"y' OR '1'='1", "--"})));
    EXPECT_EQ(countRows(), 3);
    EXPECT_EQ(*table_->selectFirst(store::Query(Note::col("page") == 3))->title(), quoteName);
    // An undeclared column name never reaches SQL.
    EXPECT_FALSE(table_->select(store::Query(Note::col("title) OR (1") == 1)));
    // Removing by an undeclared column fails and deletes nothing.
    EXPECT_FALSE(table_->remove(Note::col("nope") == 1));
    EXPECT_EQ(countRows(), 3);
}

TEST_F(StoreTest, NestedTransactionsCommitOnlyWhenTheOutermostDoes) {
    // An inner withTransaction that returns false undoes only its own insert; pages 1 and 3 are
    // committed with the outer one.
    EXPECT_TRUE(db_->withTransaction([&] {
        EXPECT_TRUE(table_->insert(*note(1, 1)));
        // An inner failure undoes only the inner work.
        EXPECT_FALSE(db_->withTransaction([&] { return table_->insert(*note(1, 2)) && false; }));
        EXPECT_TRUE(db_->withTransaction([&] { return table_->insert(*note(1, 3)); }));
        return true;
    }));
    EXPECT_EQ(pages(table_->select(store::Query().orderBy({Note::col("page").asc()}))),
              (std::vector<int64_t>{1, 3}));

    // The inner block succeeds, but the outer false undoes its insert too, so the count stays 2.
    EXPECT_FALSE(db_->withTransaction([&] {
        EXPECT_TRUE(db_->withTransaction([&] { return table_->insert(*note(2, 1)); }));
        return false;  // the released inner work goes with the outer rollback
    }));
    EXPECT_EQ(countRows(), 2);
    // The connection is usable again afterwards.
    EXPECT_TRUE(db_->withTransaction([&] { return table_->insert(*note(2, 2)); }));
    EXPECT_EQ(countRows(), 3);
}

TEST_F(StoreTest, ClosedDatabaseFailsCleanly) {
    ASSERT_TRUE(table_->insert(*note(1, 1)));
    db_->close();
    db_->close();  // harmless
    EXPECT_FALSE(db_->isOpen());
    // Once closed, every call reports failure: table() gives null, each table operation fails and
    // withTransaction never runs its body.
    EXPECT_FALSE(db_->table<Note>("Notes"));
    EXPECT_FALSE(table_->insert(*note(1, 2)));
    EXPECT_FALSE(table_->select());
    EXPECT_FALSE(table_->selectFirst());
    EXPECT_FALSE(table_->count());
    EXPECT_FALSE(table_->remove());
    bool ran = false;
    EXPECT_FALSE(db_->withTransaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);

    // Closing from inside a transaction ends it uncommitted.
    auto db = store::Database::open(path_);
    // A second connection on the same file, since db_ is closed.
    auto table = db->table<Note>("Notes");
    EXPECT_FALSE(db->withTransaction([&] {
        // The insert and the close inside the body leave nothing committed; the reopened file
        // holds only the fixture's (1, 1) row.
        table->insert(*note(5, 5));
        db->close();
        return true;
    }));
    auto reopened = store::Database::open(path_);
    EXPECT_EQ(reopened->table<Note>("Notes")->count(), 1);
}

TEST_F(StoreTest, UnopenableFileGivesAClosedDatabase) {
    // open still returns a Database, closed, and createTable on it fails.
    auto db = store::Database::open(vs::tempDir("vs-store") + "/missing/folder/db");
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(db->createTable<Note>("Notes"));
}

// An execute inside a row handler may run the same SQL; the outer loop then carries on where it
// was, giving 1, then 101 and 102, then 2.
TEST_F(StoreTest, RowHandlerMayRunTheSameStatementAgain) {
    ASSERT_TRUE(table_->insert({note(1, 1), note(1, 2)}));
    const std::string sql = "SELECT \"page\" FROM \"Notes\" ORDER BY \"page\"";
    std::vector<int64_t> seen;
    ASSERT_TRUE(db_->execute(sql, {}, [&](const store::Row& row) {
        seen.push_back(row.int64(0));
        if (seen.size() == 1) {
            EXPECT_TRUE(db_->execute(sql, {}, [&](const store::Row& inner) {
                seen.push_back(100 + inner.int64(0));
                return true;
            }));
        }
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 101, 102, 2}));
}

}  // namespace
