#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/net/BoundStreamPair.h"
#include "platform/net/URLLoader.h"
#include "platform/net/XMLParser.h"

#include <memory>
#include <mutex>

// Downloads a document and feeds it, while it arrives, to the event-driven XML parser, whose events go to the parse
// delegate (not owned) on a background queue. Bytes pass through a bound stream pair with a 4096-byte buffer; the
// download holds while more than a small bounded amount waits for the parser. The operation finishes when the parse
// has returned, whatever its outcome, and then stops the download. An HTTP status outside 2xx (after redirects)
// stops the parse with an error reported to the delegate; a failed download (a refused connection, a redirect loop or
// one to another scheme, a body that does not decode, a document longer than maximumDocumentLength, a load past its
// deadline) ends the input after the bytes received so far with the transport's own error, which the parser reports
// to the delegate. Cancelling does not stop the operation: it always runs to its end.
class GVXMLStreamOperation : public pf::dispatch::Operation {
public:
    static constexpr size_t streamBufferSize = 4096;
    // The most downloaded bytes held for the parser before the transfer waits.
    static constexpr size_t maximumBufferedBytes = 64 * 1024;
    // The longest decoded document loaded: far above any real feed.
    static constexpr uint64_t defaultMaximumDocumentLength = uint64_t(128) << 20;
    // Seconds for the whole load, so that a server that drips the document never holds the operation for good.
    static constexpr double defaultTimeoutIntervalForResource = 120;

    static std::shared_ptr<GVXMLStreamOperation> operationWithURL(
        const pf::URL&, const std::shared_ptr<pf::XMLParserDelegate>& parseDelegate);
    ~GVXMLStreamOperation() override;

    std::shared_ptr<pf::XMLParserDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<pf::XMLParserDelegate>& delegate) { m_delegate = delegate; }
    const pf::URL& url() const { return m_url; }
    // Before the operation starts.
    uint64_t maximumDocumentLength() const { return m_maximumDocumentLength; }
    void setMaximumDocumentLength(uint64_t length) { m_maximumDocumentLength = length; }
    double timeoutIntervalForResource() const { return m_timeoutIntervalForResource; }
    void setTimeoutIntervalForResource(double seconds) { m_timeoutIntervalForResource = seconds; }

    bool isAsynchronous() const override { return true; }
    void main() override;
    void cancel() override { }

private:
    class LoaderDelegate;
    GVXMLStreamOperation(const pf::URL&, const std::shared_ptr<pf::XMLParserDelegate>&);

    // Download queue only.
    void didReceiveResponse(const pf::URLResponse&);
    void didReceiveData(const pf::Data&);
    void didEnd(const pf::ErrorRef& failure);
    void writeToStream();
    void parse();

    pf::URL m_url;
    std::weak_ptr<pf::XMLParserDelegate> m_delegate;
    pf::dispatch::QueueRef m_downloadQueue;
    std::shared_ptr<pf::BoundInputStream> m_readStream;
    std::shared_ptr<pf::BoundOutputStream> m_writeStream;
    std::shared_ptr<LoaderDelegate> m_loaderDelegate;
    std::shared_ptr<pf::URLLoader> m_urlConnection;
    pf::Data m_dataBuffer;
    bool m_finishedDownloadingData { false };
    pf::ErrorRef m_downloadError;
    uint64_t m_maximumDocumentLength { defaultMaximumDocumentLength };
    double m_timeoutIntervalForResource { defaultTimeoutIntervalForResource };
    bool m_statusRefused { false };
};
