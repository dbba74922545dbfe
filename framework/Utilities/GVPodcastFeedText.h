#pragma once

#include "platform/foundation/String.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// The bytes of the texts a parse collects, kept for as long as a feed or one of its items needs them. The parser
// collects each element's text in place, as the open text at the end of the store, and keeps it only when a field
// takes it; what has been kept or appended never moves, so the items may point into it.
class GVPodcastTextStore {
public:
    GVPodcastTextStore() = default;
    GVPodcastTextStore(const GVPodcastTextStore&) = delete;
    GVPodcastTextStore& operator=(const GVPodcastTextStore&) = delete;

    // A lasting copy of the bytes.
    std::string_view append(std::string_view bytes);

    // Starts a new open text, in the room of the last one unless that was kept.
    void beginOpenText();
    void appendToOpenText(std::string_view bytes)
    {
        // Most pieces of text fit the room left in the chunk: copied inline, without a call.
        if (!m_openKept && bytes.size() <= m_freeSize && !bytes.empty()) [[likely]] {
            std::memcpy(m_free, bytes.data(), bytes.size());
            m_openEnd = m_free += bytes.size();
            m_freeSize -= bytes.size();
            return;
        }
        appendToOpenTextElsewhere(bytes);
    }
    // The open text as collected so far: valid until the store is next changed, unless kept.
    std::string_view openText() const { return { m_openStart, static_cast<size_t>(m_openEnd - m_openStart) }; }
    // Makes the open text lasting: openText() then stays valid for as long as the store.
    void keepOpenText() { m_openKept = true; }

private:
    // appendToOpenText for a kept text, a piece that does not fit or an empty one.
    void appendToOpenTextElsewhere(std::string_view bytes);
    // Room for at least the given bytes after the open text, moving an open text that is not kept to a new chunk.
    void reserve(size_t size);

    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_openStart { nullptr };
    char* m_openEnd { nullptr };
    bool m_openKept { true };
    // The free room of the last chunk; an open text that is not kept ends where it starts.
    char* m_free { nullptr };
    size_t m_freeSize { 0 };
};

// A text field of the feed model that a parse fills with collected UTF-8 bytes and that is widened to a string only
// when it is first read: most readers read few of an item's long texts. The first read may happen on several threads
// at once; one of them widens, the others wait for it. Writes, as for any value, are not to race with reads.
// Collected bytes are the text's trimmed form: empty, or starting and ending with ASCII characters other than white
// space and newlines, so that emptiness and blankness are answered from the bytes alone.
class GVPodcastFeedText {
public:
    GVPodcastFeedText() = default;
    GVPodcastFeedText(const GVPodcastFeedText&);
    GVPodcastFeedText& operator=(const GVPodcastFeedText&);

    const pf::String& string() const
    {
        if (m_state.load(std::memory_order_acquire) == State::Widened)
            return m_string ? *m_string : nullString();
        return widen();
    }
    void set(pf::String text);
    // Bytes that outlive the field (held in a text store the owner keeps), in the trimmed form described above.
    void setCollected(std::string_view bytes)
    {
        if (bytes.size() > UINT32_MAX) [[unlikely]] {
            set(pf::String::fromUTF8Lossy(bytes));
            return;
        }
        m_string.reset();
        m_bytes = bytes.data();
        m_size = static_cast<uint32_t>(bytes.size());
        m_state.store(State::Collected, std::memory_order_release);
    }
    // Hands the text over, leaving the null string.
    pf::String take();

    // What the string would answer, without widening it.
    bool isNull() const;
    bool isEmpty() const;
    // Empty or only white space (newlines are not blank).
    bool isBlank() const;

private:
    enum class State : uint8_t { Widened, Collected, Widening };
    const pf::String& widen() const;
    static const pf::String& nullString();
    std::string_view bytes() const { return { m_bytes, m_size }; }

    // An item holds a dozen of these, most never read: the string is made apart, on first read or when set, and
    // none stands for the null string.
    mutable std::unique_ptr<pf::String> m_string;
    const char* m_bytes { nullptr };
    uint32_t m_size { 0 };
    mutable std::atomic<State> m_state { State::Widened };
};
