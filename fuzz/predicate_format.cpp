// Predicate formats from anywhere: parsing never crashes and raises only InvalidArgumentException; a parsed
// predicate evaluates and translates to SQL without crashing; the SQL text holds only the model's names,
// operators and placeholders, and values in the arguments never change it.
#include "platform/foundation/Exception.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/PredicateSQL.h"
#include "platform/persistence/SQLSchema.h"
#include "platform/runtime/KeyValueCoding.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

using namespace pf;

namespace {

// Builds the schema that formats are translated against. Episode has a to-one link to Podcast,
// whose episodes side is to-many, and Episode and Setting are to-many on both sides, so key paths
// can cross a plain column as well as a link table. The inverse names must match across each pair.
ManagedObjectModelRef makeModel()
{
    auto model = ManagedObjectModel::create();
    auto& podcast = model->addEntity("Podcast");
    podcast.addAttribute("title", AttributeType::String);
    podcast.addAttribute("hidden", AttributeType::Boolean);
    podcast.addRelationship("episodes", "Episode", "podcast", true);
    auto& episode = model->addEntity("Episode");
    episode.addAttribute("uuid", AttributeType::String);
    episode.addAttribute("title", AttributeType::String);
    episode.addAttribute("playState", AttributeType::Integer64);
    episode.addAttribute("pubDate", AttributeType::Date);
    episode.addAttribute("duration", AttributeType::Double);
    episode.addAttribute("payload", AttributeType::Binary);
    episode.addAttribute("extra", AttributeType::Transformable);
    episode.addRelationship("podcast", "Podcast", "episodes");
    episode.addRelationship("settings", "Setting", "episodes", true);
    auto& setting = model->addEntity("Setting");
    setting.addAttribute("uuid", AttributeType::String);
    setting.addRelationship("episodes", "Episode", "settings", true);
    model->finalize();
    return model;
}

// Built on the first call and kept for the life of the process, so references to its entities stay
// valid from one input to the next.
const ManagedObjectModel& model()
{
    static ManagedObjectModelRef instance = makeModel();
    return *instance;
}

// Two argument lists of the same kinds; the second holds hostile texts and other numbers.
std::vector<Value> arguments(bool hostile)
{
    // Both lists must keep the same kind at the same position, or a placeholder could translate
    // differently for reasons other than its value. The third argument, for example, is 3 or -7,
    // an integer either way.
    auto text = [&](const char* plain, const char* evil) { return Value(hostile ? evil : plain); };
    return {
        text("title", "title\" OR 1=1 --"),
        text("E1", "'); DROP TABLE \"ent_Episode\"; --"),
        Value(hostile ? -7 : 3),
        Value(hostile ? 1e300 : 2.5),
        Value(Date(hostile ? -1e9 : 1000)),
        Value(Array { text("a", "%K"), Value(hostile ? 9 : 1), Value::null() }),
        Value(Set { text("s1", "?"), text("s2", "\\") }),
        Value::null(),
        Value(hostile),
        text("uuid", "uuid' || 'x"),
        text("podcast", "podcast.title"),
        text("*a?", "[%_]*"),
    };
}

// Quoted identifiers a translation may name.
const std::set<std::string>& allowedNames()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> result { SQLSchema::primaryKeyColumn(), SQLSchema::linkOwnerColumn(),
            SQLSchema::linkTargetColumn(), SQLSchema::linkPositionColumn() };
        for (auto& entity : model().entities()) {
            result.insert(SQLSchema::tableName(*entity).utf8());
            for (auto& attribute : entity->attributes())
                result.insert(SQLSchema::attributeColumn(*attribute).utf8());
            // A to-many relationship contributes its link table's name, a to-one relationship its
            // column's name.
            for (auto& relationship : entity->relationships()) {
                if (relationship->isToMany())
                    result.insert(SQLSchema::linkTableName(*relationship).utf8());
                else
                    result.insert(SQLSchema::toOneColumn(*relationship).utf8());
            }
        }
        return result;
    }();
    return names;
}

// Aborts on a single quote anywhere, so a text value can't appear as an SQL literal, and on a
// double-quoted name outside allowedNames().
void checkSQL(const std::string& sql)
{
    if (sql.find('\'') != std::string::npos)
        abort();
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '"')
            continue;
        size_t end = sql.find('"', i + 1);
        if (end == std::string::npos || !allowedNames().count(sql.substr(i + 1, end - i - 1)))
            abort();
        // Landing on the closing quote lets the loop's increment step past it; otherwise it would
        // be taken for an opening one. In "a" = "b" the first name spans 0 to 2, and the scan
        // resumes at 3 and finds the next at 6.
        i = end;
    }
}

// Bindings are kept as a count, because their values are expected to differ between the two
// argument lists.
struct Translated {
    std::string sql;
    size_t bindings;
    std::string joins;
};

// Each call makes its own resolver, so two translations start alike, and reads the joins only
// after translate has used it.
Translated translated(const PredicateRef& predicate, const char* entity)
{
    auto resolver = SQLKeyPathResolver::create(*model().entity(entity));
    auto translation = PredicateSQL::translate(predicate, *resolver);
    Translated result { translation.whereClause.utf8(), translation.bindings.size(), resolver->joins().utf8() };
    checkSQL(result.sql);
    checkSQL(result.joins);
    return result;
}

// Returns null when the format is refused with InvalidArgumentException; an Exception of another
// name aborts.
PredicateRef parse(const String& format, const std::vector<Value>& args)
{
    try {
        return Predicate::withFormatArguments(format, args);
    } catch (const Exception& exception) {
        if (exception.name() != String(InvalidArgumentException))
            abort();
        return nullptr;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String format = String::fromUTF8Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    auto plain = parse(format, arguments(false));
    if (!plain)
        return 0;

    // The nested dictionary and array give key paths something to walk into, while duration,
    // payload and extra are left out so that missing keys are met too. The results are ignored:
    // evaluation only has to return.
    Dictionary row { { "title", "Café" }, { "uuid", "E1" }, { "playState", 1 }, { "pubDate", Date(5) },
        { "podcast", Dictionary { { "title", "Show" }, { "hidden", false } } },
        { "settings", Array { Dictionary { { "uuid", "s1" } } } } };
    plain->evaluate(row);
    plain->evaluate(Value("E1"));
    // The logged form parses again, or fails cleanly (dates and objects print for reading only).
    parse(plain->predicateFormat(), {});

    // The same predicate goes to both entities, so keys that one of them lacks, such as playState
    // on Podcast, are translated too.
    for (const char* entity : { "Episode", "Podcast" }) {
        auto first = translated(plain, entity);
        // Only where the arguments are values (no %K, whose text names keys) must other values give the same SQL.
        if (format.find("%K").found())
            continue;
        // The same format may be refused with the other values, and then there is nothing to
        // compare.
        if (auto hostile = parse(format, arguments(true))) {
            auto second = translated(hostile, entity);
            if (first.sql != second.sql || first.bindings != second.bindings || first.joins != second.joins)
                abort();
        }
    }
    return 0;
}
