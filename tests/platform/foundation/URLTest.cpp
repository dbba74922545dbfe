#include "platform/foundation/URL.h"

#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace pf;

namespace {

// Expected component values; nullptr means "absent" (a null String).
struct ParseCase {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int64_t> port;
    const char* path;
    const char* query;
    const char* fragment;
};

String maybe(const char* text)
{
    return text ? String(text) : String();
}

} // namespace

TEST(URL, ParsesComponents)
{
    const ParseCase cases[] = {
        { "podcasts://playStation?uuid=S1", "podcasts", "playStation", std::nullopt, "", "uuid=S1", nullptr },
        { "http://user:pa%20ss@example.com:8080/a%20b/c.txt?q=%41&r#frag", "http", "example.com", 8080, "/a b/c.txt",
            "q=%41&r", "frag" },
        { "http://[::1]:80/", "http", "::1", 80, "/", nullptr, nullptr },
        { "mailto:someone@example.com", "mailto", nullptr, std::nullopt, "someone@example.com", nullptr, nullptr },
        { "relative/path?x", nullptr, nullptr, std::nullopt, "relative/path", "x", nullptr },
        { "http://h?", "http", "h", std::nullopt, "", "", nullptr },
        { "http://h/#", "http", "h", std::nullopt, "/", nullptr, "" },
        { "file:///tmp/a%20b/", "file", "", std::nullopt, "/tmp/a b", nullptr, nullptr },
        { "http://h/p%FF", "http", "h", std::nullopt, "/p\xEF\xBF\xBD", nullptr, nullptr },
        { "x://h?a=1&&==&", "x", "h", std::nullopt, "", "a=1&&==&", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        URL url = URL::fromString(c.text);
        ASSERT_FALSE(url.isNull());
        EXPECT_EQ(url.absoluteString(), String(c.text));
        EXPECT_EQ(url.scheme(), maybe(c.scheme));
        EXPECT_EQ(url.host(), maybe(c.host));
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.path(), String(c.path));
        EXPECT_EQ(url.query(), maybe(c.query));
        EXPECT_EQ(url.fragment(), maybe(c.fragment));
    }
    URL withUser = URL::fromString("http://user:pa%20ss@example.com/");
    EXPECT_EQ(withUser.user(), String("user"));
    EXPECT_EQ(withUser.password(), String("pa ss"));
}

TEST(URL, RejectsWhatIsNotAURL)
{
    const char* invalid[] = { "", "a b", "http://h/%zz", "http://h/%", "http://h/100%", "http://h/\xC3\xA9",
        "ht tp://x", "http://h:port/", "http://[::1/", "\xFF\xFE", "http://h/\"", "a\nb" };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(URL::fromString(String::fromUTF8Lossy(text)).isNull());
    }
    EXPECT_TRUE(URL::fromString(String()).isNull());
    EXPECT_TRUE(URL::fromString(String(u"http://h/\xD800")).isNull());
    EXPECT_TRUE(URL::fromString(String(std::u16string(u"http://h/\0x", 11))).isNull());
}

TEST(URL, HugeInputDoesNotBreakParsing)
{
    std::string path(1 << 20, 'a');
    URL url = URL::fromString(String("http://h/") + String(path));
    ASSERT_FALSE(url.isNull());
    EXPECT_EQ(url.path().length(), path.size() + 1);
    EXPECT_TRUE(URL::fromString(String(std::string(1 << 20, '%'))).isNull());
}

TEST(URL, FileURLs)
{
    URL url = URL::fileURL("/tmp/a b/c.txt");
    EXPECT_EQ(url.absoluteString(), String("file:///tmp/a%20b/c.txt"));
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), String("/tmp/a b/c.txt"));
    EXPECT_EQ(url.lastPathComponent(), String("c.txt"));
    EXPECT_EQ(url.pathExtension(), String("txt"));
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).absoluteString(), String("file:///tmp/dir/"));
    EXPECT_EQ(URL::fileURL("/tmp/100%#?").path(), String("/tmp/100%#?"));
    EXPECT_FALSE(URL::fromString("http://h/").isFileURL());

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(URL::fileURL("rel.txt").path(), String(cwd).appendingPathComponent("rel.txt"));
}

TEST(URL, PathEditing)
{
    struct Case {
        const char* url;
        const char* component;
        const char* appended;
    };
    const Case cases[] = {
        { "http://h", "a b", "http://h/a%20b" },
        { "http://h/dir/", "x", "http://h/dir/x" },
        { "http://h/p?q=1#f", "x", "http://h/p/x?q=1#f" },
        { "file:///tmp", "100%", "file:///tmp/100%25" },
        { "rel", "x", "rel/x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(URL::fromString(c.url).appendingPathComponent(c.component).absoluteString(), String(c.appended));
    }
    EXPECT_EQ(
        URL::fromString("http://h/a").appendingPathComponent("d", true).absoluteString(), String("http://h/a/d/"));
    EXPECT_EQ(URL::fromString("http://h/a/b").deletingLastPathComponent().absoluteString(), String("http://h/a/"));
    EXPECT_EQ(URL::fromString("http://h/a/b/").deletingLastPathComponent().absoluteString(), String("http://h/a/"));
    EXPECT_EQ(URL::fromString("http://h/a").appendingPathExtension("mp3").absoluteString(), String("http://h/a.mp3"));
    EXPECT_EQ(URL::fromString("http://h/a.mp3?x").deletingPathExtension().absoluteString(), String("http://h/a?x"));
}

TEST(URL, ResolvesAgainstBase)
{
    URL base = URL::fromString("http://h/a/b/c");
    EXPECT_EQ(URL::fromString("../d?x", base).absoluteString(), String("http://h/a/d?x"));
    EXPECT_EQ(URL::fromString("//other/p", base).absoluteString(), String("http://other/p"));
    EXPECT_TRUE(URL::fromString("a b", base).isNull());
}

TEST(URL, EqualityAndHash)
{
    EXPECT_EQ(URL::fromString("http://h/a"), URL::fromString("http://h/a"));
    EXPECT_NE(URL::fromString("http://h/a"), URL::fromString("http://h/a/"));
    EXPECT_EQ(std::hash<URL> {}(URL::fromString("x:y")), std::hash<URL> {}(URL::fromString("x:y")));
    EXPECT_EQ(URL(), URL());
}
