/*
 * Defines the managed object that stores a reader annotation, with its schema, setters, queries
 * and display strings. Writes from the typed setters and from setValueForKey pass through store(),
 * which brackets the primitive write with change notices and then stamps the system date, the user
 * date or both, according to the DateEffect of that attribute. Several properties have no
 * attribute of their own and live as text in the generic futureProofing columns. Queries are built
 * as predicates first and then run by shared fetch helpers, so the filtering rules stay in the
 * predicate builders. The display functions work on the KRAnnotationProtocol interface and shorten
 * the surrounding text while keeping track of where the selected text lies in it.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"

#include "framework/Database/ManagedObjectContext+GVAdditions.h"
#include "framework/Kestrun/KRCore/Annotations/String+KRAnnotationExtras.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/persistence/ManagedObjectModelRegistry.h"
#include "platform/text/TextEnumeration.h"

#include <cstdio>
#include <mutex>

// These seven keys are the real column names in the schema, so each must match an entry of
// futureProofingColumns. Pointing a key at another column would make its accessor read data
// written under a different meaning.
const char* const kKRAnnotationPhysicalPageNumber = "futureProofing1";
const char* const kKRAnnotationAnnotationVersionKey = "futureProofing2";
const char* const kKRAnnotationAssetVersionKey = "futureProofing3";
const char* const kKRAnnotationAttachmentsKey = "futureProofing4";
const char* const kKRAnnotationChapterTitleKey = "futureProofing5";
const char* const kKRAnnotationUserModificationDateKey = "futureProofing6";
const char* const kKRAnnotationSelectedTextRangeKey = "futureProofing7";

const char* const kKRAnnotationAnnotationModificationDateKey = "annotationModificationDate";
const char* const kKRAnnotationVersion_1 = "1";
const char* const kKRAnnotationVersion_2 = "2";
const char* const kKRAnnotationVersion_3 = "3";
const char* const kKRAnnotationVersion_4 = "4";
// Repeats the text of the newest version constant, so it has to be moved along by hand when a
// version is added.
const char* const kKRAnnotationVersion_Current = "4";
// Counted in string length units. Selected text above this limit is cut to it, while
// representative text above it is dropped whole.
const int64_t KRAnnotationMaxRepresentativeTextLength = 5000;
const char* const kKRAnnotationStyleAttributeName = "kKRAnnotationStyleAttributeName";
const char* const kKRAnnotationCreatorIdentifier_Pagrin = "com~vornel~Pagrin";
const char* const kKRAnnotationCreatorIdentifier_Pagrin_textbooks = "com~vornel~Pagrin[qmz]";
const char* const kKRAnnotationCreatorIdentifier_Pagrin_audiobooks = "com~vornel~Pagrin[audiobooks]";
const char* const kKRAnnotationCreatorIdenfitier_Lectorn = "com.vornel.lectorn";
const char* const kKRAnnotationCreatorIdenfitier_Lectorn_AV = "com~vornel~lectorn[AV]";

namespace {

using pf::AttributeType;

// Entry i holds column i + 1, because the public index runs from 1 to 12. The model builder
// declares a text attribute for each entry.
const char* const futureProofingColumns[12] = { "futureProofing1", "futureProofing2", "futureProofing3",
    "futureProofing4", "futureProofing5", "futureProofing6", "futureProofing7", "futureProofing8", "futureProofing9",
    "futureProofing10", "futureProofing11", "futureProofing12" };

// The localized mark may be longer than the one-character fallback, so callers that shift a range
// use its length() and not 1.
pf::String ellipsis()
{
    return pf::Bundle::mainBundle()->localizedString("Email_Ellipsis", "\u2026", pf::String());
}

// Reads the platform's "{location, length}" text: the first two runs of digits, zero where one is missing.
pf::Range rangeFromString(const pf::String& text)
{
    uint64_t numbers[2] = { 0, 0 };
    int found = 0;
    const auto& characters = text.characters();
    for (size_t index = 0; index < characters.size() && found < 2;) {
        if (characters[index] < u'0' || characters[index] > u'9') {
            ++index;
            continue;
        }
        uint64_t value = 0;
        bool overflow = false;
        for (; index < characters.size() && characters[index] >= u'0' && characters[index] <= u'9'; ++index) {
            uint64_t digit = characters[index] - u'0';
            // Tests before multiplying, since the unsigned product would wrap silently. Once a run
            // has overflowed the flag stays set, and the number becomes UINT64_MAX whatever digits
            // follow.
            if (value > (UINT64_MAX - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
        }
        numbers[found++] = overflow ? UINT64_MAX : value;
    }
    return { numbers[0], numbers[1] };
}

// Writes the form that rangeFromString reads back. The casts match the %llu specifiers.
pf::String stringFromRange(pf::Range range)
{
    return pf::format(
        "{%llu, %llu}", static_cast<unsigned long long>(range.location), static_cast<unsigned long long>(range.length));
}

// Null passes through as null, which keeps "no text" apart from text that is merely blank.
pf::String trimmed(const pf::String& text)
{
    return text.isNull() ? text : text.trimming(pf::CharacterSet::whitespaceAndNewlines());
}

// The cut text and the first occurrence of the unflattened selected text in it.
pf::String finishCut(const pf::String& cut, const KRAnnotationProtocol& annotation, pf::Range* highlightedRange)
{
    // A null cut leaves *highlightedRange as it was, so the caller can hand the same range to the
    // next cutting method.
    if (cut.isNull())
        return cut;
    pf::String result = trimmed(cut);
    pf::String selected = annotation.annotationSelectedText();
    *highlightedRange = selected.isEmpty() ? pf::NotFoundRange : result.find(selected, pf::Literal);
    return result;
}

// Keeps the order of the fetch and silently leaves out objects that are not KRAnnotation
// instances, so the result can be shorter than the input.
std::vector<std::shared_ptr<KRAnnotation>> annotationsOf(const std::vector<pf::ManagedObjectRef>& objects)
{
    std::vector<std::shared_ptr<KRAnnotation>> annotations;
    annotations.reserve(objects.size());
    for (const auto& object : objects) {
        if (auto annotation = std::dynamic_pointer_cast<KRAnnotation>(object))
            annotations.push_back(std::move(annotation));
    }
    return annotations;
}

std::vector<pf::Value> valuesOf(const std::vector<pf::String>& strings)
{
    return std::vector<pf::Value>(strings.begin(), strings.end());
}

} // namespace

// Builds a fresh model with the one entity. Attribute names come from the same keys that the
// accessors use, so a key and its column cannot drift apart. The asset ID and the UUID are indexed
// because the lookup predicates filter on them.
pf::ManagedObjectModelRef KRAnnotation::makeManagedObjectModel()
{
    auto model = pf::ManagedObjectModel::create();
    auto& entity = model->addEntity(entityName);
    entity.setManagedObjectClass<KRAnnotation>("KRAnnotation");
    entity.addAttribute(KRAnnotationKeys::annotationAssetID(), AttributeType::String).setIndexed(true);
    entity.addAttribute(KRAnnotationKeys::annotationCreatorIdentifier(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::annotationUuid(), AttributeType::String).setIndexed(true);
    // Style, type and the two flags start at zero or false. The attributes declared without a
    // default, such as the location range, can therefore be told apart as unset.
    entity.addAttribute(KRAnnotationKeys::annotationStyle(), AttributeType::Integer32).setDefaultValue(pf::Value(0));
    entity.addAttribute(KRAnnotationKeys::annotationType(), AttributeType::Integer32).setDefaultValue(pf::Value(0));
    entity.addAttribute(KRAnnotationKeys::annotationLocation(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::annotationNote(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::annotationRepresentativeText(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::annotationSelectedText(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::annotationCreationDate(), AttributeType::Date);
    entity.addAttribute(KRAnnotationKeys::annotationModificationDate(), AttributeType::Date);
    entity.addAttribute(KRAnnotationKeys::annotationDeleted(), AttributeType::Boolean)
        .setDefaultValue(pf::Value(false));
    entity.addAttribute(KRAnnotationKeys::annotationIsUnderline(), AttributeType::Boolean)
        .setDefaultValue(pf::Value(false));
    entity.addAttribute(KRAnnotationKeys::plLocationRangeStart(), AttributeType::Integer64);
    entity.addAttribute(KRAnnotationKeys::plLocationRangeEnd(), AttributeType::Integer64);
    entity.addAttribute(KRAnnotationKeys::plAbsolutePhysicalLocation(), AttributeType::Integer64);
    entity.addAttribute(KRAnnotationKeys::plStorageUUID(), AttributeType::String);
    entity.addAttribute(KRAnnotationKeys::plUserData(), AttributeType::Binary);
    // These columns are all text, which is why the user modification date and the selected text
    // range are converted to and from strings.
    for (const char* column : futureProofingColumns)
        entity.addAttribute(column, AttributeType::String);
    return model;
}

// May be called repeatedly and from several threads, since call_once lets a single call do the
// work. A model already registered under the entity name is left in place, and the registry gets a
// factory instead of a finished model.
void KRAnnotation::registerManagedObjectModel()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ManagedObjectModelRegistry::shared();
        if (!registry.hasModel(entityName))
            registry.registerModel(entityName, [] { return makeManagedObjectModel(); });
    });
}

// MARK: Setters

void KRAnnotation::store(const pf::String& key, const pf::Value& value, DateEffect effect)
{
    willChangeValueForKey(key);
    setPrimitiveValueForKey(value, key);
    didChangeValueForKey(key);
    if (m_deferringDateEffects) {
        // While effects are deferred, only the strongest one seen is remembered. This relies on
        // the enum values rising from None through SystemOnly to Both: a note edit followed by a
        // location change leaves Both pending.
        if (effect > m_deferredDateEffect)
            m_deferredDateEffect = effect;
        return;
    }
    if (effect == DateEffect::Both)
        updateAllModificationDates();
    else if (effect == DateEffect::SystemOnly)
        updateSystemModificationDate();
}

void KRAnnotation::storeColumn(const char* name, const pf::String& value, DateEffect effect)
{
    store(name, pf::Value(value), effect);
}

pf::String KRAnnotation::column(const char* name) const
{
    return primitiveValueForKey(name).stringValue();
}

// Identity fields, meaning the asset ID, the creator and the UUID, are written without touching
// either modification date, so filling them in does not count as an edit.
void KRAnnotation::setAnnotationAssetID(const pf::String& value)
{
    store(KRAnnotationKeys::annotationAssetID(), pf::Value(value), DateEffect::None);
}

void KRAnnotation::setAnnotationCreatorIdentifier(const pf::String& value)
{
    store(KRAnnotationKeys::annotationCreatorIdentifier(), pf::Value(value), DateEffect::None);
}

void KRAnnotation::setAnnotationUuid(const pf::String& value)
{
    store(KRAnnotationKeys::annotationUuid(), pf::Value(value), DateEffect::None);
}

// The underline flag wins over the stored number, so callers see underlining as one more style
// value although it has its own attribute.
int32_t KRAnnotation::annotationStyle() const
{
    if (annotationIsUnderline())
        return underlineStyle;
    willAccessValueForKey(KRAnnotationKeys::annotationStyle());
    return primitiveValueForKey(KRAnnotationKeys::annotationStyle()).int32Value();
}

void KRAnnotation::setAnnotationStyle(int32_t style)
{
    if (style == underlineStyle) {
        // Underlining is recorded in the flag and the style column gets 0. Reading the style back
        // then yields underlineStyle by way of the flag.
        setAnnotationIsUnderline(true);
        style = 0;
    } else if (style != 0 && annotationIsUnderline()) {
        // Without clearing the flag, annotationStyle() would go on returning underlineStyle and
        // hide the new style.
        setAnnotationIsUnderline(false);
    }
    store(KRAnnotationKeys::annotationStyle(), pf::Value(style), DateEffect::Both);
}

int32_t KRAnnotation::annotationType() const
{
    willAccessValueForKey(KRAnnotationKeys::annotationType());
    return primitiveValueForKey(KRAnnotationKeys::annotationType()).int32Value();
}

void KRAnnotation::setAnnotationType(int32_t type)
{
    store(KRAnnotationKeys::annotationType(), pf::Value(type), DateEffect::Both);
}

// Location and captured text describe where the annotation sits, not what the reader wrote, so
// changing them moves the system date and leaves the user date alone. The note, style, type and
// flags move both.
void KRAnnotation::setAnnotationLocation(const pf::String& value)
{
    store(KRAnnotationKeys::annotationLocation(), pf::Value(value), DateEffect::SystemOnly);
}

void KRAnnotation::setAnnotationNote(const pf::String& value)
{
    store(KRAnnotationKeys::annotationNote(), pf::Value(value), DateEffect::Both);
}

void KRAnnotation::setAnnotationRepresentativeText(const pf::String& value)
{
    store(KRAnnotationKeys::annotationRepresentativeText(), pf::Value(value), DateEffect::SystemOnly);
}

void KRAnnotation::setAnnotationSelectedText(const pf::String& value)
{
    store(KRAnnotationKeys::annotationSelectedText(), pf::Value(value), DateEffect::SystemOnly);
}

// An empty optional is stored as a null value. The date setters use DateEffect::None because
// stamping a date in response to setting one would recurse through store().
void KRAnnotation::setAnnotationCreationDate(std::optional<pf::Date> date)
{
    store(KRAnnotationKeys::annotationCreationDate(), date ? pf::Value(*date) : pf::Value(), DateEffect::None);
}

void KRAnnotation::setAnnotationModificationDate(std::optional<pf::Date> date)
{
    store(KRAnnotationKeys::annotationModificationDate(), date ? pf::Value(*date) : pf::Value(), DateEffect::None);
}

bool KRAnnotation::annotationDeleted() const
{
    willAccessValueForKey(KRAnnotationKeys::annotationDeleted());
    return primitiveValueForKey(KRAnnotationKeys::annotationDeleted()).boolValue();
}

// Deletion here is a flag: the object stays in the store and the predicates decide whether it is
// returned. Because the change stamps both dates, a deletion also shows up in the maximum
// modification date queries.
void KRAnnotation::setAnnotationDeleted(bool value)
{
    store(KRAnnotationKeys::annotationDeleted(), pf::Value(value), DateEffect::Both);
}

bool KRAnnotation::annotationIsUnderline() const
{
    willAccessValueForKey(KRAnnotationKeys::annotationIsUnderline());
    return primitiveValueForKey(KRAnnotationKeys::annotationIsUnderline()).boolValue();
}

void KRAnnotation::setAnnotationIsUnderline(bool value)
{
    store(KRAnnotationKeys::annotationIsUnderline(), pf::Value(value), DateEffect::Both);
}

// An empty optional clears the attribute to null instead of storing 0, so "no position" stays
// distinct from position 0. The end of the range and the absolute location follow the same rule.
void KRAnnotation::setPlLocationRangeStart(std::optional<int64_t> value)
{
    store(KRAnnotationKeys::plLocationRangeStart(), value ? pf::Value(static_cast<long long>(*value)) : pf::Value(),
        DateEffect::SystemOnly);
}

void KRAnnotation::setPlLocationRangeEnd(std::optional<int64_t> value)
{
    store(KRAnnotationKeys::plLocationRangeEnd(), value ? pf::Value(static_cast<long long>(*value)) : pf::Value(),
        DateEffect::SystemOnly);
}

void KRAnnotation::setPlAbsolutePhysicalLocation(std::optional<int64_t> value)
{
    store(KRAnnotationKeys::plAbsolutePhysicalLocation(),
        value ? pf::Value(static_cast<long long>(*value)) : pf::Value(), DateEffect::SystemOnly);
}

void KRAnnotation::setPlStorageUUID(const pf::String& value)
{
    store(KRAnnotationKeys::plStorageUUID(), pf::Value(value), DateEffect::SystemOnly);
}

void KRAnnotation::setPlUserData(const pf::Data& value)
{
    // Null data becomes a null value, which clears the attribute rather than storing a data value
    // with no content.
    store(KRAnnotationKeys::plUserData(), value.isNull() ? pf::Value() : pf::Value(value), DateEffect::SystemOnly);
}

// The index is 1-based and must lie in 1 to 12; index 6 reads futureProofing6 at array position 5.
// Indexes 1 to 7 share their columns with the named properties, so this returns their raw text.
pf::String KRAnnotation::futureProofing(int index) const
{
    PF_ASSERT_PARAM(index >= 1 && index <= 12);
    return stringForKey(futureProofingColumns[index - 1]);
}

// Writes the same columns as the named setters, but with the system date effect throughout. For
// columns 6 and 7 this differs from setUserModificationDate and setAnnotationSelectedTextRange,
// which stamp nothing.
void KRAnnotation::setFutureProofing(int index, const pf::String& value)
{
    PF_ASSERT_PARAM(index >= 1 && index <= 12);
    storeColumn(futureProofingColumns[index - 1], value, DateEffect::SystemOnly);
}

// This and the named properties that follow are views onto text columns, so a value written
// through setFutureProofing with the matching index is visible here too.
pf::String KRAnnotation::physicalPageNumber() const
{
    return column(kKRAnnotationPhysicalPageNumber);
}

void KRAnnotation::setPhysicalPageNumber(const pf::String& value)
{
    storeColumn(kKRAnnotationPhysicalPageNumber, value, DateEffect::SystemOnly);
}

pf::String KRAnnotation::annotationVersion() const
{
    return column(kKRAnnotationAnnotationVersionKey);
}

void KRAnnotation::setAnnotationVersion(const pf::String& value)
{
    storeColumn(kKRAnnotationAnnotationVersionKey, value, DateEffect::SystemOnly);
}

pf::String KRAnnotation::assetVersion() const
{
    return column(kKRAnnotationAssetVersionKey);
}

void KRAnnotation::setAssetVersion(const pf::String& value)
{
    storeColumn(kKRAnnotationAssetVersionKey, value, DateEffect::SystemOnly);
}

pf::String KRAnnotation::attachments() const
{
    return column(kKRAnnotationAttachmentsKey);
}

void KRAnnotation::setAttachments(const pf::String& value)
{
    storeColumn(kKRAnnotationAttachmentsKey, value, DateEffect::SystemOnly);
}

pf::String KRAnnotation::chapterTitle() const
{
    return column(kKRAnnotationChapterTitleKey);
}

void KRAnnotation::setChapterTitle(const pf::String& value)
{
    storeColumn(kKRAnnotationChapterTitleKey, value, DateEffect::SystemOnly);
}

// The date is kept as decimal text counting seconds from the reference date. Null and empty text
// both mean that no user edit has been recorded.
std::optional<pf::Date> KRAnnotation::userModificationDate() const
{
    pf::String text = stringForKey(KRAnnotationKeys::futureProofing6());
    if (text.isEmpty())
        return std::nullopt;
    return pf::Date(text.doubleValue());
}

void KRAnnotation::setUserModificationDate(std::optional<pf::Date> date)
{
    // "%f" keeps six decimals, so a date read back can differ from the one set by less than a
    // microsecond. No date is stored as null text, which the getter turns back into an empty
    // optional.
    pf::String text = date ? pf::format("%f", date->timeIntervalSinceReferenceDate()) : pf::String();
    store(KRAnnotationKeys::futureProofing6(), pf::Value(text), DateEffect::None);
}

// Null text gives NotFoundRange, meaning that no range was ever stored. Text without digits still
// parses, to {0, 0}, so the two cases are not the same for callers.
pf::Range KRAnnotation::annotationSelectedTextRange() const
{
    pf::String text = stringForKey(kKRAnnotationSelectedTextRangeKey);
    if (text.isNull())
        return pf::NotFoundRange;
    return rangeFromString(text);
}

void KRAnnotation::setAnnotationSelectedTextRange(pf::Range range)
{
    storeColumn(kKRAnnotationSelectedTextRangeKey, stringFromRange(range), DateEffect::None);
}

void KRAnnotation::updateSystemModificationDate()
{
    setAnnotationModificationDate(pf::Date::now());
}

void KRAnnotation::updateUserModificationDate()
{
    setUserModificationDate(pf::Date::now());
}

// Takes the clock once and uses it for both dates, so an edit by the reader does not leave the two
// differing by the time between two readings.
void KRAnnotation::updateAllModificationDates()
{
    pf::Date now = pf::Date::now();
    setAnnotationModificationDate(now);
    setUserModificationDate(now);
}

// Keyed reads of the style must go through the typed getter. The base class would return the
// stored number, which is 0 for an underlined annotation.
pf::Value KRAnnotation::valueForKey(const pf::String& key) const
{
    if (key == KRAnnotationKeys::annotationStyle())
        return pf::Value(annotationStyle());
    return ManagedObject::valueForKey(key);
}

void KRAnnotation::setValueForKey(const pf::Value& value, const pf::String& key)
{
    // The typed setters coerce through the attribute; a value of the wrong kind raises there, as the base does.
    auto* attribute = entity().attribute(key);
    // Keys that are not attributes of the entity are left to the base class, which applies its own
    // handling.
    if (!attribute) {
        ManagedObject::setValueForKey(value, key);
        return;
    }
    pf::Value coerced = attribute->coercedValue(value);
    // The style needs its setter because it may also have to change the underline flag; a plain
    // store would leave flag and number out of step.
    if (key == KRAnnotationKeys::annotationStyle()) {
        setAnnotationStyle(coerced.int32Value());
        return;
    }
    // Repeats the date effects of the typed setters, with SystemOnly for any attribute not named
    // below. An attribute whose setter uses Both or None has to be added here as well, or keyed
    // writes will stamp different dates from direct ones.
    DateEffect effect = DateEffect::SystemOnly;
    if (key == KRAnnotationKeys::annotationType() || key == KRAnnotationKeys::annotationDeleted()
        || key == KRAnnotationKeys::annotationIsUnderline() || key == KRAnnotationKeys::annotationNote())
        effect = DateEffect::Both;
    else if (key == KRAnnotationKeys::annotationAssetID() || key == KRAnnotationKeys::annotationCreatorIdentifier()
        || key == KRAnnotationKeys::annotationUuid() || key == KRAnnotationKeys::annotationCreationDate()
        || key == KRAnnotationKeys::annotationModificationDate())
        effect = DateEffect::None;
    store(key, coerced, effect);
}

// Fills in a new object with primitive writes, bypassing store(), so that setting defaults sends
// no change notices and stamps no dates. Creation and modification dates start equal. The user
// modification date is left unset until a later change with the Both effect.
void KRAnnotation::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    pf::Date now = pf::Date::now();
    // Type 2 is one of the two user types, so a new annotation is found by the user annotation
    // predicates unless its type is changed.
    setPrimitiveValueForKey(pf::Value(2), KRAnnotationKeys::annotationType());
    setPrimitiveValueForKey(pf::Value(now), KRAnnotationKeys::annotationCreationDate());
    setPrimitiveValueForKey(pf::Value(now), KRAnnotationKeys::annotationModificationDate());
}

std::shared_ptr<pf::MutableAttributedString> KRAnnotation::annotatedAttributedString()
{
    // With the largest possible limit no text is ever shortened. The result is the full
    // representative text with the selection marked, or the selection alone when it cannot be
    // placed.
    return annotatedAttributedStringForAnnotation(*this, UINT64_MAX);
}

// MARK: Insertion and type sets

std::shared_ptr<KRAnnotation> KRAnnotation::insertAnnotationWithAssetID(const pf::String& assetID,
    const pf::String& creatorIdentifier, const pf::String& annotationUuid, pf::ManagedObjectContext& context)
{
    // Both checks come before the object is created, so a bad argument leaves no half-filled
    // annotation in the context. A null UUID is allowed and is replaced by a generated one.
    if (assetID.isNull())
        pf::throwInvalidParameter("assetID");
    if (creatorIdentifier.isNull())
        pf::throwInvalidParameter("creatorIdentifier");
    auto annotation = ManagedObjectContext_GVAdditions::newByClass<KRAnnotation>(context, "KRAnnotation");
    if (!annotation)
        pf::Exception::raise(pf::InternalInconsistencyException, "The entity KRAnnotation has no KRAnnotation class");
    annotation->setAnnotationCreatorIdentifier(creatorIdentifier);
    annotation->setAnnotationAssetID(assetID);
    annotation->setAnnotationUuid(annotationUuid.isNull() ? String_GVAdditions::UUID() : annotationUuid);
    return annotation;
}

std::vector<pf::Value> KRAnnotation::globalAnnotationTypeValues()
{
    return { pf::Value(3) };
}

// Used as the type filter in the user annotation predicates; type 3 is listed separately as
// global.
std::vector<pf::Value> KRAnnotation::userAnnotationTypeValues()
{
    return { pf::Value(1), pf::Value(2) };
}

// Cuts at the limit and drops the tail: 5000 units pass unchanged, and 5001 lose the last one.
pf::String KRAnnotation::optimizedSelectedTextForSerialization(const pf::String& text)
{
    if (text.length() <= static_cast<uint64_t>(KRAnnotationMaxRepresentativeTextLength))
        return text;
    return text.substringTo(static_cast<uint64_t>(KRAnnotationMaxRepresentativeTextLength));
}

pf::String KRAnnotation::optimizedRepresentativeTextForSerialization(
    const pf::String& representativeText, const pf::String& selectedText)
{
    // Over-long text is dropped instead of cut, since a cut could remove the selection it is meant
    // to surround. Text equal to the selection adds nothing and is dropped too. Readers of the
    // result cope with null, because the display functions fall back to the selected text.
    if (representativeText.length() > static_cast<uint64_t>(KRAnnotationMaxRepresentativeTextLength)
        || representativeText == selectedText)
        return pf::String();
    return representativeText;
}

// MARK: Predicates

pf::PredicateRef KRAnnotation::predicateForAnnotationWithUUID(const pf::String& uuid, const pf::String& assetID)
{
    // With an asset ID the pair identifies the annotation, whatever its type. Without one, the
    // search spans all assets and leaves out the global type. Deleted annotations are not filtered
    // in either case.
    if (!assetID.isNull())
        return pf::Predicate::withFormat("annotationAssetID == %@ AND annotationUuid == %@", assetID, uuid);
    return pf::Predicate::withFormat("annotationUuid == %@ AND annotationType != %d ", uuid, globalAnnotationType);
}

pf::PredicateRef KRAnnotation::predicateForAnnotationsWithUUIDInList(
    const std::vector<pf::String>& uuids, const pf::String& assetID)
{
    pf::Array list(valuesOf(uuids));
    if (!assetID.isNull())
        return pf::Predicate::withFormat("annotationUuid IN %@ AND annotationAssetID == %@", list, assetID);
    return pf::Predicate::withFormat("annotationUuid IN %@ AND annotationType != %d", list, globalAnnotationType);
}

// The flag is folded into the format instead of building two predicates. True gives "1 == 1",
// which lets every row pass, and false gives "1 == 0", so only rows with annotationDeleted == 0
// remain. The predicates below that take includingDeleted use the same clause.
pf::PredicateRef KRAnnotation::predicateForAllAnnotationsIncludingDeleted(bool includingDeleted)
{
    return pf::Predicate::withFormat("(1 == %d OR annotationDeleted == 0)", includingDeleted ? 1 : 0);
}

pf::PredicateRef KRAnnotation::predicateForAnnotationsWithAssetID(const pf::String& assetID, bool includingDeleted)
{
    return pf::Predicate::withFormat(
        "annotationAssetID == %@ AND (1 == %d OR annotationDeleted == 0)", assetID, includingDeleted ? 1 : 0);
}

pf::PredicateRef KRAnnotation::predicateForAnnotationsWithAssetIDInList(
    const std::vector<pf::String>& assetIDs, bool includingDeleted)
{
    return pf::Predicate::withFormat("annotationAssetID IN %@ AND (1 == %d OR annotationDeleted == 0)",
        pf::Array(valuesOf(assetIDs)), includingDeleted ? 1 : 0);
}

// Takes no includingDeleted argument: deleted annotations are always left out here.
pf::PredicateRef KRAnnotation::predicateForGlobalAnnotationWithAssetID(const pf::String& assetID)
{
    return pf::Predicate::withFormat(
        "annotationAssetID == %@ AND annotationType == %d AND annotationDeleted == 0", assetID, globalAnnotationType);
}

pf::PredicateRef KRAnnotation::predicateForUserAnnotationsWithAssetID(const pf::String& assetID, bool includingDeleted)
{
    return pf::Predicate::withFormat("annotationAssetID == %@ AND annotationType IN %@ AND (1 == %d OR "
                                     "annotationDeleted == 0)",
        assetID, pf::Array(userAnnotationTypeValues()), includingDeleted ? 1 : 0);
}

pf::PredicateRef KRAnnotation::predicateForUserAnnotationsWithAssetIDInList(
    const std::vector<pf::String>& assetIDs, bool includingDeleted)
{
    return pf::Predicate::withFormat("annotationAssetID IN (%@) AND annotationType IN (%@) and (1 == %d OR "
                                     "annotationDeleted == 0)",
        pf::Array(valuesOf(assetIDs)), pf::Array(userAnnotationTypeValues()), includingDeleted ? 1 : 0);
}

// MARK: Fetches

std::optional<std::vector<std::shared_ptr<KRAnnotation>>> KRAnnotation::annotationsForPredicate(
    const pf::PredicateRef& predicate, pf::ManagedObjectContext& context)
{
    auto objects = ManagedObjectContext_GVAdditions::entity(
        context, entityName, predicate, KRAnnotationKeys::annotationCreationDate(), true, 0);
    if (!objects)
        return std::nullopt;
    return annotationsOf(*objects);
}

std::shared_ptr<KRAnnotation> KRAnnotation::annotationWithUUID(
    const pf::String& uuid, const pf::String& assetID, pf::ManagedObjectContext& context)
{
    auto annotations = annotationsForPredicate(predicateForAnnotationWithUUID(uuid, assetID), context);
    // Should several objects match, the last one in creation date order is taken. A failed fetch
    // and no match both give nullptr.
    return annotations && !annotations->empty() ? annotations->back() : nullptr;
}

std::optional<std::vector<std::shared_ptr<KRAnnotation>>> KRAnnotation::annotationsForAssetID(
    const pf::String& assetID, bool includingDeleted, pf::ManagedObjectContext& context)
{
    return annotationsForPredicate(predicateForAnnotationsWithAssetID(assetID, includingDeleted), context);
}

std::optional<std::vector<std::shared_ptr<KRAnnotation>>> KRAnnotation::annotationsWithAssetIDInList(
    const std::vector<pf::String>& assetIDs, bool includingDeleted, pf::ManagedObjectContext& context)
{
    return annotationsForPredicate(predicateForAnnotationsWithAssetIDInList(assetIDs, includingDeleted), context);
}

std::optional<std::vector<std::shared_ptr<KRAnnotation>>> KRAnnotation::annotationsWithUUIDInList(
    const std::vector<pf::String>& uuids, const pf::String& assetID, pf::ManagedObjectContext& context)
{
    return annotationsForPredicate(predicateForAnnotationsWithUUIDInList(uuids, assetID), context);
}

std::shared_ptr<KRAnnotation> KRAnnotation::globalAnnotationForAssetID(
    const pf::String& assetID, pf::ManagedObjectContext& context)
{
    auto annotations = annotationsForPredicate(predicateForGlobalAnnotationWithAssetID(assetID), context);
    return annotations && !annotations->empty() ? annotations->back() : nullptr;
}

// Returns rows of chosen columns instead of managed objects, with duplicate rows removed. A null
// context gives an empty optional.
std::optional<pf::Array> KRAnnotation::dictionaryResultsForAssetsWithPredicate(const pf::PredicateRef& predicate,
    const std::vector<pf::PropertyToFetch>& properties, pf::ManagedObjectContext* context)
{
    if (!context)
        return std::nullopt;
    pf::FetchRequest request(entityName);
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setPropertiesToFetch(properties);
    request.setReturnsDistinctResults(true);
    request.setPredicate(predicate);
    return context->executeFetchRequest(request);
}

pf::String KRAnnotation::maxModificationDateColumnName()
{
    return "maxModificationDate";
}

pf::PropertyToFetch KRAnnotation::maxExpressionDescriptionForProperty(
    const pf::String& property, const pf::String& expressionName)
{
    // The result type is left undefined because it depends on the property; a caller that needs
    // typed values sets it on the returned description.
    return pf::PropertyToFetch(expressionName, pf::Expression::function("max:", { pf::Expression::keyPath(property) }),
        AttributeType::Undefined);
}

pf::PropertyToFetch KRAnnotation::maxModificationDateExpressionDescription()
{
    pf::PropertyToFetch description = maxExpressionDescriptionForProperty(
        KRAnnotationKeys::annotationModificationDate(), maxModificationDateColumnName());
    // Declares the result as a date. The functions that read this column accept only date values
    // and would otherwise skip the row.
    description.expressionResultType = AttributeType::Date;
    return description;
}

// Maps each asset ID to its newest system modification date. A null context gives an empty
// optional, while a failed fetch gives an empty dictionary.
std::optional<pf::Dictionary> KRAnnotation::maxModificationDateForAssetsWithPredicate(
    const pf::PredicateRef& predicate, pf::ManagedObjectContext* context)
{
    if (!context)
        return std::nullopt;
    // Grouping by the asset alone gives each asset's maximum in one row.
    pf::FetchRequest request(entityName);
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({ maxModificationDateExpressionDescription(), KRAnnotationKeys::annotationAssetID() });
    request.setPropertiesToGroupBy({ KRAnnotationKeys::annotationAssetID() });
    request.setReturnsDistinctResults(true);
    request.setPredicate(predicate);
    pf::Dictionary result;
    auto rows = context->executeFetchRequest(request);
    if (!rows)
        return result;
    for (const auto& row : *rows) {
        const pf::Dictionary& values = row.dictionaryValue();
        const pf::Value& assetID = values[KRAnnotationKeys::annotationAssetID()];
        const pf::Value& date = values[maxModificationDateColumnName()];
        // Annotations without an asset ID form a group of their own, which has no usable key and
        // is skipped.
        if (assetID.isString() && date.isDate())
            result.set(assetID.stringValue(), date);
    }
    return result;
}

// Maps each asset ID to the whole fetched row with the highest version, not to the bare version
// string, so callers must read the version column from the value. A failed fetch is logged and
// gives an empty dictionary.
std::optional<pf::Dictionary> KRAnnotation::maxAnnotationVersionForAssetsWithPredicate(
    const pf::PredicateRef& predicate, pf::ManagedObjectContext* context)
{
    if (!context)
        return std::nullopt;
    pf::FetchRequest request(entityName);
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({ KRAnnotationKeys::annotationAssetID(), kKRAnnotationAnnotationVersionKey });
    // Grouping by asset and version gives one row for each distinct pair. The maximum is picked in
    // the loop below because the column is text, where "10" would sort before "9".
    request.setPropertiesToGroupBy({ KRAnnotationKeys::annotationAssetID(), kKRAnnotationAnnotationVersionKey });
    request.setReturnsDistinctResults(true);
    request.setPredicate(predicate);
    pf::ErrorRef error;
    auto rows = context->executeFetchRequest(request, &error);
    pf::Dictionary result;
    if (!rows) {
        GVLogger::sharedLogger()->logFile("KRAnnotation.cpp", __LINE__, "Failed to fetch annotations {%@}",
            error ? error->description() : pf::String("(null)"));
        return result;
    }
    // Versions are compared as numbers ("10" after "9"); a row without a version never replaces one with a version.
    for (const auto& row : *rows) {
        const pf::Dictionary& values = row.dictionaryValue();
        const pf::Value& assetID = values[KRAnnotationKeys::annotationAssetID()];
        if (!assetID.isString())
            continue;
        const pf::Value& version = values[kKRAnnotationAnnotationVersionKey];
        const pf::Value* kept = result.get(assetID.stringValue());
        if (kept) {
            const pf::Value& keptVersion = kept->dictionaryValue()[kKRAnnotationAnnotationVersionKey];
            if (!version.isString())
                continue;
            // The kept row is replaced only when its version is strictly lower. With "9" kept and
            // "10" arriving the order is ascending, so the new row is stored; equal versions keep
            // the first.
            if (keptVersion.isString()
                && keptVersion.stringValue().compare(version.stringValue(), pf::Numeric) != pf::OrderedAscending)
                continue;
        }
        result.set(assetID.stringValue(), row);
    }
    return result;
}

// No grouping is requested, so the maximum covers all annotations, deleted ones included. With no
// date to report the value is not a date, and the result is empty.
std::optional<pf::Date> KRAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(
    pf::ManagedObjectContext& context)
{
    auto rows = dictionaryResultsForAssetsWithPredicate(
        pf::Predicate::truePredicate(), { maxModificationDateExpressionDescription() }, &context);
    if (!rows || rows->empty())
        return std::nullopt;
    const pf::Value& date = rows->back().dictionaryValue()[maxModificationDateColumnName()];
    if (!date.isDate())
        return std::nullopt;
    return date.dateValue();
}

// MARK: Display strings

std::shared_ptr<pf::MutableAttributedString> KRAnnotation::annotatedAttributedStringWithString(
    const pf::String& text, int32_t annotationStyle, pf::Range range)
{
    auto result = std::make_shared<pf::MutableAttributedString>(text);
    // A missing, empty or out-of-bounds range leaves the text without the style attribute instead
    // of raising.
    if (range.found() && range.length > 0 && range.end() <= text.length())
        result->addAttribute(kKRAnnotationStyleAttributeName, pf::Value(annotationStyle), range);
    return result;
}

// Answers whether the selection is impossible to place with certainty. Empty text on either side
// counts as yes, which makes the caller show the selection alone. A selection that does not occur
// at all gives false, and the caller's own search has to catch that case.
bool KRAnnotation::isSelectedTextRepeatedInRepresentativeTextForAnnotation(const KRAnnotationProtocol& annotation)
{
    pf::String representative = annotation.annotationRepresentativeText();
    pf::String selected = annotation.annotationSelectedText();
    if (representative.isEmpty() || selected.isEmpty())
        return true;
    return String_KRAnnotationExtras::kr_occurrenceCountOfString(representative, selected) > 1;
}

// Tries to begin the text after a punctuation mark. possibleLength limits the distance from the
// cut to the end of the selection, not the length of the result, since the text after the
// selection is kept. On entry the range locates the selection in the sentence; on success it
// locates it in the returned text.
pf::String KRAnnotation::clauseForSelectedTextForAnnotation(const KRAnnotationProtocol& annotation,
    const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange)
{
    if (!highlightedRange)
        pf::throwInvalidParameter("highlightedRange");
    uint64_t end = highlightedRange->end();
    if (end == 0 || !highlightedRange->found())
        return pf::String();
    end = std::min<uint64_t>(end, sentence.length());
    uint64_t start = 0;
    // Steps from mark to mark until the rest fits. In "Well, yes, it was a cold night" with "cold
    // night" selected, the end is 30. For a limit of 22, the first comma gives start 5, leaving
    // 25, which is too long; the second gives 10, leaving 20. The trimmed cut is "it was a cold
    // night" and the range becomes {9, 10}.
    do {
        if (start >= end)
            return pf::String();
        // Searching only up to the end of the selection keeps start at or below end, so the
        // unsigned subtraction in the loop condition cannot wrap.
        pf::Range found
            = sentence.findCharacter(pf::CharacterSet::punctuation(), pf::NoCompareOptions, { start, end - start });
        if (!found.found())
            return pf::String();
        start = found.end();
    } while (end - start > possibleLength);
    return finishCut(sentence.substring(start), annotation, highlightedRange);
}

// Used when no punctuation mark gives a short enough start. The range argument has the same
// meaning as in the clause method and is left unchanged when null is returned.
pf::String KRAnnotation::wordsForSelectedTextForAnnotation(const KRAnnotationProtocol& annotation,
    const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange)
{
    if (!highlightedRange)
        pf::throwInvalidParameter("highlightedRange");
    if (!highlightedRange->found())
        return pf::String();
    uint64_t end = std::min<uint64_t>(highlightedRange->end(), sentence.length());
    std::optional<uint64_t> wordStart;
    pf::enumerateSubstrings(sentence, { 0, end },
        pf::StringEnumerationByWords | pf::StringEnumerationSubstringNotRequired,
        [&](const pf::String&, pf::Range word, pf::Range, bool& stop) {
            // Words arrive in order, so the first one that fits keeps the most text before the
            // selection. With an end of 30 and a limit of 12, it is the first word starting at 18
            // or later.
            if (end - word.location <= possibleLength) {
                wordStart = word.location;
                stop = true;
            }
        });
    if (!wordStart)
        return pf::String();
    return finishCut(sentence.substring(*wordStart), annotation, highlightedRange);
}

// The last resort, for text with no usable word boundary: it cuts exactly possibleLength units
// before the end of the selection, even inside a word.
pf::String KRAnnotation::lettersForSelectedTextForAnnotation(const KRAnnotationProtocol& annotation,
    const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange)
{
    if (!highlightedRange)
        pf::throwInvalidParameter("highlightedRange");
    if (!highlightedRange->found())
        return pf::String();
    uint64_t end = std::min<uint64_t>(highlightedRange->end(), sentence.length());
    // Nothing needs cutting when the selection already ends within the limit. The check also keeps
    // the subtraction below from wrapping around.
    if (end <= possibleLength)
        return pf::String();
    return finishCut(sentence.substring(end - possibleLength), annotation, highlightedRange);
}

// Produces the text to show for an annotation with the selection marked by its style. It prefers
// the full surrounding text, then a start at a clause, a word or a letter, and finally the
// selection alone.
std::shared_ptr<pf::MutableAttributedString> KRAnnotation::annotatedAttributedStringForAnnotation(
    const KRAnnotationProtocol& annotation, uint64_t possibleLength)
{
    using String_KRAnnotationExtras::flattenedAnnotationString;
    pf::Range range = pf::NotFoundRange;
    pf::String sentence = flattenedAnnotationString(annotation.annotationRepresentativeText());
    pf::String selected = flattenedAnnotationString(annotation.annotationSelectedText());
    pf::String text = selected;
    auto useWholeSelection = [&] {
        text = selected;
        range = { 0, selected.length() };
    };

    // A selection that fills the limit leaves no room for context, and one that occurs more than
    // once cannot be placed, so both are shown alone.
    if (selected.length() >= possibleLength || isSelectedTextRepeatedInRepresentativeTextForAnnotation(annotation)) {
        useWholeSelection();
    } else {
        range = sentence.find(selected, pf::Literal);
        if (!range.found()) {
            useWholeSelection();
        } else if (range.end() <= possibleLength) {
            // Only the end of the selection is compared with the limit. Text after it is kept in
            // full, so the result may be longer than possibleLength.
            text = sentence;
        } else {
            // The three methods run from the most readable cut to the crudest. Each leaves the
            // range alone when it returns null, so the next one still starts from the position in
            // the full sentence.
            pf::String cut = clauseForSelectedTextForAnnotation(annotation, sentence, possibleLength, &range);
            if (cut.isNull())
                cut = wordsForSelectedTextForAnnotation(annotation, sentence, possibleLength, &range);
            if (cut.isNull())
                cut = lettersForSelectedTextForAnnotation(annotation, sentence, possibleLength, &range);
            // A cut in which the selection could not be found again would have nothing to mark, so
            // the selection is shown without context.
            if (cut.isNull() || !range.found()) {
                useWholeSelection();
            } else {
                pf::String mark = ellipsis();
                // The mark goes in front of the cut, so the selection moves right by its length. A
                // location of 9 becomes 10 with a one-character ellipsis.
                range.location += mark.length();
                text = mark + cut;
            }
        }
    }
    // With no selected text the representative text is shown unflattened and marked from start to
    // end.
    if (text.isEmpty()) {
        text = annotation.annotationRepresentativeText();
        range = { 0, text.length() };
    }
    if (text.isNull())
        return nullptr;
    // One character replaces one character, so the range computed before the replacement still
    // fits.
    return annotatedAttributedStringWithString(text.replacing("\r", "\n"), annotation.annotationStyle(), range);
}

// Returns the selected text with an ellipsis on a side where it starts or stops in the middle of a
// sentence. A valid stored range is preferred because it can tell repeated passages apart.
pf::String KRAnnotation::contextAwareSelectedTextFromAnnotation(const KRAnnotationProtocol& annotation)
{
    pf::String representative = annotation.annotationRepresentativeText();
    std::optional<pf::Range> range;
    auto synced = annotation.optionalAnnotationSelectedTextRange();
    // The stored range comes from another device: it is used only when it lies inside this text.
    if (synced && synced->found() && !representative.isEmpty() && synced->location <= representative.length()
        && synced->length <= representative.length() - synced->location)
        range = *synced;
    if (!range) {
        pf::String selected = annotation.annotationSelectedText();
        // Without a stored range the selection must occur exactly once. With no occurrence or
        // several, its sentence is unknown and the plain selection is returned.
        if (representative.isEmpty() || representative == selected
            || String_KRAnnotationExtras::kr_occurrenceCountOfString(representative, selected) != 1)
            return selected;
        range = representative.find(selected, pf::Literal);
    }

    pf::String mark = ellipsis();
    pf::String part = representative.substring(*range);
    pf::String result = part;
    const auto& nonWhite = pf::CharacterSet::whitespaceAndNewlines().inverted();
    // Each sentence of the selection is matched to the sentence of the full text that contains its
    // start. Sentences selected in full add no mark, so in a longer selection the marks come from
    // a partial first or last sentence.
    pf::enumerateSubstrings(part, { 0, part.length() }, pf::StringEnumerationBySentences,
        [&](const pf::String&, pf::Range partSentence, pf::Range, bool&) {
            uint64_t h = range->location + partSentence.location;
            uint64_t length = partSentence.length;
            pf::enumerateSubstrings(representative, { 0, representative.length() },
                pf::StringEnumerationBySentences | pf::StringEnumerationSubstringNotRequired,
                [&](const pf::String&, pf::Range, pf::Range enclosing, bool& stop) {
                    uint64_t s = enclosing.location;
                    uint64_t m = enclosing.length;
                    // Testing s <= h first keeps the unsigned h - s from wrapping. The enclosing
                    // range includes the space between sentences, so a start that falls in such a
                    // gap still finds its sentence.
                    if (!(s <= h && h - s < m))
                        return;
                    stop = true;
                    pf::String sentence = representative.substring(enclosing);
                    if (h > s) {
                        pf::Range first = sentence.findCharacter(nonWhite);
                        // The mark is added only if something other than white space precedes the
                        // selection in its sentence; skipped leading blanks do not count as
                        // omitted text.
                        if (first.found() && s + first.location < h)
                            result = mark + result;
                    }
                    if (h + length < s + m) {
                        pf::Range last = sentence.findCharacter(nonWhite, pf::Backwards);
                        if (!last.found())
                            return;
                        uint64_t lastEnd = s + last.location + last.length;
                        if (lastEnd <= h + length)
                            return;
                        pf::String rest = representative.substring({ h + length, lastEnd - (h + length) });
                        // A lone closing mark is appended as it is, since an ellipsis would
                        // replace a single character. In "It was cold. We left." selecting "was
                        // cold" leaves "." and gives "…was cold.", while selecting "was" leaves "
                        // cold." and gives "…was…".
                        if (rest.length() == 1 && pf::CharacterSet::punctuation().contains(rest.characterAt(0)))
                            result = result + rest;
                        else
                            result = result + mark;
                    }
                });
        });
    return result;
}
