/*
 * Checks the SQLite wrapper against real database files: how arguments bind, how columns read
 * back, how statements are cached and how failures surface. Fixture tests get a fresh database in
 * a temporary folder and use the handle directly, through a cursor or through the admin table.
 * Several tests run one SQL text repeatedly, comparing SQLite's own count of prepared statements
 * to prove reuse and the results to prove that no binding or failure carries over. Failing
 * statements also print to standard output, so the tests capture it around them.
 */
#include "framework/Cache/GVAdminTable.h"
#include "framework/Cache/GVDatabaseCursor.h"
#include "framework/Cache/GVDatabaseHandle.h"
#include "platform/foundation/Exception.h"
#include "tests/support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class DatabaseHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = GVDatabaseHandle::initWithPath(pf::String(folder.file("handle.sqlite")));
        ASSERT_TRUE(handle);
    }

    // Walks the connection's own list of statements; passing null asks for the first. Open cursors
    // and cached statements are counted alike, so tests compare two counts instead of expecting a
    // fixed number.
    int preparedStatementCount() const
    {
        int count = 0;
        for (sqlite3_stmt* statement = sqlite3_next_stmt(handle->databaseHandle(), nullptr); statement;
             statement = sqlite3_next_stmt(handle->databaseHandle(), statement))
            ++count;
        return count;
    }

    // Declared before the handle, so the handle is destroyed first and the folder is removed after
    // it.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<GVDatabaseHandle> handle;
};

struct DeclaredTypeCase {
    const char* declared; // null: no declared type
    const char* word;
};

// Lets a failed check name its case. The null test matters because streaming a null char pointer
// is undefined.
std::ostream& operator<<(std::ostream& out, const DeclaredTypeCase& c)
{
    return out << "declared " << (c.declared ? c.declared : "(none)") << " reads as " << c.word;
}

// Builds one table with a column per case, c0 to c16, so a column's number is also its index in
// the case list.
TEST_F(DatabaseHandleTest, DeclaredTypesMapToTypeWordsByTheirStart)
{
    // The pairs mark the limits of the matching: "integer" is recognised but "int" is not, and
    // "VARCHAR(255)" keeps its type despite the length while "decimal(10,2)" loses it. Letter case
    // makes no difference. PRIMARY KEY is a constraint, so SQLite reports that column's declared
    // type as plain INTEGER.
    const DeclaredTypeCase cases[] = {
        { "INTEGER PRIMARY KEY", "integer" },
        { "integer", "integer" },
        { "int", "undeclared" },
        { "bigint", "undeclared" },
        { "float", "float" },
        { "REAL", "float" },
        { "decimal", "float" },
        { "decimal(10,2)", "undeclared" },
        { "text", "text" },
        { "VARCHAR(255)", "text" },
        { "datetime", "date" },
        { "date", "date" },
        { "timestamp", "date" },
        { "blob", "blob" },
        // A bare "null" is SQLite's NULL constraint, not a type, so the word starts a longer type name here.
        { "nullvalue", "null" },
        { "boolean", "undeclared" },
        { nullptr, "undeclared" },
    };
    pf::String columns;
    int index = 0;
    for (const auto& c : cases) {
        if (index)
            columns += ", ";
        // Gives "c0 INTEGER PRIMARY KEY, c1 integer" and so on; the last column is a bare "c16",
        // for which SQLite reports no declared type.
        columns += pf::String("c") + pf::String::number(index++)
            + (c.declared ? pf::String(" ") + c.declared : pf::String(""));
    }
    handle->runStatement(pf::String("create table kinds (") + columns + ")");
    // The table has no rows, so the type words have to come from the declarations and not from
    // stored values.
    auto cursor = GVDatabaseCursor::initWithQuery("select * from kinds", *handle);
    ASSERT_TRUE(cursor);
    // Also keeps the loop below from reading past the end of the cases.
    ASSERT_EQ(cursor->columnCount(), static_cast<int32_t>(std::size(cases)));
    for (int32_t column = 0; column < cursor->columnCount(); ++column) {
        const auto& c = cases[column];
        EXPECT_EQ(cursor->columnTypeAtIndex(column), pf::String(c.word)) << c;
        EXPECT_EQ(cursor->columnNameAtIndex(column), pf::String("c") + pf::String::number(column));
    }
}

struct BindingCase {
    const char* what;
    pf::Value value;
    const char* storageClass; // SQLite's typeof() of the bound parameter
    pf::Value readBack; // the value the undeclared result column gives
};

std::ostream& operator<<(std::ostream& out, const BindingCase& c)
{
    return out << c.what << " binds as " << c.storageClass;
}

TEST_F(DatabaseHandleTest, ArgumentsBindByTheirKind)
{
    const pf::Data bytes = pf::Data::fromBytes("\x01\x02\x03");
    // Two kinds have no binding of their own and arrive as NULL without an error: unsigned 64-bit
    // numbers and lists. The signed value lies beyond 32 bits, so a narrower binding would show.
    // Empty bytes must stay a blob, although SQLite binds NULL when it is given a null blob
    // pointer.
    const BindingCase cases[] = {
        { "a string", pf::Value("caf\xC3\xA9"), "text", pf::Value("caf\xC3\xA9") },
        { "a date", pf::Value(pf::Date(12.5)), "real", pf::Value(12.5) },
        { "a boolean", pf::Value(true), "integer", pf::Value(int64_t { 1 }) },
        { "a signed integer", pf::Value(int64_t { -9000000000 }), "integer", pf::Value(int64_t { -9000000000 }) },
        { "a double", pf::Value(0.25), "real", pf::Value(0.25) },
        { "bytes", pf::Value(bytes), "blob", pf::Value(bytes) },
        { "empty bytes", pf::Value(pf::Data::empty()), "blob", pf::Value(pf::Data::empty()) },
        { "the null marker", pf::Value::null(), "null", pf::Value::null() },
        { "an unsigned 64-bit number", pf::Value(uint64_t { 7 }), "null", pf::Value::null() },
        { "a list", pf::Value(pf::Array { pf::Value(1) }), "null", pf::Value::null() },
    };
    for (const auto& c : cases) {
        // Both columns use ?1, so one argument gives the storage class and the value. A bare
        // parameter has no declared type, which is why the date comes back as the number 12.5.
        pf::Array rows = handle->arrayForQuery("select typeof(?1), ?1", { c.value }, true);
        ASSERT_EQ(rows.size(), 1u) << c;
        const pf::Array& row = rows.front().arrayValue();
        EXPECT_EQ(row[0], pf::Value(c.storageClass)) << c;
        EXPECT_EQ(row[1], c.readBack) << c;
        // The kind is compared separately, so that an equal value of another kind does not pass.
        EXPECT_EQ(row[1].kind(), c.readBack.kind()) << c;
    }
}

struct TextCase {
    const char* what;
    // Held as raw UTF-16 units, so the same units can go to SQLite directly and into a pf::String.
    std::u16string text;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c)
{
    // Prints the label alone, since the text may hold a NUL or half a surrogate pair.
    return out << c.what;
}

// Keys are compared byte for byte in the file, so a text must reach it as the same bytes however it is bound.
TEST_F(DatabaseHandleTest, TextsBindAsTheBytesSQLiteMakesOfTheirUTF16)
{
    // The text with a NUL passes its length of 3 explicitly; without it the constructor would stop
    // at the NUL and hold just "a". 0x80 is the first unit that needs two bytes in UTF-8 and 0x7FF
    // the last, so both ends of that range are covered.
    const TextCase cases[] = {
        { "ASCII", u"http%3A%2F%2Fexample.com%2F1.jpg" },
        { "the empty text", u"" },
        { "accented letters", u"caf\u00E9 na\u00EFve" },
        { "three-byte characters", u"\u65E5\u672C\u8A9E" },
        { "a surrogate pair", u"a\U0001F600b" },
        { "a lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b" },
        { "a lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDC00) },
        { "a leading byte-order mark", std::u16string(1, char16_t(0xFEFF)) + u"key" },
        { "a leading swapped byte-order mark", std::u16string(1, char16_t(0xFFFE)) + u"key" },
        { "a later byte-order mark", std::u16string(u"key") + char16_t(0xFEFF) },
        { "an embedded NUL", std::u16string(u"a\0b", 3) },
        // Long ASCII runs are converted many units at a time: a unit needing more than a byte must still be found
        // wherever it stands, also past the run or at the very end.
        { "ASCII, then an accented letter last", u"http%3A%2F%2Fexample.com%2Fimages%2F1.jpg\u00E9" },
        { "ASCII around a three-byte character", u"0123456789abcdef\u65E5ghijklmnopqrstuvwxyz" },
        { "ASCII, then a lone surrogate", std::u16string(u"0123456789abcdefghijklmnop") + char16_t(0xDBFF) },
        { "ASCII, then the largest two-byte unit", std::u16string(u"0123456") + char16_t(0x7FF) },
        { "the smallest unit past ASCII", std::u16string(u"0123456789abcdefg") + char16_t(0x80) + u"h" },
    };
    // This statement bypasses the wrapper: SQLite converts the UTF-16 itself, and hex() of the
    // result is the reference for both query methods.
    sqlite3_stmt* direct = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle->databaseHandle(), "select hex(?1)", -1, &direct, nullptr), SQLITE_OK);
    for (const auto& c : cases) {
        static const char16_t empty = 0;
        // The length is in bytes, so four units pass as 8. The empty text needs a non-null pointer
        // with length 0, because a null pointer would bind NULL. SQLITE_TRANSIENT makes SQLite
        // take its own copy.
        sqlite3_bind_text16(direct, 1, c.text.empty() ? &empty : c.text.data(),
            static_cast<int>(c.text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(direct), SQLITE_ROW) << c;
        // Copied into a string before the reset, which ends the life of the pointer SQLite
        // returned.
        std::string expected = reinterpret_cast<const char*>(sqlite3_column_text(direct, 0));
        sqlite3_reset(direct);

        // typeof() is needed beside hex(), because hex() gives an empty string for NULL just as it
        // does for the empty text.
        pf::Array rows = handle->arrayForQuery("select hex(?1), typeof(?1)", { pf::Value(pf::String(c.text)) }, true);
        ASSERT_EQ(rows.size(), 1u) << c;
        EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(pf::String(expected))) << c;
        EXPECT_EQ(rows.front().arrayValue()[1], pf::Value("text")) << c;

        pf::String text(c.text);
        // The same text through the method that takes texts instead of values; it must produce the
        // same bytes.
        pf::Array textRows = handle->arrayForTextQuery("select hex(?1), typeof(?1)", { text }, true);
        ASSERT_EQ(textRows.size(), 1u) << c;
        EXPECT_EQ(textRows.front().arrayValue()[0], pf::Value(pf::String(expected))) << c << " bound as a text";
        EXPECT_EQ(textRows.front().arrayValue()[1], pf::Value("text")) << c << " bound as a text";
    }
    // Finalized by hand because the handle did not prepare it; SQLite does not fully close a
    // connection that still has statements.
    sqlite3_finalize(direct);
}

// Texts are read where they stand: each parameter must keep its own bytes, and a run must not see the bindings of
// the one before, whichever query ran in between.
TEST_F(DatabaseHandleTest, TextQueriesBindEachTextAndStartWithTheirBindingsCleared)
{
    const pf::String sql("select ?1, ?2");
    pf::String first("http%3A%2F%2Fexample.com%2Ffirst.jpg");
    // One key is plain ASCII and the other is not, so a single run covers both forms.
    pf::String second(std::u16string(u"caf\u00E9-second-key"));
    pf::Array rows = handle->arrayForTextQuery(sql, { first, second }, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(first));
    EXPECT_EQ(rows.front().arrayValue()[1], pf::Value(second));
    int statementsAfterFirstRun = preparedStatementCount();

    // One text for two parameters: ?2 must read as NULL. SQLite keeps bindings across a reset, so
    // they have to be cleared explicitly between runs.
    rows = handle->arrayForTextQuery(sql, { second }, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(second));
    EXPECT_TRUE(rows.front().arrayValue()[1].isNull()) << "the earlier run's second text leaked into this one";
    EXPECT_EQ(preparedStatementCount(), statementsAfterFirstRun) << "the cached statement was not reused";

    // Through the same statement with values, then with a null text, which binds NULL.
    rows = handle->arrayForQuery(sql, { pf::Value(7) }, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(7));
    EXPECT_TRUE(rows.front().arrayValue()[1].isNull());
    pf::String none;
    rows = handle->arrayForTextQuery(sql, { first, none }, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(first));
    EXPECT_TRUE(rows.front().arrayValue()[1].isNull());

    // A failed run of the statement leaves it usable by the next one.
    handle->runStatement("create table t (k text, v nullvalue)");
    // A 5 in a column declared "nullvalue" makes reading the row fail, so the query below breaks
    // after its statement was prepared and bound.
    handle->runStatement("insert into t values (?, ?)", { pf::Value(first), pf::Value(5) });
    testing::internal::CaptureStdout();
    EXPECT_THROW(handle->arrayForTextQuery("select v from t where k = ?", { first }, true), pf::Exception);
    testing::internal::GetCapturedStdout();
    // Turns the value into one the column may hold, so the same SQL text can now succeed.
    handle->runStatement("update t set v = null");
    rows = handle->arrayForTextQuery("select v from t where k = ?", { first }, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().arrayValue()[0].isNull());
    // A key that is not in the table finds nothing, which shows that the earlier key is no longer
    // bound.
    EXPECT_TRUE(handle->arrayForTextQuery("select v from t where k = ?", { second }, true).empty());
}

// The statement last run is taken again without a look-up only for the very same text: texts of one length that
// differ in a single character, in turns, must each run their own statement.
TEST_F(DatabaseHandleTest, TextsOfOneLengthRunTheirOwnStatements)
{
    // Each text is 16 UTF-16 units long, so length alone cannot tell them apart. The third takes
    // 17 bytes in UTF-8, because its accented letter needs two.
    const pf::String texts[]
        = { "select ?1 || 'a'", "select ?1 || 'b'", pf::String(std::u16string(u"select ?1 || '\u00E9'")) };
    const std::u16string answers[] = { u"xa", u"xb", u"x\u00E9" };
    pf::String argument("x");
    // In the first round each text is new. In the second each has run before, but the statement
    // run just before it is a different one, so a wrong shortcut would return the neighbour's
    // letter.
    for (int round = 0; round < 2; ++round) {
        for (size_t index = 0; index < std::size(texts); ++index) {
            pf::Array rows = handle->arrayForTextQuery(texts[index], { argument }, true);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(pf::String(answers[index])))
                << texts[index].utf8() << " in round " << round;
        }
    }
}

TEST_F(DatabaseHandleTest, ACachedStatementIsPreparedOnceAndReportsItsFailures)
{
    handle->runStatement("create table t (v integer not null)");
    // The first run prepares the statement; the count must stay the same when the next run uses
    // the same text.
    handle->runCachedStatement("insert into t (v) values (?)", { pf::Value(1) });
    int statementsAfterFirstRun = preparedStatementCount();
    handle->runCachedStatement("insert into t (v) values (?)", { pf::Value(2) });
    EXPECT_EQ(preparedStatementCount(), statementsAfterFirstRun);

    testing::internal::CaptureStdout();
    // Capturing keeps the expected error out of the test output and lets the printed message be
    // checked for SQLite's own wording.
    EXPECT_THROW(handle->runCachedStatement("insert into t (v) values (?)", { pf::Value::null() }), pf::Exception);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("NOT NULL constraint failed: t.v"), std::string::npos) << printed;
    // The failed run neither stored a row nor kept the statement from running again.
    handle->runCachedStatement("insert into t (v) values (?)", { pf::Value(3) });
    // "1,2,3" covers both claims at once: the failed insert left nothing between 2 and 3, and the
    // insert after it worked.
    pf::Array rows = handle->arrayForQuery("select group_concat(v) from t", {}, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value("1,2,3"));
}

TEST_F(DatabaseHandleTest, AReusedQueryStartsWithItsBindingsCleared)
{
    pf::Array first = handle->arrayForQuery("select ?1, ?2", { pf::Value(1), pf::Value("two") }, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().arrayValue()[1], pf::Value("two"));
    int statementsAfterFirstRun = preparedStatementCount();

    // Gives one argument where the first run gave two, so a leftover binding would show up as
    // "two" in the second column.
    pf::Array second = handle->arrayForQuery("select ?1, ?2", { pf::Value(3) }, true);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().arrayValue()[0], pf::Value(3));
    EXPECT_TRUE(second.front().arrayValue()[1].isNull()) << "the earlier run's second value leaked into this one";
    EXPECT_EQ(preparedStatementCount(), statementsAfterFirstRun) << "the cached statement was not reused";
}

TEST_F(DatabaseHandleTest, QueriesAnswerDictionariesOrRawRows)
{
    handle->runStatement("create table t (pk integer primary key, name text, added date)");
    handle->runStatement("insert into t (name, added) values (?, ?)", { pf::Value("a"), pf::Value(pf::Date(100)) });
    handle->runStatement("insert into t (name, added) values (?, ?)", { pf::Value::null(), pf::Value(pf::Date(200)) });

    // Without the last argument a row is a dictionary keyed by column name; the tests that pass
    // true get plain arrays.
    pf::Array rows = handle->arrayForQuery("select name, added from t order by pk");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].dictionaryValue()["name"], pf::Value("a"));
    // The date was bound as a number, and the column's declared type "date" turns it back into a
    // date on reading.
    EXPECT_EQ(rows[0].dictionaryValue()["added"], pf::Value(pf::Date(100)));
    const pf::Value& nullName = rows[1].dictionaryValue()["name"];
    EXPECT_TRUE(nullName.isNull());
    // A NULL cell answers 0 for every number it is asked for.
    EXPECT_EQ(nullName.int64Value(), 0);
    EXPECT_EQ(nullName.doubleValue(), 0.0);

    // A query that matches no row gives an empty array rather than an exception.
    EXPECT_TRUE(handle->arrayForQuery("select name from t where pk = ?", { pf::Value(99) }).empty());
}

TEST_F(DatabaseHandleTest, QuestionMarkListsGrowWithTheCollection)
{
    // An empty collection gives a null string, not "()", so a caller building an "in" clause has
    // to handle that case itself.
    EXPECT_TRUE(GVDatabaseHandle::questionMarkListForCollection({}).isNull());
    EXPECT_EQ(GVDatabaseHandle::questionMarkListForCollection({ pf::Value(1) }), pf::String("(?)"));
    EXPECT_EQ(GVDatabaseHandle::questionMarkListForCollection({ pf::Value(1), pf::Value(2) }), pf::String("(?,?)"));
    EXPECT_EQ(GVDatabaseHandle::questionMarkListForCollection({ pf::Value(1), pf::Value(2), pf::Value(3) }),
        pf::String("(?,?,?)"));
}

TEST_F(DatabaseHandleTest, StringColumnAnswersNothingForNoRowAndTheNullMarkerForNull)
{
    handle->runStatement("create table t (v)");
    // No row at all gives an empty optional, which a caller must check before using the list.
    EXPECT_FALSE(handle->stringColumnDataForQuery("select v from t").has_value());
    handle->runStatement("insert into t values (?)", { pf::Value(42) });
    handle->runStatement("insert into t values (?)", { pf::Value::null() });
    auto column = handle->stringColumnDataForQuery("select v from t where v is null or v = ?", { pf::Value(42) });
    ASSERT_TRUE(column.has_value());
    ASSERT_EQ(column->size(), 2u);
    // The column has no declared type and stores an integer, yet the answer is the string "42".
    EXPECT_EQ((*column)[0], pf::Value("42"));
    EXPECT_TRUE((*column)[1].isNull());
}

TEST_F(DatabaseHandleTest, AFailedStatementIsPrintedAndRaised)
{
    testing::internal::CaptureStdout();
    // Caught by hand rather than with EXPECT_THROW because the exception's name and reason are
    // checked too. ADD_FAILURE reports the case where nothing is thrown.
    try {
        handle->runStatement("insert into missing values (1)");
        ADD_FAILURE() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), pf::String("GVDatabaseHandleStatementException"));
        EXPECT_TRUE(exception.reason().contains("no such table: missing")) << exception.reason().utf8();
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("-[GVDatabaseHandle runStatement:arguments:]: Could not run statement no such table: missing"),
        std::string::npos)
        << printed;

    testing::internal::CaptureStdout();
    EXPECT_THROW(handle->arrayForQuery("select * from missing"), pf::Exception);
    printed = testing::internal::GetCapturedStdout();
    // The printed line names the method that failed, so this one differs from the runStatement
    // line above.
    EXPECT_NE(printed.find("-[GVDatabaseHandle arrayForQuery:arguments:rawRows:]"), std::string::npos) << printed;

    testing::internal::CaptureStdout();
    // Broken syntax raises from this method as well; here the printed text is just discarded.
    EXPECT_THROW(handle->stringColumnDataForQuery("select nonsense("), pf::Exception);
    testing::internal::GetCapturedStdout();
}

TEST_F(DatabaseHandleTest, AValueInAColumnDeclaredNullFailsTheQuery)
{
    handle->runStatement("create table t (v nullvalue)");
    // A NULL is the one content this column type can return; the 5 inserted below breaks the whole
    // query, not just its own row.
    handle->runStatement("insert into t values (?)", { pf::Value::null() });
    pf::Array rows = handle->arrayForQuery("select v from t", {}, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().arrayValue()[0].isNull());

    handle->runStatement("insert into t values (?)", { pf::Value(5) });
    testing::internal::CaptureStdout();
    EXPECT_THROW(handle->arrayForQuery("select v from t", {}, true), pf::Exception);
    testing::internal::GetCapturedStdout();
    // The failed run leaves the cached statement usable.
    handle->runStatement("delete from t where v is not null");
    // The NULL row is still there and the row with 5 is gone, so one row is left.
    EXPECT_EQ(handle->arrayForQuery("select v from t", {}, true).size(), 1u);
}

TEST_F(DatabaseHandleTest, ATransactionCommitsAllOrNothing)
{
    handle->runStatement("create table t (v integer)");
    handle->runTransaction([&] {
        handle->runStatement("insert into t values (?)", { pf::Value(1) });
        handle->runStatement("insert into t values (?)", { pf::Value(2) });
    });
    testing::internal::CaptureStdout();
    // The insert of 3 succeeds before the missing table raises, so there is something to roll
    // back. The exception still reaches the caller.
    EXPECT_THROW(handle->runTransaction([&] {
        handle->runStatement("insert into t values (?)", { pf::Value(3) });
        handle->runStatement("insert into missing values (4)");
    }),
        pf::Exception);
    testing::internal::GetCapturedStdout();
    pf::Array rows = handle->arrayForQuery("select v from t order by v", {}, true);
    // Two rows, 1 and 2: the first transaction stayed committed and the 3 from the failed one is
    // gone.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].arrayValue()[0], pf::Value(2));
}

TEST_F(DatabaseHandleTest, TablesColumnsAndTheIntegrityCheck)
{
    handle->runStatement("create table first (a integer, b text)");
    handle->runStatement("create table second (c blob)");
    pf::Array tables = handle->tableNames();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].dictionaryValue()["name"], pf::Value("first"));
    EXPECT_EQ(tables[1].dictionaryValue()["name"], pf::Value("second"));

    pf::Array columns = handle->columnInfoForTable("first");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].dictionaryValue()["name"], pf::Value("a"));
    EXPECT_TRUE(columns[0].dictionaryValue()["type"].stringValue().equalsIgnoringCase("integer"));
    // The column number counts from zero, so the second column is 1, and it comes back as text.
    EXPECT_EQ(columns[1].dictionaryValue()["cid"], pf::Value("1"));
    // The name goes into the statement's text, so nothing but a plain name gets there.
    EXPECT_TRUE(handle->columnInfoForTable("first); drop table second; --").empty());
    // Both tables are still there, so the "drop table" in the name above did not run.
    EXPECT_EQ(handle->tableNames().size(), 2u);

    EXPECT_TRUE(handle->passesIntegrityCheck());
    EXPECT_TRUE(handle->version().hasPrefix("sqlite3 library version: 3."));
}

TEST(DatabaseHandle, AFileThatIsNoDatabaseFailsTheIntegrityCheck)
{
    testsupport::TemporaryFolder folder;
    folder.write("garbage.sqlite", std::string(8192, 'x'));
    // Opening succeeds because SQLite does not read the file's content until a statement needs it.
    // The missing header therefore shows up in the integrity check.
    auto handle = GVDatabaseHandle::initWithPath(pf::String(folder.file("garbage.sqlite")));
    ASSERT_TRUE(handle);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(handle->passesIntegrityCheck());
    testing::internal::GetCapturedStdout();

    // SQLite can create a missing file but not its missing folders, so the open fails and the
    // result is null.
    EXPECT_FALSE(GVDatabaseHandle::initWithPath(pf::String(folder.file("no/such/folder/file.sqlite"))));
}

TEST_F(DatabaseHandleTest, CursorsCloseOnceAndRefuseResetAfterwards)
{
    auto cursor = GVDatabaseCursor::initWithQuery("select 1", *handle);
    ASSERT_TRUE(cursor);
    // Counted while the cursor is open, so closing it must lower the number by exactly one.
    int before = preparedStatementCount();
    EXPECT_TRUE(cursor->close());
    EXPECT_EQ(preparedStatementCount(), before - 1);
    // A second close changes nothing and still reports success, while a reset or a read after
    // closing gives false or no row.
    EXPECT_TRUE(cursor->close());
    EXPECT_FALSE(cursor->reset());
    EXPECT_FALSE(cursor->nextRowAsArray().has_value());

    // A cursor on invalid SQL comes back null, unlike the handle's queries, which raise an
    // exception.
    EXPECT_FALSE(GVDatabaseCursor::initWithQuery("select from", *handle));
}

TEST_F(DatabaseHandleTest, CursorResultsAreReadOnceAndKept)
{
    handle->runStatement("create table t (v integer)");
    for (int value : { 1, 2, 3 })
        handle->runStatement("insert into t values (?)", { pf::Value(value) });
    auto cursor = GVDatabaseCursor::initWithQuery("select v from t order by v", *handle);
    ASSERT_TRUE(cursor);
    auto first = cursor->nextRowAsDictionary();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["v"], pf::Value(1));
    // The row already taken is not counted: of the three rows, 2 and 3 are left, so results()[1]
    // is 3. Asking again below gives the same count, because the rows that were read are kept.
    EXPECT_EQ(cursor->rowCount(), 2u);
    EXPECT_EQ(cursor->results()[1].dictionaryValue()["v"], pf::Value(3));
    EXPECT_EQ(cursor->rowCount(), 2u);

    // The table exists already, so the statement is valid and has no result columns. The cursor
    // can be made but has no row to give.
    auto noColumns = GVDatabaseCursor::initWithQuery("create table if not exists t (v integer)", *handle);
    ASSERT_TRUE(noColumns);
    EXPECT_FALSE(noColumns->nextRowAsDictionary().has_value());
}

TEST_F(DatabaseHandleTest, AdminPropertiesKeepOneRowPerKeyAndDomain)
{
    GVAdminTable admin(handle);
    EXPECT_FALSE(admin.hasDatabaseVersion());
    // A version that was not set reads as 0, so hasDatabaseVersion() is what tells it apart from a
    // stored 0.
    EXPECT_EQ(admin.databaseVersion(), 0);
    admin.setDatabaseVersion(1);
    admin.setDatabaseVersion(2);
    EXPECT_TRUE(admin.hasDatabaseVersion());
    EXPECT_EQ(admin.databaseVersion(), 2);
    // Setting the version twice must replace the row, not add a second one.
    pf::Array rows = handle->arrayForQuery("select count(*) from admin where key = 'version'", {}, true);
    EXPECT_EQ(rows.front().arrayValue()[0], pf::Value(1));

    admin.setProperty(pf::Value("first"), "name", "one");
    admin.setProperty(pf::Value("second"), "name", "two");
    EXPECT_EQ(admin.stringValueForKey("name", "one"), pf::Value("first"));
    EXPECT_EQ(admin.stringValueForKey("name", "two"), pf::Value("second"));
    // Without a domain the key alone picks the rows: both are updated.
    admin.setProperty(pf::Value("both"), "name", pf::String());
    EXPECT_EQ(admin.stringValueForKey("name", "one"), pf::Value("both"));
    EXPECT_EQ(admin.stringValueForKey("name", "two"), pf::Value("both"));

    admin.setProperty(pf::Value(pf::Data::fromBytes("xyz")), "bytes", pf::String());
    EXPECT_EQ(admin.blobValueForKey("bytes", pf::String()), pf::Value(pf::Data::fromBytes("xyz")));
    // A missing property answers none, which is a different answer from a stored NULL.
    EXPECT_TRUE(admin.numberValueForKey("absent", "database").isNone());

    // A list is refused with an exception here, whereas a list given as a plain query argument
    // binds as NULL.
    EXPECT_THROW(admin.setProperty(pf::Value(pf::Array {}), "list", "database"), pf::Exception);
}

TEST_F(DatabaseHandleTest, TheLastAccessDateKeepsSinglePrecision)
{
    GVAdminTable admin(handle);
    EXPECT_FALSE(admin.lastAccessDate().has_value());
    pf::Date date(819763215.25);
    admin.setLastAccessDate(date);
    auto stored = admin.lastAccessDate();
    ASSERT_TRUE(stored.has_value());
    // A float has 24 significant bits, so between 2^29 and 2^30 its values lie 64 apart.
    // 819763215.25 is therefore stored as 819763200, which is 15.25 seconds earlier.
    EXPECT_EQ(stored->timeIntervalSinceReferenceDate(), static_cast<double>(static_cast<float>(819763215.25)));
    // Shows that the chosen date really loses precision; with a date that fits a float, the check
    // above could not tell single from double.
    EXPECT_NE(stored->timeIntervalSinceReferenceDate(), 819763215.25);
}

} // namespace
