/*
 * Checks how the registry files plug-ins by extension, URL scheme and asset type, and what it
 * answers when several claim the same one. The tests register fake plug-ins in a registry of their
 * own and read the result back as a short text, in which brackets show how aggregations nest.
 * Extensions nest in pairs, schemes gather in one flat aggregation, and an asset type belongs to
 * its last registrant. The final test drives an aggregation directly, without a registry.
 */
#include "FakePlugins.h"
#include "framework/Kestrun/Core/KRAggregationPlugin.h"
#include "framework/Kestrun/Core/KRPluginRegistry.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

namespace {

using krtest::FakePlugin;

// A registry entry as a readable shape: a plug-in's asset type, or "[member, member]" for an aggregation.
std::string shapeOf(const std::shared_ptr<KRPlugin>& plugin)
{
    if (!plugin)
        return "none";
    // Aggregations are plug-ins too but have a null asset type, so they must be told apart before
    // the type is read.
    auto aggregation = std::dynamic_pointer_cast<KRAggregationPlugin>(plugin);
    if (!aggregation)
        return plugin->associatedAssetType().utf8();
    std::string shape = "[";
    // The size is 1 while the text is just the opening bracket, so the first member gets no
    // separator. A member that is itself an aggregation recurses: one of A and B, followed by C,
    // gives "[[A, B], C]".
    for (auto& member : aggregation->plugins())
        shape += (shape.size() > 1 ? ", " : "") + shapeOf(member);
    return shape + "]";
}

// Leaving out the schemes gives a plug-in that can be found by extension and asset type but by no
// scheme.
std::shared_ptr<FakePlugin> plugin(
    const char* type, std::vector<pf::String> extensions, std::vector<pf::String> schemes = {})
{
    return std::make_shared<FakePlugin>(type, std::move(extensions), std::move(schemes));
}

TEST(KRPluginRegistry, SharedInstanceIsOnePerProcess)
{
    // The other tests build local registries, so nothing they register stays behind in the shared
    // one.
    EXPECT_EQ(KRPluginRegistry::sharedInstance(), KRPluginRegistry::sharedInstance());
}

TEST(KRPluginRegistry, ExtensionsGatherIntoNestedAggregations)
{
    KRPluginRegistry registry;
    // The three registrations spell the extension differently and still meet in one entry, because
    // extensions are matched without regard to case.
    registry.registerAssetEnginePlugin(plugin("A", { "ePub" }));
    EXPECT_EQ(shapeOf(registry.pluginForExtension("epub")), "A");
    registry.registerAssetEnginePlugin(plugin("B", { "EPUB" }));
    EXPECT_EQ(shapeOf(registry.pluginForExtension("epub")), "[A, B]");
    // The third plug-in does not join the existing aggregation: a new one wraps that aggregation
    // and C.
    registry.registerAssetEnginePlugin(plugin("C", { "epub" }));
    EXPECT_EQ(shapeOf(registry.pluginForExtension("EpUb")), "[[A, B], C]");

    auto aggregation = std::dynamic_pointer_cast<KRAggregationPlugin>(registry.pluginForExtension("epub"));
    ASSERT_TRUE(aggregation);
    EXPECT_EQ(aggregation->extension(), pf::String("epub"));
    // An aggregation reports the one extension it was made for, in lower case, not the combined
    // lists of its members.
    EXPECT_EQ(aggregation->supportedFileExtensions(), std::vector<pf::String> { "epub" });
    EXPECT_TRUE(aggregation->supportedUrlSchemes().empty());
    EXPECT_TRUE(aggregation->associatedAssetType().isNull());
}

TEST(KRPluginRegistry, SchemesGatherIntoOneAggregation)
{
    KRPluginRegistry registry;
    registry.registerAssetEnginePlugin(plugin("A", {}, { "ibook" }));
    registry.registerAssetEnginePlugin(plugin("B", {}, { "ibook" }));
    // Unlike an extension, a scheme keeps its aggregation and the third plug-in is added to it, so
    // the shape stays flat.
    registry.registerAssetEnginePlugin(plugin("C", {}, { "ibook" }));
    EXPECT_EQ(shapeOf(registry.pluginForURL(pf::URL::fromString("ibook://item"))), "[A, B, C]");
    auto aggregation
        = std::dynamic_pointer_cast<KRAggregationPlugin>(registry.pluginForURL(pf::URL::fromString("ibook://item")));
    ASSERT_TRUE(aggregation);
    EXPECT_EQ(aggregation->supportedUrlSchemes(), std::vector<pf::String> { "ibook" });
    EXPECT_TRUE(aggregation->supportedFileExtensions().empty());
}

struct LookupCase {
    const char* url;
    // The text shapeOf gives: an asset type, or "none" when nothing is found.
    const char* expected;
};

TEST(KRPluginRegistry, LookupTable)
{
    KRPluginRegistry registry;
    registry.registerAssetEnginePlugin(plugin("Book", { "epub" }, { "books" }));
    registry.registerAssetEnginePlugin(plugin("Doc", { "pdf" }, { "Docs" }));

    const LookupCase cases[] = {
        { "books://shelf/a.pdf", "Doc" }, // the extension wins over the scheme
        { "books://shelf/item", "Book" }, // no extension: the scheme
        { "file:///x/y.EPUB", "Book" },
        { "Docs://item", "Doc" },
        { "docs://item", "none" }, // schemes keep their case
        { "file:///x/y.txt", "none" },
        { "file:///x/y", "none" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(shapeOf(registry.pluginForURL(pf::URL::fromString(entry.url))), entry.expected) << entry.url;

    EXPECT_EQ(shapeOf(registry.pluginForExtension("")), "none");
    EXPECT_EQ(shapeOf(registry.pluginForAssetType("Doc")), "Doc");
    EXPECT_EQ(shapeOf(registry.pluginForAssetType("Other")), "none");
}

TEST(KRPluginRegistry, EmptyRegistryFindsNothing)
{
    KRPluginRegistry registry;
    EXPECT_EQ(registry.pluginForExtension("epub"), nullptr);
    EXPECT_EQ(registry.pluginForURL(pf::URL::fromString("books://a")), nullptr);
}

TEST(KRPluginRegistry, TheLastRegistrationOfATypeWins)
{
    KRPluginRegistry registry;
    auto first = plugin("Book", { "epub" });
    auto second = plugin("Book", { "ibooks" });
    registry.registerAssetEnginePlugin(first);
    registry.registerAssetEnginePlugin(second);
    // With different extensions, the asset type is the one key the two compete for.
    EXPECT_EQ(registry.pluginForAssetType("Book"), second);
    // Unregistering keeps everything.
    registry.unregisterAssetEnginePlugin(second);
    EXPECT_EQ(registry.pluginForExtension("ibooks"), second);
}

TEST(KRPluginRegistry, AnExtensionPluginMustNameItsType)
{
    KRPluginRegistry registry;
    EXPECT_THROW(registry.registerAssetEnginePlugin(plugin("", { "epub" })), pf::Exception);
    // The refusal leaves no entry behind, so the plug-in cannot be found by its extension either.
    EXPECT_EQ(registry.pluginForExtension("epub"), nullptr);
}

TEST(KRAggregationPlugin, DeleteStopsAtTheFirstPluginThatDeletes)
{
    // Declared before the plug-ins, which write to it through a raw pointer, so it is destroyed
    // after them.
    std::vector<std::string> calls;
    auto aggregation = KRAggregationPlugin::initWithFileExtension("epub");
    auto silent = plugin("A", {});
    auto refuses = plugin("B", {});
    auto deletes = plugin("C", {});
    auto never = plugin("D", {});
    // The silent plug-in keeps its default, so the aggregation meets no setting, a false and a
    // true, in that order.
    refuses->deletes = false;
    deletes->deletes = true;
    never->deletes = true;
    for (auto& member : { silent, refuses, deletes, never }) {
        member->script.calls = &calls;
        aggregation->addPlugin(member);
    }
    EXPECT_EQ(aggregation->deleteAssetAtURL(pf::URL::fromString("file:///a.epub")), std::optional<bool>(true));
    // A and B are asked and passed over, C deletes, and the missing "D delete" shows that the
    // search ended there.
    EXPECT_EQ(calls, (std::vector<std::string> { "A delete", "B delete", "C delete" }));

    // With a lone refusing member the answer is false, not an empty optional.
    auto none = KRAggregationPlugin::initWithFileExtension("epub");
    none->addPlugin(refuses);
    EXPECT_EQ(none->deleteAssetAtURL(pf::URL::fromString("file:///a.epub")), std::optional<bool>(false));
}

} // namespace
