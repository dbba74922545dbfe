/*
 * Registers a small family of classes in a ClassRegistry and checks lookup, creation by name,
 * property access by key and conversion to and from dictionaries. The accessors handed to the
 * builder carry the data: a value set by key is checked against the setter's type and passed to
 * it, and reads go through the getter. The dictionary form is built from the same property tables,
 * with a "class" entry that says what to create on the way back. Superclasses are linked by name,
 * so Square reaches the properties and protocols of Shape through the registry.
 */
#include "platform/runtime/ClassRegistry.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/KeyValueCoding.h"

#include <gtest/gtest.h>

namespace {

// Offers one property for each plain kind of value: a string, an integer, a list of strings, an
// optional number and a number that can only be read.
class Shape : public pf::Object {
public:
    const pf::String& name() const { return m_name; }
    void setName(const pf::String& name) { m_name = name; }
    int64_t sides() const { return m_sides; }
    void setSides(int64_t sides) { m_sides = sides; }
    const std::vector<pf::String>& tags() const { return m_tags; }
    void setTags(const std::vector<pf::String>& tags) { m_tags = tags; }
    std::optional<double> weight() const { return m_weight; }
    void setWeight(std::optional<double> weight) { m_weight = weight; }
    // Has no setter and does not depend on sides, so 42 turns up in the dictionary form of every
    // Shape and Square here.
    int64_t area() const { return 42; }

private:
    pf::String m_name;
    // Starts at a real value, so an untouched shape still writes "sides" as 0 into its dictionary.
    int64_t m_sides { 0 };
    std::vector<pf::String> m_tags;
    // Empty until set; it then reads as none by key and is left out of the dictionary form.
    std::optional<double> m_weight;
};

class Square : public Shape {
public:
    bool filled() const { return m_filled; }
    void setFilled(bool filled) { m_filled = filled; }
    // Redeclared below with a setter that doubles, to show which table wins.
    void setDoubledSides(int64_t sides) { setSides(sides * 2); }

private:
    bool m_filled { false };
};

// Covers the nested cases: a single object, a list of objects and a URL, which is written as a
// string in the dictionary form.
class Drawing : public pf::Object {
public:
    const std::shared_ptr<Shape>& main() const { return m_main; }
    void setMain(const std::shared_ptr<Shape>& shape) { m_main = shape; }
    const std::vector<std::shared_ptr<Shape>>& shapes() const { return m_shapes; }
    void setShapes(const std::vector<std::shared_ptr<Shape>>& shapes) { m_shapes = shapes; }
    const pf::URL& link() const { return m_link; }
    void setLink(const pf::URL& link) { m_link = link; }

private:
    std::shared_ptr<Shape> m_main;
    std::vector<std::shared_ptr<Shape>> m_shapes;
    pf::URL m_link;
};

// The pure virtual method makes it abstract, so it can be registered and found by name but not
// created.
class Tool : public pf::Object {
public:
    virtual void use() = 0;
};

// Has no tie to Shape, which lets a test try to register a different type under that name.
class Unrelated : public pf::Object { };

// The macro defines pfRegisterClass_Shape, which the fixture calls with its own registry, and the
// braces hold the body that fills the builder. The order of the properties matters, because
// propertyKeys and the dictionary form repeat it.
PF_REGISTER_CLASS(Shape, "")
{
    builder.conformsTo("Drawable")
        .property("name", &Shape::name, &Shape::setName)
        .property("sides", &Shape::sides, &Shape::setSides)
        .property("tags", &Shape::tags, &Shape::setTags)
        .property("weight", &Shape::weight, &Shape::setWeight)
        .readonlyProperty("area", &Shape::area);
}

PF_REGISTER_CLASS(Square, "Shape")
{
    // "sides" is declared again with the inherited getter but the doubling setter, so writing 2
    // through a Square reads back as 4.
    builder.property("filled", &Square::filled, &Square::setFilled)
        .property("sides", &Square::sides, &Square::setDoubledSides);
}

PF_REGISTER_CLASS(Drawing, "")
{
    builder.property("main", &Drawing::main, &Drawing::setMain)
        .property("shapes", &Drawing::shapes, &Drawing::setShapes)
        .property("link", &Drawing::link, &Drawing::setLink);
}

PF_REGISTER_CLASS(Tool, "")
{
}
PF_REGISTER_CLASS(Unrelated, "")
{
}

class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The subclass first: superclasses are found by name when asked, so order does not matter.
        pfRegisterClass_Square(registry);
        pfRegisterClass_Shape(registry);
        pfRegisterClass_Drawing(registry);
        pfRegisterClass_Tool(registry);
        pfRegisterClass_Unrelated(registry);
    }

    // Turns the outcome of a call into a name that can be compared: that of the pf::Exception
    // raised, or "none" if the call returns. Exceptions of other types are not caught here and
    // fail the test.
    template <typename Body> static pf::String exceptionName(Body body)
    {
        try {
            body();
        } catch (const pf::Exception& exception) {
            return exception.name();
        }
        return "none";
    }

    // GoogleTest builds a new fixture for each test, so classes replaced in one test do not show
    // up in another.
    pf::ClassRegistry registry;
};

TEST_F(ClassRegistryTest, ClassesAreFoundByNameTypeAndProtocol)
{
    auto square = registry.classNamed("Square");
    auto shape = registry.classNamed("Shape");
    // Stops the test here on a missing entry, since both pointers are dereferenced below.
    ASSERT_TRUE(square && shape);
    EXPECT_EQ(square->superclass(), shape);
    EXPECT_EQ(shape->superclass(), nullptr);
    EXPECT_TRUE(square->isSubclassOfClass(*shape));
    // A class counts as a subclass of itself.
    EXPECT_TRUE(square->isSubclassOfClass(*square));
    EXPECT_FALSE(shape->isSubclassOfClass(*square));
    // Square names no protocol of its own; it conforms because Shape does.
    EXPECT_TRUE(square->conformsToProtocol("Drawable"));
    EXPECT_FALSE(registry.classNamed("Drawing")->conformsToProtocol("Drawable"));
    // An unknown name gives null and does not raise.
    EXPECT_EQ(registry.classNamed("Circle"), nullptr);

    Square object;
    EXPECT_EQ(registry.classOf(object), square);
    EXPECT_EQ(registry.classForType(typeid(Shape)), shape);

    std::vector<pf::String> drawable;
    for (auto& entry : registry.classesConformingToProtocol("Drawable"))
        drawable.push_back(entry->name());
    // Square comes first because SetUp registers it before Shape. It is listed through
    // inheritance, and Drawing is missing because it does not conform.
    EXPECT_EQ(drawable, (std::vector<pf::String> { "Square", "Shape" }));
}

TEST_F(ClassRegistryTest, InstancesAreCreatedByClassName)
{
    auto object = registry.createInstance("Square");
    ASSERT_TRUE(std::dynamic_pointer_cast<Square>(object));
    // The first instance is still held, so a different pointer proves that a new object was made.
    EXPECT_NE(registry.createInstance("Square"), object);
    EXPECT_FALSE(registry.classNamed("Tool")->isInstantiable());
    // An abstract class and an unknown name both give null here, whereas objectFromDictionary
    // raises for the abstract one.
    EXPECT_EQ(registry.createInstance("Tool"), nullptr);
    EXPECT_EQ(registry.createInstance("Circle"), nullptr);
}

TEST_F(ClassRegistryTest, RegisteringAgainReplacesOnlyForTheSameType)
{
    size_t count = registry.classes().size();
    // The same type under the same name takes the place of the old entry, so the count stays as it
    // was and Square finds the new Shape by name.
    pfRegisterClass_Shape(registry);
    EXPECT_EQ(registry.classes().size(), count);
    EXPECT_TRUE(registry.classNamed("Square")->isSubclassOfClass(*registry.classNamed("Shape")));

    // The name is already taken by another C++ type, so the registration is refused.
    EXPECT_EQ(
        exceptionName([&] { registry.registerClass<Unrelated>("Shape", ""); }), pf::InternalInconsistencyException);
    // Shape below Square would close the loop Square -> Shape -> Square.
    EXPECT_EQ(
        exceptionName([&] { registry.registerClass<Shape>("Shape", "Square"); }), pf::InternalInconsistencyException);
    // The refused registration has changed nothing: Shape still has no superclass.
    EXPECT_EQ(registry.classNamed("Shape")->superclassName(), pf::String(""));
}

TEST_F(ClassRegistryTest, PropertiesByKeyFollowTheHierarchy)
{
    Square square;
    registry.setValueForKey(square, "box", "name");
    registry.setValueForKey(square, pf::Value(true), "filled");
    registry.setValueForKey(square, pf::Array { "a", "b" }, "tags");
    registry.setValueForKey(square, 2.5, "weight");
    // The subclass's declaration of "sides" wins.
    registry.setValueForKey(square, 2, "sides");
    EXPECT_EQ(square.name(), pf::String("box"));
    EXPECT_TRUE(square.filled());
    EXPECT_EQ(square.tags(), (std::vector<pf::String> { "a", "b" }));
    EXPECT_EQ(square.weight(), 2.5);
    // The 2 went through setDoubledSides and was stored as 4. Reading does not double again, so
    // the next line finds 4 too.
    EXPECT_EQ(square.sides(), 4);
    EXPECT_EQ(registry.valueForKey(square, "sides"), pf::Value(4));
    EXPECT_EQ(registry.valueForKey(square, "area"), pf::Value(42));
    // Keys of the superclass come first, in the order declared, followed by those Square adds. The
    // redeclared "sides" keeps its place from Shape and is not listed twice.
    EXPECT_EQ(registry.classNamed("Square")->propertyKeys(),
        (std::vector<pf::String> { "name", "sides", "tags", "weight", "area", "filled" }));

    // None and the null marker clear a property.
    registry.setValueForKey(square, pf::Value(), "weight");
    registry.setValueForKey(square, pf::Value::null(), "name");
    EXPECT_EQ(square.weight(), std::nullopt);
    // Clearing leaves the string null, where the optional weight goes back to nullopt.
    EXPECT_TRUE(square.name().isNull());
    EXPECT_TRUE(registry.valueForKey(square, "weight").isNone());
}

TEST_F(ClassRegistryTest, BadKeysAndValuesRaise)
{
    Square square;
    Drawing drawing;
    Unrelated unregistered;
    // One row per refused call: a label printed when the check fails, the call itself, and the
    // name of the exception it must raise.
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* exception;
    };
    // Trouble with the key raises UndefinedKeyException, and that includes writing to "area",
    // although reading it works. A value of the wrong type raises InvalidArgumentException:
    // nothing is converted between strings and numbers, so "4" is no integer, and the elements of
    // an array are checked as well. The bodies capture by reference, so they must run while the
    // objects above are alive.
    const Case cases[] = {
        { "unknown key", [&] { registry.setValueForKey(square, 1, "colour"); }, pf::UndefinedKeyException },
        { "unknown key read", [&] { registry.valueForKey(square, "colour"); }, pf::UndefinedKeyException },
        { "read-only", [&] { registry.setValueForKey(square, 1, "area"); }, pf::UndefinedKeyException },
        { "superclass lacks subclass key", [&] { registry.setValueForKey(drawing, 1, "filled"); },
            pf::UndefinedKeyException },
        { "string for integer", [&] { registry.setValueForKey(square, "4", "sides"); }, pf::InvalidArgumentException },
        { "number for string", [&] { registry.setValueForKey(square, 4, "name"); }, pf::InvalidArgumentException },
        { "string for bool", [&] { registry.setValueForKey(square, "yes", "filled"); }, pf::InvalidArgumentException },
        { "array of numbers for strings", [&] { registry.setValueForKey(square, pf::Array { 1 }, "tags"); },
            pf::InvalidArgumentException },
        { "string for array", [&] { registry.setValueForKey(square, "a", "tags"); }, pf::InvalidArgumentException },
        { "unparsable URL", [&] { registry.setValueForKey(drawing, "", "link"); }, pf::InvalidArgumentException },
        { "object of another class", [&] { registry.setValueForKey(drawing, std::make_shared<Drawing>(), "main"); },
            pf::InvalidArgumentException },
        { "number for object", [&] { registry.setValueForKey(drawing, 3, "main"); }, pf::InvalidArgumentException },
        { "unregistered object", [&] { registry.valueForKey(unregistered, "name"); }, pf::UndefinedKeyException },
    };
    for (auto& testCase : cases)
        EXPECT_EQ(exceptionName(testCase.body), pf::String(testCase.exception)) << testCase.what;
}

TEST_F(ClassRegistryTest, DictionaryFormRoundTripsNestedObjects)
{
    auto drawing = std::make_shared<Drawing>();
    auto square = std::make_shared<Square>();
    square->setName("box");
    square->setFilled(true);
    auto shape = std::make_shared<Shape>();
    shape->setTags({ "t" });
    drawing->setMain(square);
    // The same square is both the main shape and a list element. The form has no notion of shared
    // objects and writes it out in full at both places.
    drawing->setShapes({ shape, square });
    drawing->setLink(pf::URL::fromString("x-test://device/1"));

    // Follows the order of propertyKeys without the unset weight. Leaving sides at 0 matters for
    // the round trip, because reading the form back uses the doubling setter: 0 stays 0, but 3
    // would come back as 6.
    pf::Dictionary squareForm { { "class", "Square" }, { "name", "box" }, { "sides", 0 }, { "tags", pf::Array {} },
        { "area", 42 }, { "filled", true } };
    pf::Dictionary expected { { "class", "Drawing" }, { "main", squareForm },
        { "shapes",
            pf::Array { pf::Dictionary { { "class", "Shape" }, { "name", pf::Value() }, { "sides", 0 },
                            { "tags", pf::Array { "t" } }, { "area", 42 } },
                squareForm } },
        { "link", "x-test://device/1" } };
    auto form = registry.dictionaryFromObject(*drawing);
    EXPECT_EQ(form, expected);
    // Unset values are left out, set ones keep the declaration order.
    EXPECT_EQ(form.keys(), (std::vector<pf::String> { "class", "main", "shapes", "link" }));
    EXPECT_FALSE(form["shapes"].arrayValue()[0].dictionaryValue().contains("weight"));

    // The form carries "area", which has no setter. objectFromDictionary has to accept it all the
    // same, unlike setValueForKey, or no written Shape could be read back.
    auto copy = std::dynamic_pointer_cast<Drawing>(registry.objectFromDictionary(form));
    ASSERT_TRUE(copy);
    EXPECT_EQ(registry.dictionaryFromObject(*copy), expected);
    // The property is declared as Shape, so it is the nested "class" entry that brings back a
    // Square.
    EXPECT_TRUE(std::dynamic_pointer_cast<Square>(copy->main()));
    EXPECT_NE(copy->main(), square);
}

TEST_F(ClassRegistryTest, DictionariesBecomeObjectsOfThePropertysClass)
{
    Drawing drawing;
    // Without a class entry the property's own class is made; a subclass may be named.
    registry.setValueForKey(drawing, pf::Dictionary { { "name", "plain" } }, "main");
    EXPECT_EQ(registry.classOf(*drawing.main())->name(), pf::String("Shape"));
    registry.setValueForKey(drawing, pf::Dictionary { { "class", "Square" }, { "filled", true } }, "main");
    // Kept for the loop below, which compares against this very instance after each refused value.
    auto square = std::dynamic_pointer_cast<Square>(drawing.main());
    ASSERT_TRUE(square);
    EXPECT_TRUE(square->filled());

    // The first three fail on the class entry. The last names no class, so it is taken as a Shape
    // and fails on its key.
    const pf::Dictionary refused[] = {
        { { "class", "Drawing" } }, // not a kind of Shape
        { { "class", "Circle" } }, // unknown
        { { "class", 7 } }, { { "colour", "red" } }, // unknown key of Shape
    };
    // The kind of exception is left open; what counts is that one is raised and that main still
    // points to the same object. The new value must therefore be complete before the setter is
    // called.
    for (auto& dictionary : refused) {
        EXPECT_NE(exceptionName([&] { registry.setValueForKey(drawing, dictionary, "main"); }), pf::String("none"))
            << dictionary.description();
        EXPECT_EQ(drawing.main(), square) << "a refused value leaves the property as it was";
    }
    // At the top level there is no property to supply a class, so the "class" entry is required.
    EXPECT_EQ(exceptionName([&] {
        registry.objectFromDictionary(pf::Dictionary { { "name", "x" } });
    }),
        pf::InvalidArgumentException);
    // Tool is registered but abstract, so there is no instance to fill and the call raises.
    EXPECT_EQ(exceptionName([&] {
        registry.objectFromDictionary(pf::Dictionary { { "class", "Tool" } });
    }),
        pf::InvalidArgumentException);
}

} // namespace
