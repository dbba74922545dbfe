#include "framework/Utilities/GVXMLStreamOperation.h"

#include "platform/foundation/Dictionary.h"

#include <algorithm>

class GVXMLStreamOperation::LoaderDelegate : public pf::URLLoaderDelegate {
public:
    explicit LoaderDelegate(GVXMLStreamOperation& operation)
        : m_operation(operation)
    {
    }
    void loaderDidReceiveResponse(pf::URLLoader&, const pf::URLResponse& response) override
    {
        m_operation.didReceiveResponse(response);
    }
    void loaderDidReceiveData(pf::URLLoader&, const pf::Data& data) override { m_operation.didReceiveData(data); }
    void loaderDidFinishLoading(pf::URLLoader&) override { m_operation.didEnd(nullptr); }
    void loaderDidFailWithError(pf::URLLoader&, const pf::ErrorRef& error) override { m_operation.didEnd(error); }

private:
    // The operation owns this object and outlives every call into it (see main()).
    GVXMLStreamOperation& m_operation;
};

std::shared_ptr<GVXMLStreamOperation> GVXMLStreamOperation::operationWithURL(
    const pf::URL& url, const std::shared_ptr<pf::XMLParserDelegate>& parseDelegate)
{
    return std::shared_ptr<GVXMLStreamOperation>(new GVXMLStreamOperation(url, parseDelegate));
}

GVXMLStreamOperation::GVXMLStreamOperation(
    const pf::URL& url, const std::shared_ptr<pf::XMLParserDelegate>& parseDelegate)
    : m_url(url)
    , m_delegate(parseDelegate)
    , m_downloadQueue(pf::dispatch::Queue::create("GVXMLStreamOperation.download"))
    , m_dataBuffer(pf::Data::empty())
{
    auto pair = pf::makeBoundStreamPair(streamBufferSize);
    m_readStream = pair.first;
    m_writeStream = pair.second;
}

GVXMLStreamOperation::~GVXMLStreamOperation() = default;

void GVXMLStreamOperation::main()
{
    auto self = std::static_pointer_cast<GVXMLStreamOperation>(shared_from_this());
    m_loaderDelegate = std::make_shared<LoaderDelegate>(*this);
    pf::URLRequest request;
    request.url = m_url;
    request.maximumBodyLength = m_maximumDocumentLength;
    request.resourceTimeoutInterval = m_timeoutIntervalForResource;
    m_urlConnection = pf::URLLoader::create(request, m_loaderDelegate, m_downloadQueue);
    m_writeStream->setSpaceAvailableHandler(m_downloadQueue, [weak = std::weak_ptr(self)] {
        if (auto operation = weak.lock())
            operation->writeToStream();
    });
    m_urlConnection->start();
    pf::dispatch::Queue::global()->async([self] { self->parse(); });
}

void GVXMLStreamOperation::parse()
{
    {
        pf::XMLParser parser(m_readStream);
        parser.setDelegate(m_delegate.lock());
        parser.setShouldProcessNamespaces(true);
        parser.parse();
    }
    // The parse is over: the rest of the download is of no use.
    m_readStream->close();
    m_urlConnection->cancel();
    // The download queue may still be running a delivery that started before the cancel; let it end before the
    // delegate object it calls goes away with the operation.
    m_downloadQueue->sync([] {});
    finishAsynchronously();
}

void GVXMLStreamOperation::didReceiveResponse(const pf::URLResponse& response)
{
    if (response.statusCode >= 200 && response.statusCode < 300)
        return;
    // An error page is no feed: the parser learns of it as an error, not as an empty document.
    m_statusRefused = true;
    pf::Dictionary userInfo;
    userInfo.set(pf::LocalizedDescriptionKey,
        pf::String("The server answered HTTP status ")
            + pf::String::number(static_cast<long long>(response.statusCode)));
    userInfo.set("HTTPStatusCode", pf::Value(response.statusCode));
    userInfo.set("URLString", response.url.absoluteString());
    m_writeStream->closeWithError(pf::Error::make(pf::URLErrorDomain, pf::URLErrorBadServerResponse, userInfo));
    m_urlConnection->cancel();
}

void GVXMLStreamOperation::didReceiveData(const pf::Data& data)
{
    if (m_statusRefused)
        return;
    m_dataBuffer.append(data);
    writeToStream();
}

void GVXMLStreamOperation::didEnd(const pf::ErrorRef& failure)
{
    m_finishedDownloadingData = true;
    m_downloadError = failure;
    writeToStream();
}

void GVXMLStreamOperation::writeToStream()
{
    if (m_statusRefused)
        return;
    if (!m_dataBuffer.isEmpty()) {
        int64_t written = m_writeStream->write(m_dataBuffer.bytes(), m_dataBuffer.size());
        if (written < 0) {
            // The reader has gone: nothing more will be read.
            m_dataBuffer = pf::Data::empty();
            m_urlConnection->cancel();
            return;
        }
        if (written > 0)
            m_dataBuffer = m_dataBuffer.subdata(static_cast<size_t>(written), m_dataBuffer.size() - written);
    }
    if (m_finishedDownloadingData && m_dataBuffer.isEmpty()) {
        // The parser reads what arrived, then meets the transport's error, or the end of the document.
        if (m_downloadError)
            m_writeStream->closeWithError(m_downloadError);
        else
            m_writeStream->close();
        return;
    }
    m_urlConnection->setSuspended(m_dataBuffer.size() >= maximumBufferedBytes);
}
