#include "platform/foundation/URLComponents.h"

#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

using namespace pf;

TEST(URLComponents, RoundTripsParsedURLs)
{
    const char* texts[] = { "podcasts://playPodcast?uuid=P1&storeCollectionId=42", "http://u:p@h:8/a%20b?q=%25#f",
        "http://[::1]:80/x", "mailto:a@b", "rel/path?x", "http://h?", "file:///tmp/" };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto components = URLComponents::fromString(text);
        ASSERT_TRUE(components);
        EXPECT_EQ(components->string(), String(text));
        EXPECT_EQ(components->url(), URL::fromString(text));
    }
    // An empty port is dropped, and the path that starts with "//" still reads back as a path.
    auto emptyPort = URLComponents::fromString("podct://playStati://playStatiuiuid=S1");
    ASSERT_TRUE(emptyPort);
    EXPECT_EQ(emptyPort->port(), std::nullopt);
    EXPECT_EQ(emptyPort->string(), String("podct://playStati//playStatiuiuid=S1"));
    EXPECT_EQ(URLComponents(emptyPort->url()), *emptyPort);

    EXPECT_FALSE(URLComponents::fromString("a b"));
    EXPECT_FALSE(URLComponents::fromString("%"));
}

TEST(URLComponents, KeepsThePortAsWrittenUntilOneIsSet)
{
    struct Case {
        const char* text;
        int64_t port;
    };
    const Case cases[]
        = { { "x://h:00", 0 }, { "http://h:0080/a", 80 }, { "http://u@[::1]:007?q", 7 }, { "x://h:8", 8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto components = URLComponents::fromString(c.text);
        ASSERT_TRUE(components);
        EXPECT_EQ(components->port(), c.port);
        EXPECT_EQ(components->string(), String(c.text));
        EXPECT_EQ(URLComponents(components->url()), *components);
    }

    auto changed = URLComponents::fromString("http://h:0080/a");
    changed->setQueryItems({ { "k", "v" } });
    EXPECT_EQ(changed->string(), String("http://h:0080/a?k=v"));
    changed->setPort(80);
    EXPECT_EQ(changed->string(), String("http://h:80/a?k=v"));
    changed->setPort(std::nullopt);
    EXPECT_EQ(changed->string(), String("http://h/a?k=v"));
}

TEST(URLComponents, BuildsIdentifiersFromQueryItems)
{
    URLComponents components;
    components.setScheme("podcasts");
    components.setHost("playStation");
    components.setQueryItems({ { "uuid", "S1" } });
    EXPECT_EQ(components.string(), String("podcasts://playStation?uuid=S1"));

    components.setQueryItems({ { "uuid", "P1" }, { "playbackOrder", "Newest First" } });
    EXPECT_EQ(components.string(), String("podcasts://playStation?uuid=P1&playbackOrder=Newest%20First"));

    components.setQueryItems({});
    EXPECT_EQ(components.string(), String("podcasts://playStation"));
    EXPECT_TRUE(components.query().isNull());
}

TEST(URLComponents, QueryItemsEncodeSeparators)
{
    struct Case {
        const char* name;
        const char* value;
        const char* encoded;
    };
    const Case cases[] = {
        { "a&b=c", "1+2 %#", "a%26b%3Dc=1%2B2%20%25%23" },
        { "k", "caf\xC3\xA9/?:@", "k=caf%C3%A9/?:@" },
        { "k", "", "k=" },
        { "", "v", "=v" },
        { "k", "%41", "k=%2541" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        URLComponents components;
        components.setQueryItems({ { c.name, c.value } });
        EXPECT_EQ(components.percentEncodedQuery(), String(c.encoded));
        auto items = URLComponents::fromString(String("x://h?") + components.percentEncodedQuery())->queryItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, String(c.name));
        EXPECT_EQ(items[0].value, String(c.value));
    }

    URLComponents bare;
    bare.setQueryItems({ { "b", String() }, { "a", "1" } });
    EXPECT_EQ(bare.percentEncodedQuery(), String("b&a=1"));
}

TEST(URLComponents, ReadsQueryItems)
{
    auto components = URLComponents::fromString("x://h?a=1&b&c=2=3&&d=%26%3D");
    ASSERT_TRUE(components);
    std::vector<URLQueryItem> expected { { "a", "1" }, { "b", String() }, { "c", "2=3" }, { "", String() },
        { "d", "&=" } };
    EXPECT_EQ(components->queryItems(), expected);
    EXPECT_TRUE(URLComponents::fromString("x://h")->queryItems().empty());
    EXPECT_TRUE(URLComponents::fromString("x://h?")->queryItems().empty());
}

TEST(URLComponents, SetQueryEncodesWhatAQueryMayNotHold)
{
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {
        { "?a=1", "?a=1" }, // "?" may stand in a query, so the leading one stays
        { "a=1&b=2+3;x=/:@", "a=1&b=2+3;x=/:@" },
        { "a=%41", "a=%2541" }, // an escape in unencoded text is a literal "%"
        { "a b#c[d]", "a%20b%23c%5Bd%5D" },
        { "\xC3\xA9", "%C3%A9" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        auto components = URLComponents::fromString("http://h/p");
        components->setQuery(c.plain);
        EXPECT_EQ(components->percentEncodedQuery(), String(c.encoded));
        EXPECT_EQ(components->query(), String(c.plain));
        URL url = components->url();
        ASSERT_FALSE(url.isNull());
        EXPECT_EQ(url.query(), String(c.encoded));
    }
    auto components = URLComponents::fromString("http://h/p?old");
    components->setQuery(String());
    EXPECT_EQ(components->string(), String("http://h/p"));
}

TEST(URLComponents, PercentEncodedSettersValidate)
{
    URLComponents components;
    components.setPercentEncodedQuery("a=%20&b");
    EXPECT_EQ(components.query(), String("a= &b"));
    for (const char* bad : { "a b", "%", "%zz", "a#b", "\xC3\xA9" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(components.setPercentEncodedQuery(bad), Exception);
        EXPECT_THROW(components.setPercentEncodedPath(bad), Exception);
        EXPECT_THROW(components.setPercentEncodedFragment(bad), Exception);
    }
    EXPECT_EQ(components.percentEncodedQuery(), String("a=%20&b")); // unchanged by the failures
    EXPECT_THROW(components.setPort(-1), Exception);
}

TEST(URLComponents, StringOfInconsistentPartsIsNull)
{
    URLComponents relativePathWithHost;
    relativePathWithHost.setHost("h");
    relativePathWithHost.setPath("relative");
    EXPECT_TRUE(relativePathWithHost.string().isNull());
    EXPECT_TRUE(relativePathWithHost.url().isNull());

    URLComponents doubleSlash;
    doubleSlash.setPath("//p");
    EXPECT_TRUE(doubleSlash.string().isNull());

    URLComponents badScheme;
    badScheme.setScheme("1x");
    EXPECT_TRUE(badScheme.string().isNull());

    URLComponents colonFirst;
    colonFirst.setPath("a:b");
    EXPECT_TRUE(colonFirst.string().isNull());
}

TEST(URLComponents, SettersEncodeTheirComponent)
{
    URLComponents components;
    components.setScheme("http");
    components.setUser("a@b");
    components.setPassword("p:w");
    components.setHost("ex ample");
    components.setPort(8080);
    components.setPath("/a b/%");
    components.setFragment("f g");
    EXPECT_EQ(components.string(), String("http://a%40b:p:w@ex%20ample:8080/a%20b/%25#f%20g"));
    EXPECT_EQ(components.host(), String("ex ample"));
    EXPECT_EQ(components.path(), String("/a b/%"));
    EXPECT_EQ(components.user(), String("a@b"));
}
