/*
 * Checks the method tables that classes carry at run time: lookup with inheritance, performing by
 * selector, changing implementations, property attributes, instance variables and key-value access
 * built on them. The describe functions fill a ClassRegistry through ClassBuilder. The
 * MethodTables fixture owns its registry, so its edits to class tables end with each test, whereas
 * the MethodDispatch test works on the shared one. LoudSpeaker declares nothing, so what is found
 * on it comes from Speaker unless a test adds an entry.
 */
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/MethodDispatch.h"

#include <gtest/gtest.h>
#include <thread>

using namespace pf;

namespace {

class Speaker : public Object {
public:
    // A dynamic operation: the front dispatches, the body is what the class itself does.
    String greeting()
    {
        // The lambda is the fallback that dispatchMethod runs when no table entry is to be used.
        // Both routes answer a Value, which is turned back into a string here.
        return dispatchMethod(*this, "greeting", {}, [this] { return Value(greetingBody()); }).stringValue();
    }
    // Separate from greeting() so that the table entry can call it. An entry that called
    // greeting() would be dispatched back to itself without end.
    String greetingBody() const { return "hello from " + m_name.utf8(); }
    const String& name() const { return m_name; }
    void setName(const String& name) { m_name = name; }

    String m_name { "speaker" };
    // Starts at 3, the number from which the later expectations count.
    int64_t m_volume { 3 };
};

class LoudSpeaker : public Speaker { };

Value say(const char* text)
{
    return Value(text);
}

void describeSpeaker(ClassBuilder<Speaker>& builder)
{
    // The type encodings list the return type, then the receiver and the selector, then the
    // arguments, so "v@:q" is a void method with a single 64-bit integer argument.
    builder.property("name", &Speaker::name, &Speaker::setName)
        .propertyAttributes("name", "T@\"String\",C,N,V_name")
        .ivar("_name", "@\"String\"", &Speaker::m_name)
        .ivar("_volume", "q", &Speaker::m_volume)
        .method("greeting", "@@:", [](Speaker& speaker, const Arguments&) { return Value(speaker.greetingBody()); })
        .method("louder", "v@:",
            [](Speaker& speaker, const Arguments&) {
                ++speaker.m_volume;
                return Value();
            })
        .method("setVolume:", "v@:q",
            [](Speaker& speaker, const Arguments& arguments) {
                // The factor of ten makes this setter's effect differ from a direct write to the
                // variable: 5 is stored as 50 here, but as 5 when written straight to it.
                speaker.m_volume = arguments.at(0).int64Value() * 10;
                return Value();
            })
        .classMethod("kind", "@#:", [](const Arguments&) { return say("speaker"); });
}

void describeLoud(ClassBuilder<LoudSpeaker>&)
{
}

class MethodTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.registerClass<Speaker>("Speaker", "", &describeSpeaker);
        // Naming "Speaker" as the parent is what lets lookups on this class reach Speaker's
        // tables.
        registry.registerClass<LoudSpeaker>("LoudSpeaker", "Speaker", &describeLoud);
        speaker = registry.classNamed("Speaker");
        loud = registry.classNamed("LoudSpeaker");
    }
    ClassRegistry registry;
    ClassRef speaker, loud;
};

} // namespace

TEST_F(MethodTables, OwnListsAndInheritedLookup)
{
    std::vector<String> selectors;
    for (auto& method : speaker->methodList())
        selectors.push_back(method.selector);
    // "kind" is missing from the list because it was declared on the class side, and this list
    // holds instance methods.
    EXPECT_EQ(selectors, (std::vector<String> { "greeting", "louder", "setVolume:" }));
    EXPECT_TRUE(loud->methodList().empty());
    EXPECT_TRUE(loud->respondsToSelector("greeting"));
    // ownMethod looks at the class itself, while respondsToSelector climbs to the parent;
    // declaringClass tells where the climb found the entry.
    EXPECT_FALSE(loud->ownMethod("greeting"));
    EXPECT_EQ(loud->declaringClass("greeting"), speaker);
    EXPECT_FALSE(loud->respondsToSelector("missing"));
    EXPECT_TRUE(loud->respondsToSelector("kind", MethodSide::Class));
    EXPECT_FALSE(loud->respondsToSelector("kind", MethodSide::Instance));

    Method setter = *speaker->ownMethod("setVolume:");
    // The receiver and selector are not counted, so "v@:q" has one argument at index 0. An index
    // past the end gives a null string instead of failing.
    EXPECT_EQ(setter.argumentCount(), 1u);
    EXPECT_EQ(setter.argumentType(0), String("q"));
    EXPECT_TRUE(setter.argumentType(1).isNull());
    // The digits are sizes and offsets and are dropped. A quoted class name stays with its "@",
    // and a pointer to a struct stays one piece, braces included.
    EXPECT_EQ(splitTypeEncoding("v24@0:8@\"String\"16^{Point=dd}"),
        (std::vector<String> { "v", "@", ":", "@\"String\"", "^{Point=dd}" }));
}

TEST_F(MethodTables, PerformRunsTheEntryAndRefusesUnknownSelectors)
{
    auto object = std::make_shared<LoudSpeaker>();
    // The entry is inherited from Speaker and multiplies: 2 becomes 20.
    registry.perform(*object, "setVolume:", { Value(2) });
    EXPECT_EQ(object->m_volume, 20);
    EXPECT_EQ(registry.performClassMethod(*loud, "kind"), Value("speaker"));
    EXPECT_THROW(registry.perform(*object, "missing"), Exception);
    // "greeting" exists on the instance side alone, so performing it on the class is refused just
    // as an unknown selector is.
    EXPECT_THROW(registry.performClassMethod(*loud, "greeting"), Exception);
}

TEST_F(MethodTables, AddReplaceSetAndExchange)
{
    auto object = std::make_shared<LoudSpeaker>();
    // Held so that the replacement can call it, and to compare with what replaceMethod returns.
    auto prior = speaker->ownMethod("greeting")->implementation;

    // Adding on the subclass shadows the inherited entry; adding twice changes nothing.
    EXPECT_TRUE(
        loud->addMethod("greeting", makeImplementation([](Object*, const Arguments&) { return say("loud"); }), "@@:"));
    EXPECT_FALSE(loud->addMethod(
        "greeting", makeImplementation([](Object*, const Arguments&) { return say("ignored"); }), "@@:"));
    EXPECT_EQ(registry.perform(*object, "greeting"), Value("loud"));

    // Replacing answers the own implementation it replaced, or null when it added.
    auto replaced
        = speaker->replaceMethod("greeting", makeImplementation([prior](Object* receiver, const Arguments& arguments) {
              // The captured implementation stays callable after its entry is replaced. Passing on
              // the same receiver and arguments is what makes this a wrapper.
              return Value("decorated " + (*prior)(receiver, arguments).stringValue().utf8());
          }),
            "@@:");
    EXPECT_EQ(replaced, prior);
    EXPECT_EQ(speaker->replaceMethod(
                  "wave", makeImplementation([](Object*, const Arguments&) { return say("wave"); }), "@@:"),
        nullptr);
    // A plain Speaker does not see the entry added to LoudSpeaker, so it gets the decorated
    // version.
    auto plain = std::make_shared<Speaker>();
    EXPECT_EQ(registry.perform(*plain, "greeting"), Value("decorated hello from speaker"));

    // Setting acts on the entry lookup finds; a missing one answers null and changes nothing.
    auto previous = loud->setMethodImplementation(
        "louder", makeImplementation([](Object*, const Arguments&) { return say("set"); }));
    ASSERT_TRUE(previous);
    // "louder" was found on Speaker by way of LoudSpeaker, so the shared entry changed and plain
    // Speakers see the new body too.
    EXPECT_EQ(registry.perform(*plain, "louder"), Value("set"));
    EXPECT_EQ(loud->setMethodImplementation("nothing", previous), nullptr);

    // Before this, "wave" answers "wave" and "louder" answers "set"; afterwards each selector runs
    // the other's body.
    EXPECT_TRUE(Class::exchangeImplementations(*speaker, "wave", *speaker, "louder"));
    EXPECT_EQ(registry.perform(*plain, "wave"), Value("set"));
    EXPECT_EQ(registry.perform(*plain, "louder"), Value("wave"));
    // One missing side refuses the whole exchange, leaving "wave" as it was.
    EXPECT_FALSE(Class::exchangeImplementations(*speaker, "wave", *speaker, "nothing"));
    EXPECT_EQ(registry.perform(*plain, "wave"), Value("set"));
}

TEST(MethodDispatch, TakesTheBuiltInBodyUntilATableChangesThenTheTable)
{
    // This test changes the shared registry's tables, which stays so for the rest of the process.
    auto& shared = ClassRegistry::shared();
    // Uses the same description under a different name; dispatch reaches the table through the
    // object's C++ type, Speaker.
    shared.registerClass<Speaker>("DispatchSpeaker", "", &describeSpeaker);
    auto object = std::make_shared<Speaker>();
    EXPECT_EQ(object->greeting(), String("hello from speaker"));

    auto entry = shared.classNamed("DispatchSpeaker");
    auto prior = entry->ownMethod("greeting")->implementation;
    // Wraps the earlier implementation and appends "!", so the result shows whether the table or
    // the built-in body ran.
    entry->replaceMethod("greeting", makeImplementation([prior](Object* receiver, const Arguments& arguments) {
        return Value((*prior)(receiver, arguments).stringValue() + "!");
    }),
        "@@:");
    EXPECT_TRUE(methodsInstalledAtRunTime());
    EXPECT_EQ(object->greeting(), String("hello from speaker!"));
    // An unregistered subclass has no table of its own: the built-in body runs.
    class Unregistered : public Speaker { };
    Unregistered other;
    EXPECT_EQ(other.greeting(), String("hello from speaker"));
}

TEST_F(MethodTables, TablesChangeWhileOtherThreadsDispatch)
{
    auto object = std::make_shared<Speaker>();
    std::atomic<bool> done { false };
    std::thread caller([&] {
        // At every moment the caller must find a complete implementation, either the original or
        // one of the numbered replacements; all of them answer strings.
        while (!done)
            EXPECT_TRUE(registry.perform(*object, "greeting").isString());
    });
    for (int i = 0; i < 200; ++i) {
        speaker->replaceMethod(
            "greeting", makeImplementation([i](Object*, const Arguments&) { return Value(String::number(i)); }), "@@:");
        // LoudSpeaker has no "greeting" of its own, so this goes through the inherited lookup. The
        // result is not checked; what matters is changing tables during dispatch.
        Class::exchangeImplementations(*speaker, "greeting", *loud, "greeting");
    }
    // Must come before the join, or the caller's loop would never end.
    done = true;
    caller.join();
}

TEST_F(MethodTables, PropertyAttributesAndInstanceVariables)
{
    EXPECT_EQ(loud->propertyAttributeString("name"), String("T@\"String\",C,N,V_name"));
    auto attributes = loud->propertyAttributes("name");
    // The string splits at its commas into T, C, N and V. The letter is the name and the rest is
    // the value, which is empty for C and N.
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0], (Class::PropertyAttribute { u'T', "@\"String\"" }));
    EXPECT_EQ(attributes[1], (Class::PropertyAttribute { u'C', "" }));
    EXPECT_EQ(attributes[3], (Class::PropertyAttribute { u'V', "_name" }));
    EXPECT_TRUE(loud->propertyAttributes("missing").empty());

    auto object = std::make_shared<LoudSpeaker>();
    // ivarNamed searches the parent as well, although ivarNames lists just the class's own
    // variables and is empty for LoudSpeaker.
    const Class::Ivar* volume = loud->ivarNamed("_volume");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->typeEncoding, String("q"));
    EXPECT_EQ(volume->get(*object), Value(3));
    volume->set(*object, Value(9), registry);
    EXPECT_EQ(object->m_volume, 9);
    // The address is that of the real member inside the object, not of a copy.
    EXPECT_EQ(volume->address(*object), static_cast<void*>(&object->m_volume));
    EXPECT_EQ(loud->ivarNamed("_missing"), nullptr);
    EXPECT_TRUE(loud->ivarNames().empty());
    EXPECT_EQ(speaker->ivarNames(), (std::vector<String> { "_name", "_volume" }));
}

TEST_F(MethodTables, KeyValueCodingReachesPropertiesOperationsAndVariables)
{
    auto object = std::make_shared<LoudSpeaker>();
    EXPECT_EQ(registry.valueForKey(*object, "name"), Value("speaker"));
    // An operation without arguments runs when read by key.
    EXPECT_TRUE(registry.valueForKey(*object, "louder").isNone());
    // Reading "louder" by key ran it, which raised the volume from 3 to 4; the reads of the
    // variable below rely on this.
    EXPECT_EQ(object->m_volume, 4);
    EXPECT_EQ(registry.valueForKey(*object, "greeting"), Value("hello from speaker"));
    // Variables by their own name, or by the key without the underscore.
    EXPECT_EQ(registry.valueForKey(*object, "_volume"), Value(4));
    EXPECT_EQ(registry.valueForKey(*object, "volume"), Value(4));
    // An operation that takes an argument cannot be read by key, so this raises like an unknown
    // key.
    EXPECT_THROW(registry.valueForKey(*object, "setVolume:"), Exception);
    EXPECT_THROW(registry.valueForKey(*object, "unknown"), Exception);

    // Writing prefers the setter operation to the variable.
    registry.setValueForKey(*object, Value(5), "volume");
    // The key "volume" found setVolume:, which stored 5 × 10. With the underscore the variable
    // itself is written, and 6 stays 6.
    EXPECT_EQ(object->m_volume, 50);
    registry.setValueForKey(*object, Value(6), "_volume");
    EXPECT_EQ(object->m_volume, 6);
    EXPECT_THROW(registry.setValueForKey(*object, Value(1), "unknown"), Exception);
    EXPECT_EQ(registry.valueForKeyPath(*object, "name.length"), Value());
}
