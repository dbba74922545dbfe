/*
 * Pins down how byte buffers and dates turn into text and back, and how a date follows the clock.
 * The base64 table is run in both directions, so encoder and decoder must agree with the same
 * text, while malformed input has to give a null buffer rather than an empty or partial one. Dates
 * are seconds from the start of 2001, and the cases cross that point and the 1970 one. The last
 * test changes the clock that Date::now() reads and must put it back.
 */
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>

using namespace pf;

TEST(Data, Base64RoundTrip)
{
    struct Case {
        std::string bytes;
        const char* text;
    };
    // Lengths from 0 to 6 bytes reach each padding form: "f" needs two '=', "fo" one, "foo" none.
    // The last case gives its length of 3 because the zero byte would otherwise end the string,
    // and its bits produce both '/' and '+'.
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { std::string("\xFF\x00\xFE", 3), "/wD+" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Data data = Data::fromBytes(c.bytes);
        EXPECT_EQ(data.base64EncodedString(), String(c.text));
        Data decoded = Data::fromBase64(String(c.text));
        // Empty text decodes to a buffer that exists and has no bytes; comparing contents alone
        // would not say that it must differ from null.
        EXPECT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded, data);
    }
}

TEST(Data, MalformedBase64IsNull)
{
    // "Zh==" has good length and padding, but 'h' leaves nonzero bits past the one decoded byte;
    // 'g' is the form with those bits clear.
    const char* invalid[]
        = { "Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm9v\n", "Zm 9v", "Zg==Zg==", "====", "Zm9v*A==", "caf\xC3\xA9" };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Data::fromBase64(String(text)).isNull());
    }
    EXPECT_TRUE(Data::fromBase64(String()).isNull());
}

TEST(Data, NullEmptyAndDescription)
{
    EXPECT_TRUE(Data().isNull());
    EXPECT_FALSE(Data::empty().isNull());
    EXPECT_NE(Data(), Data::empty());
    Data data = Data::fromHex("0102030405");
    EXPECT_EQ(data.description(), String("<01020304 05>"));
    EXPECT_EQ(data.subdata(1, 2), Data::fromHex("0203"));
    // Offset 4 plus length 2 ends at 6, past the 5 bytes, so the range throws instead of being
    // shortened.
    EXPECT_THROW(data.subdata(4, 2), Exception);
    EXPECT_TRUE(Data::fromHex("abc").isNull());
    // Source and destination are the same buffer, so growing it must not lose the bytes still to
    // be copied: 5 bytes become 10.
    data.append(data);
    EXPECT_EQ(data.hexString(), "01020304050102030405");
}

TEST(Date, ConversionsAndDescription)
{
    // 978307200 is the number of seconds from 1970-01-01 to 2001-01-01 UTC, the offset between the
    // two scales.
    EXPECT_EQ(Date::fromUnixTime(978307200), Date(0));
    EXPECT_EQ(Date(10).unixTime(), 978307210);
    struct Case {
        Date date;
        const char* text;
    };
    // Fractions before 1970 round down, not toward zero: -0.5 shows as 23:59:59 of the day before.
    const Case cases[] = {
        { Date(0), "2001-01-01 00:00:00 +0000" },
        { Date(-1), "2000-12-31 23:59:59 +0000" },
        { Date::fromUnixTime(0), "1970-01-01 00:00:00 +0000" },
        { Date::fromUnixTime(951782400), "2000-02-29 00:00:00 +0000" },
        { Date::fromUnixTime(-0.5), "1969-12-31 23:59:59 +0000" },
        { Date::distantFuture(), "4001-01-01 00:00:00 +0000" },
        { Date::distantPast(), "0001-01-01 00:00:00 +0000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.date.description(), String(c.text));
    EXPECT_EQ(Date(1e300).description(), String("(invalid date)"));
    EXPECT_LT(Date::distantPast(), Date(0));
    EXPECT_EQ(Date(5).addingTimeInterval(2.5).timeIntervalSince(Date(5)), 2.5);
}

TEST(Date, NowFollowsTheVirtualClock)
{
    // The virtual clock counts on the same scale as Date, so 1000 here reads back as Date(1000)
    // with no offset.
    Clock::setVirtual(1000);
    EXPECT_EQ(Date::now(), Date(1000));
    Clock::advance(5);
    EXPECT_EQ(Date::now(), Date(1005));
    EXPECT_EQ(Date(1010).timeIntervalSinceNow(), 5);
    // The clock is shared state, so leaving it virtual would freeze time for later tests in the
    // same process.
    Clock::setReal();
    EXPECT_GT(Date::now(), Date::fromUnixTime(1.6e9));
}
