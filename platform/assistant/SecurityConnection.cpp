/*
 * Turns byte strings into keyed tokens and back, and plays a scripted connection that gives those
 * results later on a queue. A token is a 16-byte HMAC tag of the plaintext followed by the
 * plaintext XORed with a keystream derived from that tag, so decoding recovers the plaintext first
 * and then checks the tag against it. One mutex-guarded state, shared by the connections, holds
 * the scenario, the keys, the call record and the answer count. processData fixes the mode and
 * delay when it is called, but the key is looked up when the answer runs, so a configure in
 * between changes the key and not the mode.
 */
#include "platform/assistant/SecurityConnection.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"

#include <array>
#include <atomic>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace pf {

namespace {

    // Must not exceed digestLength: encode copies this many bytes out of one digest.
    constexpr size_t tagLength = 16;
    constexpr size_t digestLength = 32;

    // Silent is settled before anything is queued; Fail goes through the queue and counts as an
    // answer.
    enum class Answers { Answer, Silent, Fail };

    // Fields are read and written with the mutex held, since answers run on the connections'
    // queues.
    struct State {
        std::mutex mutex;
        bool present { true };
        Answers answers { Answers::Answer };
        double delay { 0 };
        // Empty means that the scenario set no key and processKey is used.
        std::vector<uint8_t> key;
        std::vector<uint8_t> processKey;
        Array record;
        uint64_t answersGiven { 0 };
    };

    State& state()
    {
        // Allocated once and not freed, so that an answer still running at exit finds its mutex
        // alive.
        static State* shared = [] {
            auto* created = new State;
            testing::registerSharedInstanceReset("SecurityConnection", [] { SecurityConnection::reset(); });
            return created;
        }();
        return *shared;
    }

    // The random per-process key; never a key built into the program.
    const std::vector<uint8_t>& processKeyLocked(State& shared)
    {
        if (shared.processKey.empty()) {
            shared.processKey.resize(digestLength);
            if (RAND_bytes(shared.processKey.data(), static_cast<int>(shared.processKey.size())) != 1)
                throw std::runtime_error("SecurityConnection: no random bytes for a key");
        }
        return shared.processKey;
    }

    // Returns a copy made under the lock, so that the hashing afterwards runs without it.
    std::vector<uint8_t> currentKey()
    {
        auto& shared = state();
        std::lock_guard lock(shared.mutex);
        return shared.key.empty() ? processKeyLocked(shared) : shared.key;
    }

    // The HMAC algorithm, fetched from the provider once for the process: a fetch per digest costs more than the
    // digest of a route UID. Never freed, so that no answer still running at exit meets a freed algorithm.
    EVP_MAC* hmacAlgorithm()
    {
        // If the fetch throws, the static stays uninitialised and the next call tries again.
        static EVP_MAC* algorithm = [] {
            EVP_MAC* fetched = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
            if (!fetched)
                throw std::runtime_error("SecurityConnection: no HMAC algorithm");
            return fetched;
        }();
        return algorithm;
    }

    // A context keyed for the current key, duplicated for each digest: keying runs once per key, not per digest.
    class KeyedMAC {
    public:
        explicit KeyedMAC(const std::vector<uint8_t>& key)
            : m_key(key)
            , m_context(EVP_MAC_CTX_new(hmacAlgorithm()))
        {
            // A writable array because the parameter constructor takes a non-const pointer; the
            // length 0 passed with it makes OpenSSL measure the string itself.
            char digest[] = "SHA256";
            OSSL_PARAM params[] = { OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                OSSL_PARAM_construct_end() };
            if (!m_context || EVP_MAC_init(m_context, key.data(), key.size(), params) != 1)
                throw std::runtime_error("SecurityConnection: cannot key the HMAC");
        }
        ~KeyedMAC() { EVP_MAC_CTX_free(m_context); }
        // The context is an owned raw pointer, so a copy would free it twice.
        KeyedMAC(const KeyedMAC&) = delete;
        KeyedMAC& operator=(const KeyedMAC&) = delete;

        const std::vector<uint8_t>& key() const { return m_key; }

        std::array<uint8_t, digestLength> digest(const uint8_t* message, size_t length) const
        {
            // The keyed context is only ever read, so duplicating it needs no lock.
            EVP_MAC_CTX* context = EVP_MAC_CTX_dup(m_context);
            std::array<uint8_t, digestLength> result {};
            size_t written = 0;
            bool ok = context && EVP_MAC_update(context, message, length) == 1
                && EVP_MAC_final(context, result.data(), &written, result.size()) == 1;
            // Freed before the throw so that a failed digest leaks nothing; a null context from a
            // failed duplication is accepted here.
            EVP_MAC_CTX_free(context);
            if (!ok)
                throw std::runtime_error("SecurityConnection: HMAC failed");
            return result;
        }

    private:
        std::vector<uint8_t> m_key;
        EVP_MAC_CTX* m_context;
    };

    // Keeps the context of the last key used and rebuilds it when the key bytes differ. Callers
    // hold a shared pointer, so a change of key on another thread does not free the context they
    // are using.
    std::shared_ptr<const KeyedMAC> keyedMAC(const std::vector<uint8_t>& key)
    {
        static std::mutex mutex;
        static std::shared_ptr<const KeyedMAC> current;
        std::lock_guard lock(mutex);
        if (!current || current->key() != key)
            current = std::make_shared<const KeyedMAC>(key);
        return current;
    }

    // The label byte keeps the two uses of the key apart: 1 for tags over plaintext, 2 for
    // keystream blocks. Without it, a 20-byte plaintext equal to some tag and counter (16 + 4
    // bytes) would get a tag that equals the start of that keystream block.
    std::array<uint8_t, digestLength> mac(const KeyedMAC& keyed, uint8_t label, const uint8_t* first,
        size_t firstLength, const uint8_t* second = nullptr, size_t secondLength = 0)
    {
        std::vector<uint8_t> message;
        message.reserve(1 + firstLength + secondLength);
        message.push_back(label);
        message.insert(message.end(), first, first + firstLength);
        if (second)
            message.insert(message.end(), second, second + secondLength);
        return keyed.digest(message.data(), message.size());
    }

    // Keystream blocks are keyed by the token's tag, so the same tag never meets two plaintexts.
    void applyKeystream(
        const KeyedMAC& key, const uint8_t* tag, const uint8_t* in, uint8_t* out, size_t length)
    {
        // Each block covers 32 bytes: a 70-byte input takes three, the last giving 6 bytes. XOR
        // undoes itself, so encode and decode share this loop.
        for (size_t offset = 0, block = 0; offset < length; offset += digestLength, ++block) {
            // Big-endian, so block 258 becomes 0, 0, 1, 2. Changing the order would make existing
            // tokens undecodable beyond the first block.
            uint8_t counter[4] = { uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block) };
            auto stream = mac(key, 2, tag, tagLength, counter, sizeof counter);
            for (size_t i = 0; i < digestLength && offset + i < length; ++i)
                out[offset + i] = in[offset + i] ^ stream[i];
        }
    }

    Data encode(const KeyedMAC& key, const Data& plain)
    {
        // The digest has 32 bytes, but only the first 16 go into the token and into the keystream,
        // because those are all that decode gets to see.
        auto tag = mac(key, 1, plain.bytes(), plain.size());
        std::vector<uint8_t> token(tagLength + plain.size());
        std::copy(tag.begin(), tag.begin() + tagLength, token.begin());
        applyKeystream(key, tag.data(), plain.bytes(), token.data() + tagLength, plain.size());
        return Data(std::move(token));
    }

    Data decode(const KeyedMAC& key, const Data& token, ErrorRef* error)
    {
        // A token of exactly 16 bytes passes: it is the encoding of empty data.
        if (token.size() < tagLength) {
            setError(error, Error::make(SecurityConnection::errorDomain, SecurityConnection::MalformedToken));
            return Data();
        }
        std::vector<uint8_t> plain(token.size() - tagLength);
        // The tag as received drives the keystream; the plaintext it yields must then hash to that
        // same tag, which fails if either part was altered or the key differs.
        applyKeystream(key, token.bytes(), token.bytes() + tagLength, plain.data(), plain.size());
        auto tag = mac(key, 1, plain.data(), plain.size());
        // Takes the same time wherever the bytes differ. The error is the one a short token gets,
        // so a caller cannot tell the cases apart.
        if (CRYPTO_memcmp(tag.data(), token.bytes(), tagLength) != 0) {
            setError(error, Error::make(SecurityConnection::errorDomain, SecurityConnection::MalformedToken));
            return Data();
        }
        return Data(std::move(plain));
    }

} // namespace

// The flag is shared because queued answers hold it instead of the connection, and so can still
// read it when the connection is gone.
SecurityConnection::SecurityConnection()
    : m_queue(dispatch::Queue::create("assistant.security-connection"))
    , m_invalidated(std::make_shared<std::atomic<bool>>(false))
{
}

std::shared_ptr<SecurityConnection> SecurityConnection::create()
{
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    // Checked only here, so a connection made earlier goes on working after a scenario says it is
    // absent.
    if (!shared.present)
        return nullptr;
    return std::make_shared<SecurityConnection>();
}

Data SecurityConnection::transform(const Data& data, int32_t procedure, ErrorRef* error)
{
    // Looked up on each call, so a token made before a change of key no longer decodes after it.
    auto key = keyedMAC(currentKey());
    switch (procedure) {
    case Encode:
        return encode(*key, data);
    case Decode:
        return decode(*key, data, error);
    default:
        setError(error, Error::make(errorDomain, UnknownProcedure));
        return Data();
    }
}

void SecurityConnection::processData(
    const Data& data, int32_t procedure, std::function<void(const Data&, ErrorRef)> completion)
{
    auto& shared = state();
    Answers answers;
    double delay;
    {
        // Recorded before the mode is looked at, so silent calls appear in the record too.
        std::lock_guard lock(shared.mutex);
        shared.record.push_back(
            Dictionary { { "call", "processData" }, { "procedure", procedure }, { "length", data.size() } });
        answers = shared.answers;
        delay = shared.delay;
    }
    if (answers == Answers::Silent)
        return;
    // Captures copies and no pointer to the connection, since both the caller's data and the
    // connection may be gone when this runs.
    auto answer = [data, procedure, answers, invalidated = m_invalidated, completion = std::move(completion)] {
        // Tested once, at the start: an answer that has passed this point runs to its end, which
        // is why invalidate waits for it.
        if (invalidated->load(std::memory_order_acquire))
            return;
        {
            // The lock must end before the lines below: transform takes the same non-recursive
            // mutex through currentKey, and a completion may call processData or record.
            auto& shared = state();
            std::lock_guard lock(shared.mutex);
            ++shared.answersGiven;
        }
        // The input is not looked at in this mode, so a valid token and a malformed one get the
        // same error.
        if (answers == Answers::Fail) {
            completion(Data(), Error::make(errorDomain, ProcessingFailed));
            return;
        }
        ErrorRef error;
        Data result = transform(data, procedure, &error);
        completion(result, error);
    };
    if (delay > 0)
        m_queue->after(delay, std::move(answer));
    else
        m_queue->async(std::move(answer));
}

void SecurityConnection::invalidate()
{
    // Set before the wait, so that answers queued behind the running one, or still delayed, see it
    // and return. From a completion, the wait below would be the queue waiting for itself.
    m_invalidated->store(true, std::memory_order_release);
    // The queue is serial: once this empty block has run, the answer that was running has finished.
    m_queue->sync([] { });
}

bool SecurityConnection::configure(const Value& scenario, ErrorRef* error)
{
    // Runs before any check, so a rejected scenario leaves the defaults in force and not the
    // previous scenario.
    reset();
    if (scenario.isNone())
        return true;
    auto invalid = [&](const char* reason) {
        setError(error,
            Error::make(errorDomain, ProcessingFailed,
                { { LocalizedDescriptionKey, format("Invalid security connection scenario: %s", reason) } }));
        return false;
    };
    if (!scenario.isDictionary())
        return invalid("not a dictionary");
    auto& fields = scenario.dictionaryValue();
    Answers answers = Answers::Answer;
    // A value that is not a string is ignored and leaves the default; only an unknown string is
    // rejected.
    if (auto& mode = fields["answers"]; mode.isString()) {
        if (mode.stringValue() == "silent")
            answers = Answers::Silent;
        else if (mode.stringValue() == "fail")
            answers = Answers::Fail;
        else if (mode.stringValue() != "answer")
            return invalid("unknown answers mode");
    }
    std::vector<uint8_t> key;
    if (fields.contains("key")) {
        Data decoded = Data::fromBase64(fields["key"].stringValue());
        // The length counts decoded bytes: 16 bytes take 24 base64 characters.
        if (decoded.isNull() || decoded.size() < minimumKeyLength)
            return invalid("the key is not base64 of at least 16 bytes");
        key = decoded.vector();
    }
    // Locked only now that parsing is over, so a scenario is applied whole or not at all. Locking
    // before the reset call above would deadlock, as reset takes the same mutex.
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    shared.present = fields["present"].boolValue(true);
    shared.answers = answers;
    shared.delay = fields["delay"].doubleValue();
    shared.key = std::move(key);
    return true;
}

// Leaves processKey alone, so tokens made under the random key still decode afterwards. Answers
// already queued are not dropped and add to the new count.
void SecurityConnection::reset()
{
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    shared.present = true;
    shared.answers = Answers::Answer;
    shared.delay = 0;
    shared.key.clear();
    shared.record.clear();
    shared.answersGiven = 0;
}

Array SecurityConnection::record()
{
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    return shared.record;
}

uint64_t SecurityConnection::answerCount()
{
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    return shared.answersGiven;
}

} // namespace pf
