#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <optional>

class KRAnnotationHTMLGenerator;

// Where the generator takes its annotations from; not retained by it.
class KRAnnotationHTMLGeneratorDelegate {
public:
    virtual ~KRAnnotationHTMLGeneratorDelegate() = default;
    virtual int64_t annotationHTMLGeneratorNumberOfAnnotations(KRAnnotationHTMLGenerator&) = 0;
    virtual std::shared_ptr<KRAnnotationProtocol> annotationHTMLGeneratorAnnotationAtIndex(
        KRAnnotationHTMLGenerator&, int64_t index)
        = 0;
    // Null or empty gives the localised "Bookmark_NoTitle".
    virtual pf::String annotationHTMLGeneratorChapterTitleForAnnotation(
        KRAnnotationHTMLGenerator&, const KRAnnotationProtocol&)
        = 0;
    // Missing: "ePub.".
    virtual std::optional<pf::String> annotationHTMLGeneratorBookFormatString(KRAnnotationHTMLGenerator&)
    {
        return std::nullopt;
    }
};

// The notes of one book as an HTML document for mail or print, framed by the host's templates "email_header",
// "email_highlight" and "email_footer" (main bundle, type "html", UTF-8). Every text that comes from the book or
// the reader is HTML-escaped before it is inserted.
class KRAnnotationHTMLGenerator : public pf::Object {
public:
    pf::String className() const override { return "KRAnnotationHTMLGenerator"; }

    // The header, one block per user annotation with a note, and the footer, joined by line feeds. Null, after a log
    // line, when a template is missing or does not take exactly its arguments as %@ (4, 6 and 9).
    pf::String documentString();
    static pf::String highlightCSSForAnnotationStyle(int32_t style, bool underline);
    static pf::String highlightCSSForAnnotationStyle(int32_t style)
    {
        return highlightCSSForAnnotationStyle(style, false);
    }
    // Null for null; every line feed becomes "<br>\n".
    static pf::String replaceNewlines(const pf::String&);
    // The text marked as an excerpt with the localised "Email_Ellipsis": after it unless it ends in punctuation,
    // before it unless it starts with an upper-case or title-case letter. Empty text is answered unchanged.
    static pf::String cleanString(const pf::String&);

    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String& title) { m_title = title; }
    const pf::String& author() const { return m_author; }
    void setAuthor(const pf::String& author) { m_author = author; }
    const pf::String& sortAuthor() const { return m_sortAuthor; }
    void setSortAuthor(const pf::String& sortAuthor) { m_sortAuthor = sortAuthor; }
    const pf::String& publisherLocation() const { return m_publisherLocation; }
    void setPublisherLocation(const pf::String& location) { m_publisherLocation = location; }
    const pf::String& publisherName() const { return m_publisherName; }
    void setPublisherName(const pf::String& name) { m_publisherName = name; }
    const pf::String& publisherYear() const { return m_publisherYear; }
    void setPublisherYear(const pf::String& year) { m_publisherYear = year; }
    std::shared_ptr<KRAnnotationHTMLGeneratorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<KRAnnotationHTMLGeneratorDelegate>& delegate) { m_delegate = delegate; }
    bool useInlineImages() const { return m_useInlineImages; }
    void setUseInlineImages(bool use) { m_useInlineImages = use; }

private:
    pf::String firstSeparator() const;
    pf::String secondSeparator() const;
    pf::String logoRow() const;

    pf::String m_title;
    pf::String m_author;
    pf::String m_sortAuthor;
    pf::String m_publisherLocation;
    pf::String m_publisherName;
    pf::String m_publisherYear;
    std::weak_ptr<KRAnnotationHTMLGeneratorDelegate> m_delegate;
    bool m_useInlineImages { false };
};
