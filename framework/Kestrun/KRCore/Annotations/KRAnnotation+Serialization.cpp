/*
 * Turns annotations into dictionaries and back, in a modern form keyed by attribute names and a
 * legacy form with its own keys and type numbers. Single annotations are written from the object,
 * while bulk export builds dictionaries straight from fetches. Both forms carry dates as whole
 * seconds since 1970 and send less for a tombstone. In a batch merge, incoming dictionaries are
 * checked for value kinds, tombstone age and asset, matched to a local annotation, and applied
 * only when their modification second is later. The readers set the modification dates last,
 * because other setters move them.
 */
#include "framework/Kestrun/KRCore/Annotations/GVUserDataCull.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <zlib.h>

namespace {

using Kind = pf::Value::Kind;

constexpr double unixOffset = pf::Date::UnixToReferenceInterval;
// The last second a date can hold (4001-01-01), in seconds since 1970.
constexpr double latestUnixSecond = 63113904000.0 + unixOffset;

// Absent dates, dates before 1970 and NaN all give 0, which GVUserDataCull treats as untrusted.
// Fractions are dropped, so 1700000000.9 becomes 1700000000. The upper cap keeps the cast in range
// and the result within what fitsDate accepts.
uint64_t unixSeconds(const std::optional<pf::Date>& date)
{
    if (!date)
        return 0;
    double seconds = std::floor(date->timeIntervalSinceReferenceDate() + unixOffset);
    if (!(seconds > 0))
        return 0;
    return static_cast<uint64_t>(std::fmin(seconds, latestUnixSecond));
}

pf::Value unixSecondsValue(const std::optional<pf::Date>& date)
{
    return pf::Value(static_cast<unsigned long long>(unixSeconds(date)));
}

pf::Date dateFromUnixSeconds(const pf::Value& value)
{
    return pf::Date::fromUnixTime(static_cast<double>(value.uint64Value()));
}

// A Bool counts as a number, so a flag such as deletedFlag passes whether it arrives as true or as
// 1.
bool isNumber(const pf::Value& value)
{
    return value.kind() == Kind::Bool || value.kind() == Kind::Int64 || value.kind() == Kind::UInt64
        || value.kind() == Kind::Double;
}

// A number of whole seconds since 1970 that a date can hold.
bool fitsDate(const pf::Value& value)
{
    if (!isNumber(value))
        return false;
    if (value.kind() == Kind::Int64)
        return value.int64Value() >= 0 && static_cast<double>(value.int64Value()) <= latestUnixSecond;
    if (value.kind() == Kind::UInt64)
        return static_cast<double>(value.uint64Value()) <= latestUnixSecond;
    double seconds = value.doubleValue();
    return std::isfinite(seconds) && seconds >= 0 && seconds <= latestUnixSecond;
}

bool present(const pf::Value* value)
{
    return value && !value->isNoneOrNull();
}

const pf::Value* valueFor(const pf::Dictionary& dictionary, const pf::String& key)
{
    const pf::Value* value = dictionary.get(key);
    return present(value) ? value : nullptr;
}

pf::String stringFor(const pf::Dictionary& dictionary, const pf::String& key)
{
    const pf::Value* value = valueFor(dictionary, key);
    return value ? value->stringValue() : pf::String();
}

enum class Expected { String, Number, Date, Data };

// The kinds the legacy keys carry.
const std::unordered_map<pf::String, Expected>& legacyKinds()
{
    // annotationIsUnderline has the same name in both forms, so it appears here beside the legacy
    // names. A key left out of this table falls to modernKind and, if unknown there as well, goes
    // unchecked.
    static const std::unordered_map<pf::String, Expected> kinds {
        { "bookDatabaseKey", Expected::String },
        { "date", Expected::Date },
        { "ordinal", Expected::Number },
        { "type", Expected::Number },
        { "lastModification", Expected::Date },
        { "lastUserModification", Expected::Date },
        { "highlightColor", Expected::Number },
        { KRAnnotationKeys::annotationIsUnderline(), Expected::Number },
        { "locationBPlist", Expected::Data },
        { "text", Expected::String },
        { "textualContext", Expected::String },
        { "deletedFlag", Expected::Number },
        { "serverSyncUniqueId", Expected::String },
        { "annotation", Expected::String },
    };
    return kinds;
}

std::optional<Expected> modernKind(const pf::String& key)
{
    // Built once from the managed object model, so an attribute added to the entity is checked
    // without a change to a list here.
    static const std::unordered_map<pf::String, Expected> kinds = [] {
        std::unordered_map<pf::String, Expected> map;
        auto model = KRAnnotation::makeManagedObjectModel();
        for (const auto& attribute : model->entity(KRAnnotation::entityName)->attributes()) {
            switch (attribute->attributeType()) {
            case pf::AttributeType::String:
                map[attribute->name()] = Expected::String;
                break;
            case pf::AttributeType::Date:
                map[attribute->name()] = Expected::Date;
                break;
            case pf::AttributeType::Binary:
                map[attribute->name()] = Expected::Data;
                break;
            // Every other attribute type is expected as a number, so a new type that is not
            // numeric needs its own case.
            default:
                map[attribute->name()] = Expected::Number;
                break;
            }
        }
        return map;
    }();
    auto found = kinds.find(key);
    if (found == kinds.end())
        return std::nullopt;
    return found->second;
}

bool hasKind(const pf::Value& value, Expected expected)
{
    switch (expected) {
    case Expected::String:
        return value.isString();
    case Expected::Number:
        return isNumber(value);
    case Expected::Date:
        return fitsDate(value);
    case Expected::Data:
        return value.isData();
    }
    return false;
}

// The map of the legacy-compatible bulk form.
const KRAnnotationPropertyNameMap& legacyMap()
{
    // A string renames a property, std::monostate leaves it out and a PropertyToFetch computes it.
    // The creator can be left out since the reader takes a missing one as
    // kKRAnnotationCreatorIdentifier_Pagrin, and bookDatabaseKey then selects the legacy reader.
    static const KRAnnotationPropertyNameMap map = [] {
        KRAnnotationPropertyNameMap built {
            { KRAnnotationKeys::annotationAssetID(), pf::String("bookDatabaseKey") },
            { KRAnnotationKeys::annotationCreationDate(), pf::String("date") },
            { KRAnnotationKeys::annotationModificationDate(), pf::String("lastModification") },
            { KRAnnotationKeys::annotationDeleted(), pf::String("deletedFlag") },
            { KRAnnotationKeys::annotationStyle(), pf::String("highlightColor") },
            { KRAnnotationKeys::plLocationRangeStart(), pf::String("ordinal") },
            { KRAnnotationKeys::annotationUuid(), pf::String("serverSyncUniqueId") },
            { KRAnnotationKeys::annotationSelectedText(), pf::String("text") },
            { KRAnnotationKeys::annotationRepresentativeText(), pf::String("textualContext") },
            { KRAnnotationKeys::annotationNote(), pf::String("annotation") },
            { KRAnnotationKeys::plUserData(), pf::String("locationBPlist") },
            { KRAnnotationKeys::annotationCreatorIdentifier(), std::monostate() },
            { KRAnnotationKeys::plAbsolutePhysicalLocation(), std::monostate() },
            { KRAnnotationKeys::plLocationRangeEnd(), std::monostate() },
        };
        // Without these entries the columns would be fetched under their own names, since an
        // unmapped property passes through.
        for (int column = 1; column <= 12; ++column)
            built[pf::format("futureProofing%d", column)] = std::monostate();
        // The bookmark type map as arithmetic: 1 -> 2, 2 -> 3, 3 -> 1.
        auto type = pf::Expression::function("add:to:",
            { pf::Expression::function("modulus:by:",
                  { pf::Expression::function("add:to:",
                        { pf::Expression::keyPath(KRAnnotationKeys::annotationType()),
                            pf::Expression::constantValue(pf::Value(3)) }),
                      pf::Expression::constantValue(pf::Value(3)) }),
                pf::Expression::constantValue(pf::Value(1)) });
        // Type 1 gives (1 + 3) mod 3 + 1 = 2, and type 3 gives (3 + 3) mod 3 + 1 = 1. For types 1
        // to 3 this must agree with bookmarkTypeFromAnnotationType, which does the same mapping
        // for single annotations.
        built[KRAnnotationKeys::annotationType()] = pf::PropertyToFetch("type", type, pf::AttributeType::Integer32);
        return built;
    }();
    return map;
}

std::vector<pf::String> concatenated(std::initializer_list<const std::vector<pf::String>*> lists)
{
    std::vector<pf::String> all;
    for (const auto* list : lists)
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

} // namespace

const std::vector<pf::String>& KRAnnotation::requiredKeysForDictionaryRepresentation()
{
    // These are sent for live annotations and tombstones alike. Being required is not enforced:
    // the modern writer and reader both skip a null value. annotationDeleted must stay in this
    // list, because the modern reader needs it set before it decides on the optional keys.
    static const std::vector<pf::String> keys { KRAnnotationKeys::annotationUuid(),
        KRAnnotationKeys::annotationAssetID(), KRAnnotationKeys::annotationCreatorIdentifier(),
        KRAnnotationKeys::annotationDeleted(), KRAnnotationKeys::annotationType(), KRAnnotationKeys::annotationNote(),
        KRAnnotationKeys::plLocationRangeStart() };
    return keys;
}

const std::vector<pf::String>& KRAnnotation::dateKeysForDictionaryRepresentation()
{
    // Kept apart from the other keys because dates are converted to seconds on the way out and
    // must be assigned after the other setters on the way in.
    static const std::vector<pf::String> keys { KRAnnotationKeys::annotationCreationDate(),
        KRAnnotationKeys::annotationModificationDate() };
    return keys;
}

const std::vector<pf::String>& KRAnnotation::optionalKeysForDictionaryRepresentation()
{
    // Left out of tombstones. futureProofing6 is among the generated names, and the modern reader
    // also uses it as the user modification date.
    static const std::vector<pf::String> keys = [] {
        std::vector<pf::String> built { KRAnnotationKeys::annotationLocation(),
            KRAnnotationKeys::annotationRepresentativeText(), KRAnnotationKeys::annotationSelectedText(),
            KRAnnotationKeys::annotationStyle(), KRAnnotationKeys::annotationIsUnderline(),
            KRAnnotationKeys::plLocationRangeEnd(), KRAnnotationKeys::plAbsolutePhysicalLocation(),
            KRAnnotationKeys::plStorageUUID(), KRAnnotationKeys::plUserData() };
        for (int column = 1; column <= 12; ++column)
            built.push_back(pf::format("futureProofing%d", column));
        return built;
    }();
    return keys;
}

// Inverse of bookmarkTypeFromAnnotationType for 1 to 3: bookmark type 1 becomes 3, which goes back
// to 1. The 0 for an unknown number tells Pagrin_deserializeFromDictionary to pick a type from the
// text.
int32_t KRAnnotation::annotationTypeFromBookmarkType(int64_t bookmarkType)
{
    switch (bookmarkType) {
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

pf::Value KRAnnotation::bookmarkTypeFromAnnotationType(int64_t annotationType)
{
    switch (annotationType) {
    case 1:
        return pf::Value(2);
    case 2:
        return pf::Value(3);
    case 3:
        return pf::Value(1);
    default:
        return pf::Value(0);
    }
}

// Colours 1 to 5 keep their number; anything else, such as 6 or -1, becomes 0.
int32_t KRAnnotation::annotationStyleFromBookmarkColor(int64_t color)
{
    return color >= 1 && color <= 5 ? static_cast<int32_t>(color) : 0;
}

pf::Value KRAnnotation::bookmarkColorFromAnnotationStyle(int64_t style)
{
    return pf::Value(style >= 1 && style <= 5 ? static_cast<int>(style) : 0);
}

// A null identifier is accepted, while an empty one gets no such exception.
// deserializeFromDictionary passes neither, since
// annotationCreatorIdentifierFromDictionaryRepresentation fills in the default first.
bool KRAnnotation::isZBBookmarkCreatorIdentifier(const pf::String& identifier)
{
    return identifier.isNull() || identifier == kKRAnnotationCreatorIdentifier_Pagrin
        || identifier == "com.vornel.Pagrin";
}

// MARK: Writing

pf::Dictionary KRAnnotation::krAnnotationDictionaryRepresentation() const
{
    // Writes the modern form without changing the annotation, unlike
    // Pagrin_dictionaryRepresentation. Null values are left out, so the modern reader, which skips
    // missing keys, keeps whatever value it already had.
    pf::Dictionary dictionary;
    auto add = [&](const pf::String& key) {
        pf::Value value = valueForKey(key);
        if (!value.isNoneOrNull())
            dictionary.set(key, std::move(value));
    };
    for (const auto& key : requiredKeysForDictionaryRepresentation())
        add(key);
    for (const auto& key : dateKeysForDictionaryRepresentation()) {
        auto date = dateForKey(key);
        if (date)
            dictionary.set(key, unixSecondsValue(date));
    }
    // A tombstone carries identity, type, note, position and dates, but not the text, style or
    // location data.
    if (!annotationDeleted()) {
        for (const auto& key : optionalKeysForDictionaryRepresentation())
            add(key);
    }
    return dictionary;
}

// Writes the legacy form and may change the annotation while doing so: a missing range start
// becomes 0, a missing modification date is copied from the creation date and a missing uuid is
// generated. Call it only where writing to the object is allowed.
pf::Dictionary KRAnnotation::Pagrin_dictionaryRepresentation()
{
    pf::Dictionary dictionary;
    if (!annotationAssetID().isNull())
        dictionary.set("bookDatabaseKey", annotationAssetID());
    if (annotationCreationDate())
        dictionary.set("date", unixSecondsValue(annotationCreationDate()));
    if (!plLocationRangeStart())
        setPlLocationRangeStart(0);
    dictionary.set("ordinal", pf::Value(static_cast<long long>(plLocationRangeStart().value_or(0))));
    dictionary.set("type", bookmarkTypeFromAnnotationType(annotationType()));
    if (!annotationModificationDate())
        setAnnotationModificationDate(annotationCreationDate());
    dictionary.set("lastModification", unixSecondsValue(annotationModificationDate()));
    if (auto userDate = userModificationDate())
        dictionary.set("lastUserModification", unixSecondsValue(userDate));
    if (!annotationDeleted()) {
        dictionary.set("highlightColor", bookmarkColorFromAnnotationStyle(annotationStyle()));
        dictionary.set(KRAnnotationKeys::annotationIsUnderline(), pf::Value(annotationIsUnderline()));
        if (!plUserData().isNull())
            dictionary.set("locationBPlist", plUserData());
        // The context is prepared from the already optimized selected text, so these two calls
        // must stay in this order.
        pf::String selected = optimizedSelectedTextForSerialization(annotationSelectedText());
        pf::String context = optimizedRepresentativeTextForSerialization(annotationRepresentativeText(), selected);
        // A live annotation of type 2 gets a textualContext key even without context; the legacy
        // reader turns the empty text back into null.
        if (context.isNull() && annotationType() == 2)
            context = "";
        if (!selected.isNull())
            dictionary.set("text", selected);
        if (!context.isNull())
            dictionary.set("textualContext", context);
    }
    dictionary.set("deletedFlag", pf::Value(annotationDeleted()));
    dictionary.set("serverSyncUniqueId", validateAnnotationUuid());
    if (!annotationNote().isNull())
        dictionary.set("annotation", annotationNote());
    return dictionary;
}

// Two things must hold: the creator passes isZBBookmarkCreatorIdentifier, and the version is
// missing or below version 3. The comparison is numeric, so "10" comes after "3", which plain text
// order would reverse.
bool KRAnnotation::doesSerializeAs_Pagrin() const
{
    if (!isZBBookmarkCreatorIdentifier(annotationCreatorIdentifier()))
        return false;
    pf::String version = annotationVersion();
    return version.isNull() || version.compare(kKRAnnotationVersion_3, pf::Numeric) == pf::OrderedAscending;
}

bool KRAnnotation::usesLegacySerializationMethod() const
{
    return doesSerializeAs_Pagrin();
}

// A live annotation is valid at any age. A tombstone expires after 90 days, but one without a
// modification date gives timestamp 0, which is untrusted and so keeps it.
bool KRAnnotation::isValidForSerialization() const
{
    if (!annotationDeleted())
        return true;
    return GVUserDataCull::isTimestampNewerThanMaxDeletedAge(unixSeconds(annotationModificationDate()));
}

// Returns the uuid, creating and storing one if it is empty. Outside the global type, the
// generated text depends only on the creation second and plUserData, so copies that agree on both
// get the same uuid. A creation second of 1300000000 without user data gives
// "1300000000-crc32(00000000)".
pf::String KRAnnotation::validateAnnotationUuid()
{
    pf::String uuid = annotationUuid();
    if (!uuid.isEmpty())
        return uuid;
    if (annotationType() == globalAnnotationType) {
        // This fixed name is the same for each asset, so it cannot tell global annotations apart;
        // mergeServerAnnotations looks the global one up by asset id instead.
        uuid = "Reading Location";
    } else {
        double created = annotationCreationDate()
            ? std::floor(annotationCreationDate()->timeIntervalSinceReferenceDate() + unixOffset)
            : 0;
        // The value must fit "%d": a second past 2147483647 is clamped to it, and NaN or infinity
        // becomes 0 before the cast.
        int32_t seconds = std::isfinite(created)
            ? static_cast<int32_t>(std::clamp(created, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)))
            : 0;
        pf::Data data = plUserData();
        uLong crc = 0;
        if (!data.isNull() && data.length() > 0)
            crc = crc32(0, reinterpret_cast<const Bytef*>(data.bytes()), static_cast<uInt>(data.length()));
        uuid = pf::format("%d-crc32(%08x)", seconds, static_cast<unsigned>(crc));
    }
    setAnnotationUuid(uuid);
    return uuid;
}

pf::Array KRAnnotation::dictionaryRepresentationsForAnnotations(const std::vector<KRAnnotationRef>& annotations)
{
    // The list form uses the modern keys for each annotation and does not consult
    // usesLegacySerializationMethod.
    return krAnnotationDictionaryRepresentationsForAnnotations(annotations);
}

pf::Array KRAnnotation::krAnnotationDictionaryRepresentationsForAnnotations(
    const std::vector<KRAnnotationRef>& annotations)
{
    pf::Array dictionaries;
    for (const auto& annotation : annotations) {
        // Null entries and expired tombstones are skipped, so the result can be shorter than the
        // input and positions need not match.
        if (annotation && annotation->isValidForSerialization())
            dictionaries.push_back(annotation->krAnnotationDictionaryRepresentation());
    }
    return dictionaries;
}

// MARK: Reading

// Gathers the date effects of the setters a reader runs and applies the strongest one once, at one instant: the
// dates come out as if each setter had moved them, without a clock read and a date text per value.
class KRAnnotation::DeferredDateEffects {
public:
    // Scopes on one annotation must not nest: the inner one clears the effect recorded so far, and
    // its end switches deferral off for the outer one. The annotation must outlive the scope.
    explicit DeferredDateEffects(KRAnnotation& annotation)
        : m_annotation(annotation)
    {
        m_annotation.m_deferringDateEffects = true;
        m_annotation.m_deferredDateEffect = DateEffect::None;
    }
    ~DeferredDateEffects() { apply(); }
    // The flag makes a second call do nothing, so the destructor has no further effect after the
    // legacy reader has called this itself.
    void apply()
    {
        if (!m_annotation.m_deferringDateEffects)
            return;
        m_annotation.m_deferringDateEffects = false;
        DateEffect effect = m_annotation.m_deferredDateEffect;
        m_annotation.m_deferredDateEffect = DateEffect::None;
        if (effect == DateEffect::Both)
            m_annotation.updateAllModificationDates();
        else if (effect == DateEffect::SystemOnly)
            m_annotation.updateSystemModificationDate();
    }

private:
    KRAnnotation& m_annotation;
};

// Chooses the reader by content: a creator accepted by isZBBookmarkCreatorIdentifier together with
// a non-empty bookDatabaseKey selects the legacy form. A dictionary with no creator and only
// annotationAssetID therefore goes to the modern reader.
void KRAnnotation::deserializeFromDictionary(const pf::Dictionary& dictionary, bool trustedSource)
{
    pf::String creator = annotationCreatorIdentifierFromDictionaryRepresentation(dictionary);
    if (isZBBookmarkCreatorIdentifier(creator)
        && !stringFor(dictionary, KRAnnotationKeys::legacy_bookDatabaseKey()).isEmpty()) {
        creator = kKRAnnotationCreatorIdentifier_Pagrin;
        Pagrin_deserializeFromDictionary(dictionary, trustedSource);
    } else {
        krAnnotationDeserializeFromDictionary(dictionary, trustedSource);
    }
    // The modern reader assigns the identifier itself when the dictionary has one, so this step
    // serves the default creator and the legacy path.
    if (annotationCreatorIdentifier() != creator)
        setAnnotationCreatorIdentifier(creator);
}

void KRAnnotation::krAnnotationDeserializeFromDictionary(const pf::Dictionary& dictionary, bool)
{
    // Must be read before anything is assigned, because futureProofing6 is itself one of the
    // optional keys copied below.
    bool hadUserDate = !stringForKey(KRAnnotationKeys::futureProofing6()).isNull();
    auto assign = [&](const pf::String& key) {
        const pf::Value* value = dictionary.get(key);
        if (present(value))
            setValueForKey(*value, key);
    };
    {
        // This scope ends before the dates are set. Applying the deferred effect later would
        // replace the dictionary's modification date with the current time.
        DeferredDateEffects deferred(*this);
        for (const auto& key : requiredKeysForDictionaryRepresentation())
            assign(key);
        // annotationDeleted has just been assigned from the required keys. For a tombstone the
        // optional fields are not touched and keep their local values.
        if (!annotationDeleted()) {
            for (const auto& key : optionalKeysForDictionaryRepresentation())
                assign(key);
        }
    }
    for (const auto& key : dateKeysForDictionaryRepresentation()) {
        const pf::Value* value = dictionary.get(key);
        if (present(value))
            setDate(key, dateFromUnixSeconds(*value));
    }
    std::optional<pf::Date> userDate;
    if (hadUserDate) {
        // An annotation that already had a user date takes the dictionary's futureProofing6, or
        // else its modification date. With neither, or with an empty column, the method returns
        // without setting one. The lookup goes to the dictionary, so it also works for a
        // tombstone, whose optional keys were not assigned.
        if (const pf::Value* column = valueFor(dictionary, KRAnnotationKeys::futureProofing6())) {
            if (column->stringValue().isEmpty())
                return;
            userDate = pf::Date(column->stringValue().doubleValue());
        } else if (const pf::Value* modified = valueFor(dictionary, KRAnnotationKeys::annotationModificationDate())) {
            userDate = dateFromUnixSeconds(*modified);
        } else {
            return;
        }
    } else {
        userDate = annotationModificationDate();
    }
    setUserModificationDate(userDate);
}

pf::Data KRAnnotation::zbBookmarkDeserializeLocationDataFromDictionary(
    const pf::Dictionary& dictionary, bool trustedSource)
{
    // The preferred form wins if it yields a value, and only that call sees trustedSource. The raw
    // locationBPlist bytes are the fallback; with neither, the null data clears plUserData in the
    // caller.
    if (auto preferred = preferredDeserializedLocationDataFromDictionary(dictionary, trustedSource))
        return *preferred;
    const pf::Value* data = valueFor(dictionary, KRAnnotationKeys::legacy_locationBPlist());
    return data ? data->dataValue() : pf::Data();
}

void KRAnnotation::Pagrin_deserializeFromDictionary(const pf::Dictionary& dictionary, bool trustedSource)
{
    // Taken before anything below changes the annotation, since it decides how the user date is
    // chosen at the end.
    bool hadUserDate = !stringForKey(KRAnnotationKeys::futureProofing6()).isNull();
    DeferredDateEffects deferred(*this);
    // An absent number reads as 0, so a missing highlightColor means style 0 and a missing
    // deletedFlag means live.
    auto number = [&](const pf::String& key) {
        const pf::Value* value = valueFor(dictionary, key);
        return value ? value->int64Value() : 0;
    };
    // Missing strings are assigned as null here and clear the field, whereas the modern reader
    // keeps the old value. A missing creation date or ordinal leaves its field as it was.
    setAnnotationAssetID(stringFor(dictionary, KRAnnotationKeys::legacy_bookDatabaseKey()));
    setAnnotationStyle(annotationStyleFromBookmarkColor(number(KRAnnotationKeys::legacy_highlightColor())));
    setAnnotationIsUnderline(number(KRAnnotationKeys::annotationIsUnderline()) != 0);
    if (const pf::Value* created = valueFor(dictionary, KRAnnotationKeys::legacy_date()))
        setAnnotationCreationDate(dateFromUnixSeconds(*created));
    setPlUserData(zbBookmarkDeserializeLocationDataFromDictionary(dictionary, trustedSource));
    if (const pf::Value* ordinal = valueFor(dictionary, KRAnnotationKeys::legacy_ordinal()))
        setPlLocationRangeStart(ordinal->int64Value());
    setAnnotationSelectedText(stringFor(dictionary, KRAnnotationKeys::legacy_text()));
    pf::String context = stringFor(dictionary, KRAnnotationKeys::legacy_textualContext());
    setAnnotationRepresentativeText(context.isEmpty() ? pf::String() : context);
    setAnnotationType(annotationTypeFromBookmarkType(number(KRAnnotationKeys::legacy_type())));

    // A type 2 annotation with style 0 and no underline is given an underline. This needs the
    // style, underline and type set above, and it runs before the type is guessed, so a guessed
    // type 2 does not get one.
    if (primitiveValueForKey(KRAnnotationKeys::annotationStyle()).int32Value() == 0 && !annotationIsUnderline()
        && annotationType() == 2)
        setAnnotationIsUnderline(true);
    // Type 0 means the dictionary had no known bookmark type. With text the annotation becomes
    // type 2, otherwise type 3; a legacy type of 7 with "text" filled ends as 2.
    if (annotationType() == 0) {
        bool hasText = !annotationSelectedText().isEmpty() || !annotationRepresentativeText().isEmpty();
        setAnnotationType(hasText ? 2 : 3);
    }
    setAnnotationDeleted(number(KRAnnotationKeys::legacy_deletedFlag()) != 0);
    setAnnotationNote(stringFor(dictionary, KRAnnotationKeys::legacy_annotation()));
    setAnnotationUuid(stringFor(dictionary, KRAnnotationKeys::legacy_serverSyncUniqueId()));
    // An empty uuid is replaced here. It is derived from the creation date and plUserData, so both
    // must already be set, as must the type that selects the fixed name.
    validateAnnotationUuid();
    // Applied now so that the dates from the dictionary, set next, have the last word.
    deferred.apply();

    const pf::Value* modified = valueFor(dictionary, KRAnnotationKeys::legacy_lastModification());
    if (modified)
        setAnnotationModificationDate(dateFromUnixSeconds(*modified));
    std::optional<pf::Date> userDate;
    // The order of choice is lastUserModification, then lastModification; with neither, no user
    // date is set here.
    if (hadUserDate) {
        if (const pf::Value* user = valueFor(dictionary, KRAnnotationKeys::legacy_lastUserModification()))
            userDate = dateFromUnixSeconds(*user);
        else if (modified)
            userDate = dateFromUnixSeconds(*modified);
        else
            return;
    } else {
        userDate = annotationModificationDate();
    }
    setUserModificationDate(userDate);
}

// Only tombstones are judged by age. One whose modification time is untrusted, such as 0, is still
// accepted.
bool KRAnnotation::isValidForDeserialization(const pf::Dictionary& dictionary)
{
    if (!deletedFlagFromDictionaryRepresentation(dictionary).boolValue())
        return true;
    return GVUserDataCull::isTimestampNewerThanMaxDeletedAge(
        lastModificationFromDictionaryRepresentation(dictionary).uint64Value());
}

// The legacy key wins when both are filled; an empty legacy string counts as missing, so the
// modern key is used.
pf::String KRAnnotation::annotationUuidFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    pf::String server = stringFor(dictionary, KRAnnotationKeys::legacy_serverSyncUniqueId());
    return server.isEmpty() ? stringFor(dictionary, KRAnnotationKeys::annotationUuid()) : server;
}

// Returns a single id even if the two keys disagree, so belongsToAsset also compares each key by
// itself.
pf::String KRAnnotation::annotationAssetIDFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    pf::String legacy = stringFor(dictionary, KRAnnotationKeys::legacy_bookDatabaseKey());
    return legacy.isEmpty() ? stringFor(dictionary, KRAnnotationKeys::annotationAssetID()) : legacy;
}

pf::Value KRAnnotation::lastModificationFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    if (const pf::Value* legacy = valueFor(dictionary, KRAnnotationKeys::legacy_lastModification()))
        return *legacy;
    const pf::Value* modern = valueFor(dictionary, KRAnnotationKeys::annotationModificationDate());
    return modern ? *modern : pf::Value();
}

// Presence decides, not truth: a legacy flag of 0 hides a modern flag of 1.
pf::Value KRAnnotation::deletedFlagFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    if (const pf::Value* legacy = valueFor(dictionary, KRAnnotationKeys::legacy_deletedFlag()))
        return *legacy;
    const pf::Value* modern = valueFor(dictionary, KRAnnotationKeys::annotationDeleted());
    return modern ? *modern : pf::Value();
}

// A missing or empty creator gets the default, which is how rows of the legacy bulk form, which
// leave it out, still reach the legacy reader.
pf::String KRAnnotation::annotationCreatorIdentifierFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    pf::String creator = stringFor(dictionary, KRAnnotationKeys::annotationCreatorIdentifier());
    return creator.isEmpty() ? pf::String(kKRAnnotationCreatorIdentifier_Pagrin) : creator;
}

// Only the legacy number is converted: "type" 1 gives 3, while annotationType 1 stays 1.
int32_t KRAnnotation::annotationTypeFromDictionaryRepresentation(const pf::Dictionary& dictionary)
{
    if (const pf::Value* legacy = valueFor(dictionary, KRAnnotationKeys::legacy_type()))
        return annotationTypeFromBookmarkType(legacy->int64Value());
    const pf::Value* modern = valueFor(dictionary, KRAnnotationKeys::annotationType());
    return modern ? modern->int32Value() : 0;
}

// One value of the wrong kind rejects the whole dictionary. Nulls pass, and so do keys that
// neither table knows: a "date" sent as text fails, an unknown key "foo" does not matter.
bool KRAnnotation::hasValidValuesForDeserialization(const pf::Dictionary& dictionary)
{
    const auto& legacy = legacyKinds();
    for (const auto& [key, value] : dictionary) {
        if (value.isNoneOrNull())
            continue;
        std::optional<Expected> expected;
        if (auto found = legacy.find(key); found != legacy.end())
            expected = found->second;
        else
            expected = modernKind(key);
        if (expected && !hasKind(value, *expected))
            return false;
    }
    return true;
}

// MARK: Store-level dictionaries

std::optional<pf::Array> KRAnnotation::dictionaryResultsForAnnotationsWithPredicate(const pf::PredicateRef& predicate,
    const std::vector<pf::String>& properties, const KRAnnotationPropertyNameMap& map,
    pf::ManagedObjectContext* context)
{
    // std::nullopt stands for a missing context, an unknown entity or a failed fetch, so a caller
    // can tell these from a result without rows.
    if (!context)
        return std::nullopt;
    const auto& dateKeys = dateKeysForDictionaryRepresentation();
    const pf::EntityDescription* entity
        = context->persistentStoreCoordinator()->managedObjectModel()->entity(KRAnnotation::entityName);
    if (!entity)
        return std::nullopt;

    // Dates are fetched as they are and turned into whole seconds since 1970 under their (mapped) name below.
    std::vector<std::pair<pf::String, pf::String>> dates; // attribute, output name
    std::vector<pf::PropertyToFetch> fetched;
    for (const auto& property : properties) {
        auto mapping = map.find(property);
        bool isDate = std::find(dateKeys.begin(), dateKeys.end(), property) != dateKeys.end();
        // Dates are handled before the map's other cases, so only a rename applies to them:
        // std::monostate or an expression in the map would not drop or replace a date.
        if (isDate) {
            pf::String name = property;
            if (mapping != map.end() && std::holds_alternative<pf::String>(mapping->second))
                name = std::get<pf::String>(mapping->second);
            dates.emplace_back(property, name);
            fetched.emplace_back(property);
            continue;
        }
        if (mapping == map.end()) {
            fetched.emplace_back(property);
            continue;
        }
        const pf::AttributeDescription* attribute = entity->attribute(property);
        pf::AttributeType type = attribute ? attribute->attributeType() : pf::AttributeType::Undefined;
        if (std::holds_alternative<std::monostate>(mapping->second))
            continue;
        if (const auto* name = std::get_if<pf::String>(&mapping->second)) {
            fetched.emplace_back(*name, pf::Expression::keyPath(property), type);
            continue;
        }
        // Copied because the map is const and a missing result type is filled in from the
        // attribute.
        pf::PropertyToFetch expression = std::get<pf::PropertyToFetch>(mapping->second);
        if (expression.expressionResultType == pf::AttributeType::Undefined)
            expression.expressionResultType = type;
        fetched.push_back(std::move(expression));
    }

    pf::FetchRequest request(KRAnnotation::entityName);
    request.setResultType(pf::FetchRequestResultType::Dictionary);
    request.setPropertiesToFetch(fetched);
    request.setPredicate(predicate);
    auto rows = context->executeFetchRequest(request);
    if (!rows)
        return std::nullopt;
    if (dates.empty())
        return rows;
    pf::Array converted;
    for (const auto& row : *rows) {
        pf::Dictionary values = row.dictionaryValue();
        for (const auto& [attribute, name] : dates) {
            // The old key is removed before the new one is set, because without a rename both
            // names are the same and the reverse order would delete the result. A missing date
            // leaves the key out instead of writing 0.
            const pf::Value* date = values.get(attribute);
            pf::Value seconds = date && date->isDate() ? unixSecondsValue(date->dateValue()) : pf::Value();
            values.remove(attribute);
            if (!seconds.isNone())
                values.set(name, std::move(seconds));
        }
        converted.push_back(std::move(values));
    }
    return converted;
}

// Runs two fetches: live rows with all keys, then recent tombstones without the optional keys. A
// failed fetch adds nothing, so an empty array does not prove that there are no matches.
pf::Array KRAnnotation::_dictionaryRepresentationForAnnotationsMatchingPredicate(
    const pf::PredicateRef& predicate, const KRAnnotationPropertyNameMap& map, pf::ManagedObjectContext* context)
{
    pf::Array result;
    auto all = concatenated({ &requiredKeysForDictionaryRepresentation(), &dateKeysForDictionaryRepresentation(),
        &optionalKeysForDictionaryRepresentation() });
    auto live = pf::Predicate::andPredicate({ predicate ? predicate : pf::Predicate::truePredicate(),
        pf::Predicate::withFormat("annotationDeleted == NO") });
    if (auto rows = dictionaryResultsForAnnotationsWithPredicate(live, all, map, context))
        result = *rows;

    auto tombstoneKeys
        = concatenated({ &requiredKeysForDictionaryRepresentation(), &dateKeysForDictionaryRepresentation() });
    // The 90-day limit is expressed as a date, 7776000 seconds before now, so that the fetch
    // itself can leave out older tombstones.
    pf::Date cutoff = pf::Date::now().addingTimeInterval(-static_cast<double>(GVUserDataCull::maxDeletedAge()));
    auto recent = pf::Predicate::andPredicate({ predicate ? predicate : pf::Predicate::truePredicate(),
        pf::Predicate::withFormat("%K == YES && %K > %@", pf::String(KRAnnotationKeys::annotationDeleted()),
            pf::String(KRAnnotationKeys::annotationModificationDate()), cutoff) });
    if (auto rows = dictionaryResultsForAnnotationsWithPredicate(recent, tombstoneKeys, map, context)) {
        for (const auto& row : *rows)
            result.push_back(row);
    }
    return result;
}

pf::Array KRAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(
    const pf::PredicateRef& predicate, pf::ManagedObjectContext* context)
{
    return _dictionaryRepresentationForAnnotationsMatchingPredicate(predicate, {}, context);
}

pf::Array KRAnnotation::compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(
    const pf::PredicateRef&, pf::ManagedObjectContext* context)
{
    pf::String creatorKey = KRAnnotationKeys::annotationCreatorIdentifier();
    pf::String versionKey = kKRAnnotationAnnotationVersionKey;
    pf::String legacyCreator = kKRAnnotationCreatorIdentifier_Pagrin;
    pf::String oldCreator = "com.vornel.Pagrin";
    // Rows with an accepted or missing creator and a version that is missing or at most "2" go out
    // in the legacy form. The second predicate is the complement of this one; change both
    // together, or rows are lost or sent twice.
    auto compatible = pf::Predicate::withFormat("(%K == nil || %K == %@ || %K == %@) && (%K <= %@ || %K == nil)",
        creatorKey, creatorKey, legacyCreator, creatorKey, oldCreator, versionKey, pf::String("2"), versionKey);
    auto others = pf::Predicate::withFormat("(%K != nil && %K != %@ && %K != %@) || %K > %@", creatorKey, creatorKey,
        legacyCreator, creatorKey, oldCreator, versionKey, pf::String("2"));
    pf::Array result = _dictionaryRepresentationForAnnotationsMatchingPredicate(compatible, legacyMap(), context);
    for (const auto& row : _dictionaryRepresentationForAnnotationsMatchingPredicate(others, {}, context))
        result.push_back(row);
    return result;
}

// MARK: Merging

namespace {

// The merge of one dictionary; target is the annotation that took the server's values (null when none did).
bool mergeInto(const KRAnnotationRef& local, const pf::Dictionary& serverAnnotation, pf::ManagedObjectContext& context,
    KRAnnotationRef& target)
{
    // Both sides are compared in whole seconds, so a local change 0.9 seconds into the server's
    // second counts as equal. A missing local is 0, which means a server entry with modification
    // time 0 is not inserted either.
    uint64_t server = KRAnnotation::lastModificationFromDictionaryRepresentation(serverAnnotation).uint64Value();
    uint64_t localSeconds = local ? unixSeconds(local->annotationModificationDate()) : 0;
    // True tells the caller that the local copy is newer; equal times change nothing and return
    // false.
    if (server < localSeconds)
        return true;
    if (server == localSeconds)
        return false;
    // Set only past both early returns, so a non-null target means the server's values are being
    // applied.
    target = local;
    if (!target) {
        target = KRAnnotation::insertAnnotationWithAssetID(
            KRAnnotation::annotationAssetIDFromDictionaryRepresentation(serverAnnotation),
            KRAnnotation::annotationCreatorIdentifierFromDictionaryRepresentation(serverAnnotation), pf::String(),
            context);
    }
    target->deserializeFromDictionary(serverAnnotation, false);
    return false;
}

// Every asset id the dictionary carries, in either form, names the asset: the readers take one or the other.
bool belongsToAsset(const pf::Dictionary& dictionary, const pf::String& assetID)
{
    for (const pf::String* key :
        { &KRAnnotationKeys::legacy_bookDatabaseKey(), &KRAnnotationKeys::annotationAssetID() }) {
        pf::String named = stringFor(dictionary, *key);
        if (!named.isEmpty() && named != assetID)
            return false;
    }
    // A differing id was refused above; for a non-empty assetID this last test refuses a
    // dictionary that names no asset at all.
    return KRAnnotation::annotationAssetIDFromDictionaryRepresentation(dictionary) == assetID;
}

} // namespace

// Merges a single dictionary. It makes none of the checks on value kinds, tombstone age or asset
// that mergeServerAnnotations makes first, so the caller must have made them.
bool KRAnnotation::mergeAnnotation(
    const KRAnnotationRef& local, const pf::Dictionary& serverAnnotation, pf::ManagedObjectContext& context)
{
    KRAnnotationRef target;
    return mergeInto(local, serverAnnotation, context, target);
}

bool KRAnnotation::mergeServerAnnotations(
    const pf::Array& serverAnnotations, const pf::String& assetID, pf::ManagedObjectContext& context)
{
    // The index by uuid saves a search per dictionary. Should two local annotations share a uuid,
    // the later one in the list is the one merged into.
    std::unordered_map<pf::String, KRAnnotationRef> byUuid;
    if (auto locals = annotationsForAssetID(assetID, true, context)) {
        for (auto& annotation : *locals)
            byUuid[annotation->annotationUuid()] = annotation;
    }
    bool localIsNewer = false;
    for (const auto& element : serverAnnotations) {
        if (!element.isDictionary())
            continue;
        const pf::Dictionary& dictionary = element.dictionaryValue();
        // Values come from peers: one of the wrong kind skips its dictionary instead of failing the whole save, and
        // a peer may not move an annotation to another asset.
        if (!hasValidValuesForDeserialization(dictionary) || !isValidForDeserialization(dictionary)
            || !belongsToAsset(dictionary, assetID))
            continue;
        KRAnnotationRef local;
        // The global annotation is matched by asset instead of uuid, so a differing uuid from a
        // peer does not create a second one.
        bool isGlobal = annotationTypeFromDictionaryRepresentation(dictionary) == globalAnnotationType;
        pf::String uuid = annotationUuidFromDictionaryRepresentation(dictionary);
        if (isGlobal) {
            local = globalAnnotationForAssetID(assetID, context);
        } else if (auto found = byUuid.find(uuid); found != byUuid.end()) {
            local = found->second;
        }
        KRAnnotationRef target;
        // mergeInto stands on the left of || because it must run for each accepted dictionary; on
        // the right it would be skipped once localIsNewer is true.
        localIsNewer = mergeInto(local, dictionary, context, target) || localIsNewer;
        // A later dictionary of the same batch with this uuid finds the annotation just made, not a second copy.
        if (target && !local && !isGlobal)
            byUuid[target->annotationUuid()] = target;
    }
    // True if at least one dictionary was older than its local annotation, even when others were
    // applied.
    return localIsNewer;
}
