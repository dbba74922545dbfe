#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationKeys.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/Predicate.h"
#include "platform/text/AttributedString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The extension columns that carry named properties, by column name.
extern const char* const kKRAnnotationPhysicalPageNumber; // "futureProofing1"
extern const char* const kKRAnnotationAnnotationVersionKey; // "futureProofing2"
extern const char* const kKRAnnotationAssetVersionKey; // "futureProofing3"
extern const char* const kKRAnnotationAttachmentsKey; // "futureProofing4"
extern const char* const kKRAnnotationChapterTitleKey; // "futureProofing5"
extern const char* const kKRAnnotationUserModificationDateKey; // "futureProofing6"
extern const char* const kKRAnnotationSelectedTextRangeKey; // "futureProofing7"

extern const char* const kKRAnnotationAnnotationModificationDateKey;
extern const char* const kKRAnnotationVersion_1;
extern const char* const kKRAnnotationVersion_2;
extern const char* const kKRAnnotationVersion_3;
extern const char* const kKRAnnotationVersion_4;
extern const char* const kKRAnnotationVersion_Current;
extern const int64_t KRAnnotationMaxRepresentativeTextLength;
extern const char* const kKRAnnotationStyleAttributeName;
extern const char* const kKRAnnotationCreatorIdentifier_Pagrin;
extern const char* const kKRAnnotationCreatorIdentifier_Pagrin_textbooks;
extern const char* const kKRAnnotationCreatorIdentifier_Pagrin_audiobooks;
extern const char* const kKRAnnotationCreatorIdenfitier_Lectorn;
extern const char* const kKRAnnotationCreatorIdenfitier_Lectorn_AV;

// What display code may rely on for any annotation-like object. The optional properties answer nullopt (or a null
// value) when the object does not provide them; callers check before use.
// How a store-level dictionary names or drops a property: null drops it, a string renames it, an expression
// description replaces it.
using KRAnnotationPropertyNameMapping = std::variant<std::monostate, pf::String, pf::PropertyToFetch>;
using KRAnnotationPropertyNameMap = std::map<pf::String, KRAnnotationPropertyNameMapping>;

class KRAnnotation;
class KRAnnotation;
using KRAnnotationRef = std::shared_ptr<KRAnnotation>;

class KRAnnotationProtocol {
public:
    virtual ~KRAnnotationProtocol() = default;

    virtual int32_t annotationType() const = 0;
    virtual pf::String annotationLocation() const = 0;
    virtual pf::String annotationNote() const = 0;
    virtual pf::String annotationRepresentativeText() const = 0;
    virtual pf::String annotationSelectedText() const = 0;
    virtual pf::String annotationUuid() const = 0;
    virtual std::optional<pf::Date> annotationCreationDate() const = 0;
    virtual std::optional<pf::Date> annotationModificationDate() const = 0;
    virtual int32_t annotationStyle() const = 0;

    virtual std::optional<bool> optionalAnnotationIsUnderline() const { return std::nullopt; }
    virtual std::optional<pf::Data> annotationUserData() const { return std::nullopt; }
    virtual std::optional<bool> optionalAnnotationDeleted() const { return std::nullopt; }
    virtual std::optional<pf::String> optionalChapterTitle() const { return std::nullopt; }
    virtual std::optional<pf::String> optionalPhysicalPageNumber() const { return std::nullopt; }
    virtual std::optional<pf::Range> optionalAnnotationSelectedTextRange() const { return std::nullopt; }
};

// One highlight, note or reading location on an asset, stored as an object of the entity "KRAnnotation". Objects
// belong to the context that fetched or inserted them and are used on its queue only. Annotations are never
// removed: deletion is the annotationDeleted mark.
//
// Setters keep two modification dates: annotationModificationDate (any change; drives sync and merge) and the user
// modification date in futureProofing6 (changes a user would see). Key-value coding goes through the same setters,
// so a value assigned by key has the same date effects as the typed setter.
class KRAnnotation : public pf::ManagedObject, public KRAnnotationProtocol {
public:
    static constexpr const char* entityName = "KRAnnotation";
    static constexpr int32_t underlineStyle = 6;
    static constexpr int32_t globalAnnotationType = 3;

    // The object model "KRAnnotation": the one entity with every attribute the engine stores. Built on each call;
    // registerManagedObjectModel() registers it under its name once per process.
    static pf::ManagedObjectModelRef makeManagedObjectModel();
    static void registerManagedObjectModel();

    pf::String className() const override { return "KRAnnotation"; }

    // Stored attributes.
    pf::String annotationAssetID() const { return stringForKey(KRAnnotationKeys::annotationAssetID()); }
    void setAnnotationAssetID(const pf::String&);
    pf::String annotationCreatorIdentifier() const
    {
        return stringForKey(KRAnnotationKeys::annotationCreatorIdentifier());
    }
    void setAnnotationCreatorIdentifier(const pf::String&);
    pf::String annotationUuid() const override { return stringForKey(KRAnnotationKeys::annotationUuid()); }
    void setAnnotationUuid(const pf::String&);
    // 6 when underlined, else the stored style.
    int32_t annotationStyle() const override;
    // 6 underlines (storing 0); another non-zero style clears the underline; 0 leaves the underline as it is.
    void setAnnotationStyle(int32_t);
    int32_t annotationType() const override;
    void setAnnotationType(int32_t);
    pf::String annotationLocation() const override { return stringForKey(KRAnnotationKeys::annotationLocation()); }
    void setAnnotationLocation(const pf::String&);
    pf::String annotationNote() const override { return stringForKey(KRAnnotationKeys::annotationNote()); }
    void setAnnotationNote(const pf::String&);
    pf::String annotationRepresentativeText() const override
    {
        return stringForKey(KRAnnotationKeys::annotationRepresentativeText());
    }
    void setAnnotationRepresentativeText(const pf::String&);
    pf::String annotationSelectedText() const override
    {
        return stringForKey(KRAnnotationKeys::annotationSelectedText());
    }
    void setAnnotationSelectedText(const pf::String&);
    std::optional<pf::Date> annotationCreationDate() const override
    {
        return dateForKey(KRAnnotationKeys::annotationCreationDate());
    }
    void setAnnotationCreationDate(std::optional<pf::Date>);
    std::optional<pf::Date> annotationModificationDate() const override
    {
        return dateForKey(KRAnnotationKeys::annotationModificationDate());
    }
    void setAnnotationModificationDate(std::optional<pf::Date>);
    bool annotationDeleted() const;
    void setAnnotationDeleted(bool);
    bool annotationIsUnderline() const;
    void setAnnotationIsUnderline(bool);
    std::optional<int64_t> plLocationRangeStart() const
    {
        return integerForKey(KRAnnotationKeys::plLocationRangeStart());
    }
    void setPlLocationRangeStart(std::optional<int64_t>);
    std::optional<int64_t> plLocationRangeEnd() const { return integerForKey(KRAnnotationKeys::plLocationRangeEnd()); }
    void setPlLocationRangeEnd(std::optional<int64_t>);
    std::optional<int64_t> plAbsolutePhysicalLocation() const
    {
        return integerForKey(KRAnnotationKeys::plAbsolutePhysicalLocation());
    }
    void setPlAbsolutePhysicalLocation(std::optional<int64_t>);
    pf::String plStorageUUID() const { return stringForKey(KRAnnotationKeys::plStorageUUID()); }
    void setPlStorageUUID(const pf::String&);
    pf::Data plUserData() const { return dataForKey(KRAnnotationKeys::plUserData()); }
    void setPlUserData(const pf::Data&);
    // Columns 1 to 12; an index outside that range raises.
    pf::String futureProofing(int column) const;
    void setFutureProofing(int column, const pf::String&);

    // Properties kept in extension columns.
    pf::String physicalPageNumber() const;
    void setPhysicalPageNumber(const pf::String&);
    pf::String annotationVersion() const;
    void setAnnotationVersion(const pf::String&);
    pf::String assetVersion() const;
    void setAssetVersion(const pf::String&);
    pf::String attachments() const;
    void setAttachments(const pf::String&);
    pf::String chapterTitle() const;
    void setChapterTitle(const pf::String&);
    // Seconds since the reference date, "%f"; a missing or empty column is no date. Setting changes no other date.
    std::optional<pf::Date> userModificationDate() const;
    void setUserModificationDate(std::optional<pf::Date>);
    // "{location, length}"; a missing column is (NotFound, 0). Setting changes no date.
    pf::Range annotationSelectedTextRange() const;
    void setAnnotationSelectedTextRange(pf::Range);

    // The optional properties of the protocol, all provided except the user data.
    std::optional<bool> optionalAnnotationIsUnderline() const override { return annotationIsUnderline(); }
    std::optional<bool> optionalAnnotationDeleted() const override { return annotationDeleted(); }
    std::optional<pf::String> optionalChapterTitle() const override { return chapterTitle(); }
    std::optional<pf::String> optionalPhysicalPageNumber() const override { return physicalPageNumber(); }
    std::optional<pf::Range> optionalAnnotationSelectedTextRange() const override
    {
        return annotationSelectedTextRange();
    }

    void updateSystemModificationDate();
    void updateUserModificationDate();
    void updateAllModificationDates();

    // Key-value coding through the setters above (with their date effects) and the style getter.
    pf::Value valueForKey(const pf::String& key) const override;
    void setValueForKey(const pf::Value&, const pf::String& key) override;

    // Type 2, created and modified now (one instant), without change notices or date effects.
    void awakeFromInsert() override;

    // The display string of the whole text, without a length limit.
    std::shared_ptr<pf::MutableAttributedString> annotatedAttributedString();

    // Insertion. A null asset id or creator identifier is a contract violation (raises); a null uuid gives a new one.
    static std::shared_ptr<KRAnnotation> insertAnnotationWithAssetID(const pf::String& assetID,
        const pf::String& creatorIdentifier, const pf::String& annotationUuid, pf::ManagedObjectContext&);
    // Any asset that answers assetID().
    template <typename Asset>
    static std::shared_ptr<KRAnnotation> insertAnnotationWithAsset(
        const Asset& asset, const pf::String& creatorIdentifier, pf::ManagedObjectContext& context)
    {
        return insertAnnotationWithAssetID(asset.assetID(), creatorIdentifier, pf::String(), context);
    }

    static std::vector<pf::Value> globalAnnotationTypeValues(); // [3]
    static std::vector<pf::Value> userAnnotationTypeValues(); // [1, 2]

    // At most 5000 characters (cut).
    static pf::String optimizedSelectedTextForSerialization(const pf::String&);
    // Null when longer than 5000 characters (dropped, not cut) or equal to the selected text.
    static pf::String optimizedRepresentativeTextForSerialization(
        const pf::String& representativeText, const pf::String& selectedText);

    // Predicates. A null asset id matches every asset but never the global annotation.
    static pf::PredicateRef predicateForAnnotationWithUUID(const pf::String& uuid, const pf::String& assetID);
    static pf::PredicateRef predicateForAnnotationsWithUUIDInList(
        const std::vector<pf::String>& uuids, const pf::String& assetID);
    static pf::PredicateRef predicateForAllAnnotationsIncludingDeleted(bool includingDeleted);
    static pf::PredicateRef predicateForAnnotationsWithAssetID(const pf::String& assetID, bool includingDeleted);
    static pf::PredicateRef predicateForAnnotationsWithAssetIDInList(
        const std::vector<pf::String>& assetIDs, bool includingDeleted);
    static pf::PredicateRef predicateForGlobalAnnotationWithAssetID(const pf::String& assetID);
    static pf::PredicateRef predicateForUserAnnotationsWithAssetID(const pf::String& assetID, bool includingDeleted);
    static pf::PredicateRef predicateForUserAnnotationsWithAssetIDInList(
        const std::vector<pf::String>& assetIDs, bool includingDeleted);

    // Fetches in the caller's context, sorted by creation date ascending; nullopt after a failed fetch.
    static std::optional<std::vector<std::shared_ptr<KRAnnotation>>> annotationsForPredicate(
        const pf::PredicateRef&, pf::ManagedObjectContext&);
    // The newest created match, or null.
    static std::shared_ptr<KRAnnotation> annotationWithUUID(
        const pf::String& uuid, const pf::String& assetID, pf::ManagedObjectContext&);
    static std::optional<std::vector<std::shared_ptr<KRAnnotation>>> annotationsForAssetID(
        const pf::String& assetID, bool includingDeleted, pf::ManagedObjectContext&);
    static std::optional<std::vector<std::shared_ptr<KRAnnotation>>> annotationsWithAssetIDInList(
        const std::vector<pf::String>& assetIDs, bool includingDeleted, pf::ManagedObjectContext&);
    static std::optional<std::vector<std::shared_ptr<KRAnnotation>>> annotationsWithUUIDInList(
        const std::vector<pf::String>& uuids, const pf::String& assetID, pf::ManagedObjectContext&);
    // The newest created non-deleted type-3 annotation of the asset, or null.
    static std::shared_ptr<KRAnnotation> globalAnnotationForAssetID(
        const pf::String& assetID, pf::ManagedObjectContext&);
    // Distinct dictionary rows; nullopt for a null context or a failed fetch (not reported).
    static std::optional<pf::Array> dictionaryResultsForAssetsWithPredicate(
        const pf::PredicateRef&, const std::vector<pf::PropertyToFetch>& properties, pf::ManagedObjectContext*);

    static pf::String maxModificationDateColumnName(); // "maxModificationDate"
    static pf::PropertyToFetch maxExpressionDescriptionForProperty(
        const pf::String& property, const pf::String& expressionName);
    static pf::PropertyToFetch maxModificationDateExpressionDescription();
    // Asset id to the greatest modification date of its matches; nullopt for a null context.
    static std::optional<pf::Dictionary> maxModificationDateForAssetsWithPredicate(
        const pf::PredicateRef&, pf::ManagedObjectContext*);
    // Asset id to {KRAnnotationKeys::annotationAssetID(), "futureProofing2": the greatest version}; a failed fetch is
    // logged and gives an empty dictionary; nullopt for a null context.
    static std::optional<pf::Dictionary> maxAnnotationVersionForAssetsWithPredicate(
        const pf::PredicateRef&, pf::ManagedObjectContext*);
    // Over every annotation, deleted ones included; nullopt when there is none.
    static std::optional<pf::Date> maxModificationDateForAllAnnotationsInManagedObjectContext(
        pf::ManagedObjectContext&);

    // Display strings.
    static std::shared_ptr<pf::MutableAttributedString> annotatedAttributedStringWithString(
        const pf::String&, int32_t annotationStyle, pf::Range);
    // The text shown for an annotation in about possibleLength characters, its selected part carrying the style
    // attribute; null when there is no text at all.
    static std::shared_ptr<pf::MutableAttributedString> annotatedAttributedStringForAnnotation(
        const KRAnnotationProtocol&, uint64_t possibleLength);
    static bool isSelectedTextRepeatedInRepresentativeTextForAnnotation(const KRAnnotationProtocol&);
    // The three ways of cutting a sentence down to about possibleLength characters. highlightedRange is in and out
    // and must be given (raises otherwise); null when the cut does not apply.
    static pf::String clauseForSelectedTextForAnnotation(
        const KRAnnotationProtocol&, const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange);
    static pf::String wordsForSelectedTextForAnnotation(
        const KRAnnotationProtocol&, const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange);
    static pf::String lettersForSelectedTextForAnnotation(
        const KRAnnotationProtocol&, const pf::String& sentence, uint64_t possibleLength, pf::Range* highlightedRange);
    // The selected text with an ellipsis where it cuts a sentence of the representative text.
    static pf::String contextAwareSelectedTextFromAnnotation(const KRAnnotationProtocol&);

    // MARK: Dictionary forms. The modern form keys values by attribute name; the legacy bookmark form uses the keys
    // of the older e-book bookmark format. Dates in both are whole seconds since 1970.
    static const std::vector<pf::String>& requiredKeysForDictionaryRepresentation();
    static const std::vector<pf::String>& dateKeysForDictionaryRepresentation();
    static const std::vector<pf::String>& optionalKeysForDictionaryRepresentation();

    static int32_t annotationTypeFromBookmarkType(int64_t bookmarkType);
    static pf::Value bookmarkTypeFromAnnotationType(int64_t annotationType);
    static int32_t annotationStyleFromBookmarkColor(int64_t bookmarkColor);
    static pf::Value bookmarkColorFromAnnotationStyle(int64_t annotationStyle);
    // Null, "com~vornel~Pagrin" and "com.vornel.Pagrin".
    static bool isZBBookmarkCreatorIdentifier(const pf::String&);

    // The modern dictionary; the form every writer in the system uses. Changes nothing.
    pf::Dictionary dictionaryRepresentation() const { return krAnnotationDictionaryRepresentation(); }
    pf::Dictionary krAnnotationDictionaryRepresentation() const;
    // The legacy form. May fill a missing range start, modification date or uuid on the annotation.
    pf::Dictionary Pagrin_dictionaryRepresentation();
    bool usesLegacySerializationMethod() const;
    bool doesSerializeAs_Pagrin() const;
    // Live, or a tombstone younger than the cull age.
    bool isValidForSerialization() const;
    // Repairs a missing uuid ("Reading Location" for the global annotation, else "<creation>-crc32(<data crc>)").
    pf::String validateAnnotationUuid();
    // The modern dictionaries of those annotations that are valid for serialization, in order.
    static pf::Array dictionaryRepresentationsForAnnotations(const std::vector<KRAnnotationRef>&);
    static pf::Array krAnnotationDictionaryRepresentationsForAnnotations(const std::vector<KRAnnotationRef>&);

    // Readers. They change the annotation and leave saving to the caller; values are assumed to be of the right
    // kinds (the merge checks them first).
    void deserializeFromDictionary(const pf::Dictionary&, bool trustedSource);
    void krAnnotationDeserializeFromDictionary(const pf::Dictionary&, bool trustedSource);
    void Pagrin_deserializeFromDictionary(const pf::Dictionary&, bool trustedSource);
    pf::Data zbBookmarkDeserializeLocationDataFromDictionary(const pf::Dictionary&, bool trustedSource);
    // A plug-in's hook for the location data of a legacy dictionary; nullopt: use "locationBPlist".
    virtual std::optional<pf::Data> preferredDeserializedLocationDataFromDictionary(const pf::Dictionary&, bool)
    {
        return std::nullopt;
    }
    static bool isValidForDeserialization(const pf::Dictionary&);

    // Readers that accept either form.
    static pf::String annotationUuidFromDictionaryRepresentation(const pf::Dictionary&);
    static pf::String annotationAssetIDFromDictionaryRepresentation(const pf::Dictionary&);
    static pf::Value lastModificationFromDictionaryRepresentation(const pf::Dictionary&);
    static pf::Value deletedFlagFromDictionaryRepresentation(const pf::Dictionary&);
    static pf::String annotationCreatorIdentifierFromDictionaryRepresentation(const pf::Dictionary&);
    static int32_t annotationTypeFromDictionaryRepresentation(const pf::Dictionary&);
    // Whether every value the readers take from the dictionary has the kind its key needs (strings, numbers, data;
    // dates as numbers that fit a date). Values come from peers, so the merge skips a dictionary that fails.
    static bool hasValidValuesForDeserialization(const pf::Dictionary&);

    // Store-level dictionaries: one fetch, dates as whole seconds since 1970, properties renamed or dropped by the
    // map. nullopt for a null context or a failed fetch.
    static std::optional<pf::Array> dictionaryResultsForAnnotationsWithPredicate(const pf::PredicateRef&,
        const std::vector<pf::String>& properties, const KRAnnotationPropertyNameMap&, pf::ManagedObjectContext*);
    // The live matches with every key, then the tombstones younger than the cull age with the required and date keys.
    static pf::Array _dictionaryRepresentationForAnnotationsMatchingPredicate(
        const pf::PredicateRef&, const KRAnnotationPropertyNameMap&, pf::ManagedObjectContext*);
    static pf::Array modernDictionaryRepresentationForAnnotationsMatchingPredicate(
        const pf::PredicateRef&, pf::ManagedObjectContext*);
    // The legacy-compatible annotations in legacy key names, then all others in the modern form. The predicate is
    // not used: both selections cover the whole store.
    static pf::Array compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(
        const pf::PredicateRef&, pf::ManagedObjectContext*);

    // Merging by whole-second modification date. True when the local annotation is the newer one.
    static bool mergeAnnotation(
        const KRAnnotationRef& local, const pf::Dictionary& serverAnnotation, pf::ManagedObjectContext&);
    // True when any local annotation was newer. Elements that are not dictionaries, fail the deserialisation test,
    // carry a value of the wrong kind or belong to another asset are skipped.
    static bool mergeServerAnnotations(const pf::Array&, const pf::String& forAssetID, pf::ManagedObjectContext&);

private:
    enum class DateEffect { None, SystemOnly, Both };
    void store(const pf::String& key, const pf::Value&, DateEffect);
    // While a reader assigns many values, their date effects are gathered and applied once when it is done.
    class DeferredDateEffects;
    friend class DeferredDateEffects;
    bool m_deferringDateEffects { false };
    DateEffect m_deferredDateEffect { DateEffect::None };
    void storeColumn(const char* column, const pf::String&, DateEffect);
    pf::String column(const char* column) const;
};
