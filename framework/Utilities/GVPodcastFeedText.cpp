#include "framework/Utilities/GVPodcastFeedText.h"

#include "framework/Utilities/String+GVAdditions.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that a feed's texts take a few hundred allocations, not one each.
constexpr size_t chunkSize = 64 * 1024;

} // namespace

void GVPodcastTextStore::reserve(size_t size)
{
    if (size <= m_freeSize)
        return;
    size_t open = m_openKept ? 0 : static_cast<size_t>(m_openEnd - m_openStart);
    size_t chunk = std::max(chunkSize, 2 * (open + size));
    m_chunks.push_back(std::make_unique_for_overwrite<char[]>(chunk));
    char* start = m_chunks.back().get();
    if (!m_openKept) {
        if (open)
            std::memcpy(start, m_openStart, open);
        m_openStart = start;
        m_openEnd = start + open;
    }
    m_free = start + open;
    m_freeSize = chunk - open;
}

std::string_view GVPodcastTextStore::append(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    reserve(bytes.size());
    char* copy = m_free;
    if (!m_openKept) {
        // The lasting copy goes before the open text, which stays at the end of the store.
        copy = m_openStart;
        std::memmove(m_openStart + bytes.size(), m_openStart, static_cast<size_t>(m_openEnd - m_openStart));
        m_openStart += bytes.size();
        m_openEnd += bytes.size();
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    m_free += bytes.size();
    m_freeSize -= bytes.size();
    return { copy, bytes.size() };
}

void GVPodcastTextStore::beginOpenText()
{
    if (!m_openKept) {
        m_freeSize += static_cast<size_t>(m_free - m_openStart);
        m_free = m_openStart;
    }
    m_openStart = m_openEnd = m_free;
    m_openKept = false;
}

void GVPodcastTextStore::appendToOpenTextElsewhere(std::string_view bytes)
{
    if (m_openKept) {
        // Text after the open text was kept: the longer text is a new one, which the kept one does not see.
        std::string_view kept = openText();
        beginOpenText();
        reserve(kept.size());
        if (!kept.empty())
            std::memmove(m_free, kept.data(), kept.size());
        m_openEnd = m_free += kept.size();
        m_freeSize -= kept.size();
    }
    if (bytes.empty())
        return;
    reserve(bytes.size());
    std::memcpy(m_free, bytes.data(), bytes.size());
    m_openEnd = m_free += bytes.size();
    m_freeSize -= bytes.size();
}

GVPodcastFeedText::GVPodcastFeedText(const GVPodcastFeedText& other)
{
    *this = other;
}

GVPodcastFeedText& GVPodcastFeedText::operator=(const GVPodcastFeedText& other)
{
    if (this == &other)
        return *this;
    // A copy is a read of the other: its bytes stay as they are while another thread widens them.
    if (other.m_state.load(std::memory_order_acquire) == State::Widened)
        set(other.m_string ? *other.m_string : pf::String());
    else
        setCollected(other.bytes());
    return *this;
}

void GVPodcastFeedText::set(pf::String text)
{
    if (text.isNull())
        m_string.reset();
    else if (m_string)
        *m_string = std::move(text);
    else
        m_string = std::make_unique<pf::String>(std::move(text));
    m_bytes = nullptr;
    m_size = 0;
    m_state.store(State::Widened, std::memory_order_release);
}

const pf::String& GVPodcastFeedText::nullString()
{
    static const pf::String null;
    return null;
}

const pf::String& GVPodcastFeedText::widen() const
{
    State expected = State::Collected;
    if (m_state.compare_exchange_strong(expected, State::Widening, std::memory_order_acquire)) {
        m_string = std::make_unique<pf::String>(pf::String::fromUTF8Lossy(bytes()));
        m_state.store(State::Widened, std::memory_order_release);
        m_state.notify_all();
        return *m_string;
    }
    // Another thread widens it: its string is ready once the state says so.
    while (expected != State::Widened) {
        m_state.wait(expected, std::memory_order_acquire);
        expected = m_state.load(std::memory_order_acquire);
    }
    return m_string ? *m_string : nullString();
}

pf::String GVPodcastFeedText::take()
{
    string();
    pf::String text = m_string ? std::move(*m_string) : pf::String();
    set(pf::String());
    return text;
}

bool GVPodcastFeedText::isNull() const
{
    return m_state.load(std::memory_order_acquire) == State::Widened && !m_string;
}

bool GVPodcastFeedText::isEmpty() const
{
    if (m_state.load(std::memory_order_acquire) == State::Widened)
        return !m_string || m_string->isEmpty();
    return m_size == 0;
}

bool GVPodcastFeedText::isBlank() const
{
    if (m_state.load(std::memory_order_acquire) == State::Widened)
        return !m_string || String_GVAdditions::isWhitespace(*m_string);
    return m_size == 0;
}
