#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// A last-in-first-out stack of objects. It takes no lock: it belongs to one thread at a time.
class GVStack : public pf::Object {
public:
    void push(pf::ObjectRef object) { m_array.push_back(std::move(object)); }
    // The last listed ends on top.
    void pushObjects(std::initializer_list<pf::ObjectRef> objects)
    {
        for (auto& object : objects)
            push(object);
    }
    // The top, removed; null when empty.
    pf::ObjectRef pop()
    {
        if (m_array.empty())
            return nullptr;
        auto top = std::move(m_array.back());
        m_array.pop_back();
        return top;
    }
    pf::ObjectRef peek() const { return m_array.empty() ? nullptr : m_array.back(); }
    // The element n places below the top (0: the top), null when n is not less than the depth.
    pf::ObjectRef peekDown(uint64_t n) const { return n < m_array.size() ? m_array[m_array.size() - 1 - n] : nullptr; }
    void removeAll() { m_array.clear(); }
    bool isEmpty() const { return m_array.empty(); }
    uint64_t depth() const { return m_array.size(); }

private:
    std::vector<pf::ObjectRef> m_array; // the last element is the top
};
