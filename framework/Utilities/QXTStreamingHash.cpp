/*
 * Hashes a file in asynchronous chunks. Each call builds a shared HashCall with the digester, an
 * I/O channel and a serial queue; the read handler feeds the digester and issues the next request
 * until one ends without bytes, then closes the channel. Closing leads to the cleanup, which
 * finalizes the digest or builds an error and posts the completion. The string form wraps the data
 * form, and the synchronous forms wait on a group for one of them.
 */
#include "framework/Utilities/QXTStreamingHash.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/IOChannel.h"
#include "platform/foundation/Format.h"
#include "platform/log/Log.h"

#include <fcntl.h>
#include <openssl/evp.h>

namespace {

constexpr size_t readSize = 65536;
constexpr char posixErrorDomain[] = "NSPOSIXErrorDomain";

// One incremental digest.
class Cryptor {
public:
    virtual ~Cryptor() = default;
    virtual size_t digestLength() const = 0;
    virtual const uint8_t* digestBytes() const = 0;
    virtual void update(const void* bytes, size_t length) = 0;
    virtual void finalize() = 0;
};

// The kind is a template argument, so the digest buffer can be a member array of the exact size,
// 16 or 20 bytes.
template <QXTStreamingHashType Kind> class CryptorImpl final : public Cryptor {
public:
    static constexpr size_t length = Kind == QXTStreamingHashTypeMD5 ? 16 : 20;

    CryptorImpl()
        : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context, Kind == QXTStreamingHashTypeMD5 ? EVP_md5() : EVP_sha1(), nullptr);
    }
    ~CryptorImpl() override { EVP_MD_CTX_free(m_context); }

    size_t digestLength() const override { return length; }
    // The buffer holds zeros until finalize() has run, and it lives inside the object, so it must
    // be read before the object goes.
    const uint8_t* digestBytes() const override { return m_digest; }
    void update(const void* bytes, size_t count) override { EVP_DigestUpdate(m_context, bytes, count); }
    void finalize() override
    {
        unsigned written = 0;
        EVP_DigestFinal_ex(m_context, m_digest, &written);
    }

private:
    EVP_MD_CTX* m_context;
    uint8_t m_digest[length] {};
};

std::unique_ptr<Cryptor> makeCryptor(QXTStreamingHashType kind)
{
    switch (kind) {
    case QXTStreamingHashTypeMD5:
        return std::make_unique<CryptorImpl<QXTStreamingHashTypeMD5>>();
    case QXTStreamingHashTypeSHA1:
        return std::make_unique<CryptorImpl<QXTStreamingHashTypeSHA1>>();
    }
    // The enum has int as its base, so a caller can pass a number outside the two kinds; it ends
    // up here, and the null is reported as an invalid argument.
    return nullptr;
}

// What one call shares between its read loop and its completion; touched only on the call's private queue.
struct HashCall {
    std::unique_ptr<Cryptor> cryptor;
    int lastReadError { 0 };
    pf::dispatch::IOChannelRef channel;
    std::shared_ptr<pf::dispatch::Queue> queue;
    pf::dispatch::IOChannel::ReadHandler readHandler;

    // Closing runs the cleanup, which delivers the result; the loop's references go so that nothing cycles.
    void releaseChannel()
    {
        // The member is emptied before close(), so a read handler that runs later finds no channel
        // and returns, and a second release does not close again.
        if (auto held = std::move(channel)) {
            channel = nullptr;
            held->close();
        }
        readHandler = nullptr;
    }
};

// Argument errors are posted to the queue like results, so the completion does not run inside the
// caller's own call.
void reportCallerError(const std::shared_ptr<pf::dispatch::Queue>& queue, const QXTStreamingHashCompletion& completion,
    const pf::String& message)
{
    pf::Log().fault("%@", message);
    auto error = pf::Error::make(QXTStreamingHashErrorDomain, QXTStreamingHashErrorInvalidArgument,
        { { pf::LocalizedDescriptionKey, message } });
    queue->async([completion, error] { completion(pf::Data(), error); });
}

pf::String upperHex(const pf::Data& data)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::u16string text;
    text.reserve(data.size() * 2);
    for (size_t i = 0; i < data.size(); ++i) {
        // The high half of the byte comes first: 0x3F gives 3 and then 15, hence "3F".
        text.push_back(digits[data.bytes()[i] >> 4]);
        text.push_back(digits[data.bytes()[i] & 0xF]);
    }
    return pf::String(std::move(text));
}

} // namespace

void QXTStreamingHashWithFilePath(const pf::String& path, QXTStreamingHashType kind,
    std::shared_ptr<pf::dispatch::Queue> completionQueue, QXTStreamingHashCompletion completion)
{
    if (!completionQueue)
        completionQueue = pf::dispatch::Queue::global();
    if (path.isNull()) {
        reportCallerError(completionQueue, completion,
            pf::format("Invalid parameter not satisfying: %s", static_cast<const char*>("path != nil")));
        return;
    }
    auto cryptor = makeCryptor(kind);
    if (!cryptor) {
        reportCallerError(completionQueue, completion, pf::format("Unexpected hash type %d", static_cast<int>(kind)));
        return;
    }

    auto call = std::make_shared<HashCall>();
    // The queue is serial, so read handlers and the cleanup do not overlap and HashCall needs no
    // lock. The digester's address goes into the label to tell calls apart.
    call->queue
        = pf::dispatch::Queue::create(pf::format("QXTStreamingHash.%p", static_cast<const void*>(cryptor.get())).utf8(),
            pf::dispatch::Queue::Kind::Serial, completionQueue);
    call->cryptor = std::move(cryptor);

    // The cleanup captures the call strongly, which keeps the digester alive until the channel has
    // closed. A close error takes precedence over a stored read error, and either one means the
    // digest is not finalized.
    auto cleanup = [call, completion](int closeError) {
        int error = closeError ? closeError : call->lastReadError;
        pf::Data digest;
        pf::ErrorRef failure;
        if (error)
            failure = pf::Error::make(posixErrorDomain, error);
        else {
            call->cryptor->finalize();
            digest = pf::Data(call->cryptor->digestBytes(), call->cryptor->digestLength());
        }
        call->cryptor.reset();
        call->queue->async([completion, digest, failure] { completion(digest, failure); });
    };
    call->channel = pf::dispatch::IOChannel::createWithPath(
        pf::dispatch::IOChannel::Type::Stream, path.utf8(), O_RDONLY, 0, call->queue, cleanup);
    // With no channel there is nothing to read, so the failure is posted from here.
    if (!call->channel) {
        call->cryptor.reset();
        auto error = pf::Error::make(QXTStreamingHashErrorDomain, QXTStreamingHashErrorCannotOpen,
            { { pf::LocalizedDescriptionKey, pf::String("dispatch_io_create_with_path() returned NULL") },
                { "path", path } });
        call->queue->async([completion, error] { completion(pf::Data(), error); });
        return;
    }

    // The call owns this handler, so a strong reference back would form a cycle and keep both
    // alive.
    std::weak_ptr<HashCall> weakCall = call;
    call->readHandler = [weakCall](bool done, const uint8_t* data, size_t size, int error) {
        auto call = weakCall.lock();
        if (!call || !call->channel)
            return;
        if (error) {
            // Nothing read after a failure: the error alone goes to the cleanup.
            call->lastReadError = error;
            call->releaseChannel();
            return;
        }
        // A request that finished with bytes may have more of the file behind it, so another
        // follows: 100000 bytes take one of 65536 and one for the remaining 34464. Issuing it
        // before the update is in order because the serial queue runs its handler after this one
        // returns.
        if (done && size)
            call->channel->read(0, readSize, call->queue, call->readHandler);
        if (size)
            call->cryptor->update(data, size);
        // A request that finishes without bytes marks the end of the file; releasing the channel
        // starts the cleanup.
        if (done && !size)
            call->releaseChannel();
    };
    // The handler refers to the call weakly; the channel's queued reads and its cleanup keep the call alive.
    call->channel->read(0, readSize, call->queue, call->readHandler);
}

void QXTStreamingHashStringWithFilePath(const pf::String& path, QXTStreamingHashType kind,
    std::shared_ptr<pf::dispatch::Queue> completionQueue, QXTStreamingHashStringCompletion completion)
{
    QXTStreamingHashWithFilePath(
        path, kind, std::move(completionQueue), [completion](const pf::Data& digest, const pf::ErrorRef& error) {
            completion(digest.isNull() ? pf::String() : upperHex(digest), error);
        });
}

namespace {

// Start is one of the two asynchronous functions, which take the same arguments and differ in the
// result type.
template <typename Result, typename Start>
Result waitForDigest(const pf::String& path, QXTStreamingHashType kind, pf::ErrorRef* error, Start start)
{
    struct Outcome {
        Result result;
        pf::ErrorRef error;
    };
    // The completion can still be unwinding when the waiting thread returns, so the outcome is
    // shared with it rather than kept in this frame.
    auto outcome = std::make_shared<Outcome>();
    pf::dispatch::Group group;
    // Entering has to precede the start; otherwise the wait could find an empty group and return
    // before any result exists.
    group.enter();
    start(path, kind, pf::dispatch::Queue::global(),
        [outcome, group](const Result& result, const pf::ErrorRef& failure) mutable {
            outcome->result = result;
            outcome->error = failure;
            group.leave();
        });
    group.wait();
    pf::setError(error, outcome->error);
    return outcome->error ? Result() : outcome->result;
}

} // namespace

pf::Data QXTStreamingHashWithFilePathSync(const pf::String& path, QXTStreamingHashType kind, pf::ErrorRef* error)
{
    return waitForDigest<pf::Data>(path, kind, error, QXTStreamingHashWithFilePath);
}

pf::String QXTStreamingHashStringWithFilePathSync(
    const pf::String& path, QXTStreamingHashType kind, pf::ErrorRef* error)
{
    return waitForDigest<pf::String>(path, kind, error, QXTStreamingHashStringWithFilePath);
}
