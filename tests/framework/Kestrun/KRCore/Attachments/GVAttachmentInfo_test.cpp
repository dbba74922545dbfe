/*
 * Checks attachment descriptions from two sides. The first tests fill one by hand and watch how
 * attributes divide into transient ones, readable but left out of persistentAttributes(), and
 * persistent ones. The others start from a stored annotation: a time stamp is given in seconds,
 * kept as whole milliseconds within the 32-bit range, and comes back through the thumbnail's
 * description and its key.
 */
#include "../Annotations/AnnotationFixture.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation+GVAttachmentInfo.h"
#include "framework/Kestrun/KRCore/GVMutableAttachmentInfo.h"
#include "platform/foundation/Format.h"

#include <cmath>
#include <limits>

namespace {

using namespace annotations_test;
using namespace KRAnnotation_GVAttachmentInfo;

TEST(GVAttachmentInfo, WithoutAttributesEveryReaderAnswersItsDefault)
{
    GVAttachmentInfo info;
    EXPECT_FALSE(info.attributes());
    // No attributes at all is different from an empty dictionary, which the next test expects once
    // an attribute exists.
    EXPECT_FALSE(info.persistentAttributes());
    EXPECT_EQ(info.GVAVStartTime(), 0);
    EXPECT_EQ(info.GVAVAttachmentType(), 0);
    EXPECT_FALSE(info.GVCloudSyncIsUploaded());
    EXPECT_TRUE(info.KRAnnotationUuid().isNull());
    EXPECT_TRUE(info.attributeForKey("anything").isNone());
}

TEST(GVAttachmentInfo, AllTransientGivesEmptyPersistentAttributes)
{
    GVMutableAttachmentInfo info;
    info.setGVAVStartTime(3.5);
    ASSERT_TRUE(info.persistentAttributes());
    EXPECT_TRUE(info.persistentAttributes()->isEmpty());
    EXPECT_EQ(info.GVAVStartTime(), 3.5);
}

TEST(GVAttachmentInfo, AKeyOnceTransientStaysTransient)
{
    GVMutableAttachmentInfo info;
    info.setTransientAttribute(1, "k");
    info.setPersistentAttribute(2, "k");
    info.setPersistentAttribute(3, "kept");
    // The later persistent write still replaces the value, 1 becoming 2, but does not lift the
    // transient mark, so k is missing from the persistent dictionary.
    EXPECT_EQ(info.attributeForKey("k"), pf::Value(2));
    EXPECT_EQ(*info.persistentAttributes(), (pf::Dictionary { { "kept", 3 } }));
}

TEST(GVAttachmentInfo, DescriptionNamesClassAddressAndKey)
{
    GVMutableAttachmentInfo info;
    info.setKey("GVAV~U~1.00");
    EXPECT_TRUE(info.description().hasPrefix("<GVMutableAttachmentInfo: 0x"));
    EXPECT_TRUE(info.description().hasSuffix("> GVAV~U~1.00"));
}

class AnnotationThumbnail : public AnnotationStoreTest { };

TEST_F(AnnotationThumbnail, TimeStampIsKeptInWholeMilliseconds)
{
    auto annotation = insert("asset", "U");
    setAVTimeStamp(*annotation, 12.3456);
    // Cut off, not rounded: 12.3456 s is 12345.6 ms, and rounding would give 12346.
    EXPECT_EQ(annotation->plLocationRangeStart(), 12345);
    EXPECT_DOUBLE_EQ(AVTimeStamp(*annotation), 12.345);
    EXPECT_EQ(attachmentKeyForUuid("U", 12.5), pf::String("GVAV~U~12.50"));
}

TEST_F(AnnotationThumbnail, TimeStampsOutside32BitsAreClamped)
{
    // Milliseconds past the 32-bit limits stop there: 3e6 s is 3000000000 ms, above 2147483647.
    // NaN has no place in the range and is stored as 0.
    const std::pair<double, int64_t> cases[] = {
        { -1.5, -1500 },
        { 3e6, INT32_MAX },
        { -3e6, INT32_MIN },
        { std::numeric_limits<double>::infinity(), INT32_MAX },
        { std::nan(""), 0 },
    };
    auto annotation = insert("asset", "U");
    for (auto [seconds, stored] : cases) {
        setAVTimeStamp(*annotation, seconds);
        EXPECT_EQ(annotation->plLocationRangeStart(), stored) << seconds;
    }
}

TEST_F(AnnotationThumbnail, DescriptionCarriesTheStoredTimeAndOnlyTheUploadFlagPersists)
{
    auto annotation = insert("asset-7", "U");
    setAVTimeStamp(*annotation, 12.3456);
    setGVAVThumbnailUploaded(*annotation, true);
    EXPECT_EQ(annotation->attachments(), pf::String("ThumbnailUploaded"));
    auto info = GVAVThumbnailAttachmentInfo(*annotation);
    // Formatted from the stored 12.345 by the same kind of conversion, because a decimal half like
    // this may round either way once held in binary.
    EXPECT_EQ(info->key(), pf::format("GVAV~U~%.2f", 12.345));
    EXPECT_EQ(info->UTI(), pf::String("public.image"));
    EXPECT_EQ(info->GVAVAttachmentType(), 1);
    EXPECT_DOUBLE_EQ(info->GVAVStartTime(), 12.345);
    EXPECT_EQ(info->KRAnnotationUuid(), pf::String("U"));
    EXPECT_EQ(info->KRAnnotationAssetID(), pf::String("asset-7"));
    EXPECT_EQ(info->KRAnnotationManagedObjectID().objectValue(), annotation->objectID());
    EXPECT_TRUE(info->GVCloudSyncIsUploaded());
    // Start time, type, uuid, asset, object ID and upload flag.
    EXPECT_EQ(info->attributes()->size(), 6u);
    EXPECT_EQ(
        *info->persistentAttributes(), (pf::Dictionary { { kGVAttachmentInfoGVCloudSyncAttributeIsUploaded, true } }));

    setGVAVThumbnailUploaded(*annotation, false);
    EXPECT_FALSE(GVAVThumbnailIsUploaded(*annotation));
    EXPECT_FALSE(GVAVThumbnailAttachmentInfo(*annotation)->GVCloudSyncIsUploaded());
}

} // namespace
