#pragma once

#include "platform/foundation/Range.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pf {

class String;

// A path of indexes into nested lists; section and item (or row) are its first two.
class IndexPath {
public:
    IndexPath() = default;
    IndexPath(std::initializer_list<uint64_t> indexes)
        : m_indexes(indexes)
    {
    }
    explicit IndexPath(std::vector<uint64_t> indexes)
        : m_indexes(std::move(indexes))
    {
    }
    static IndexPath forItem(uint64_t item, uint64_t section) { return IndexPath { section, item }; }
    static IndexPath forRow(uint64_t row, uint64_t section) { return IndexPath { section, row }; }

    size_t length() const { return m_indexes.size(); }
    // Throws RangeException when out of range.
    uint64_t indexAt(size_t position) const;
    const std::vector<uint64_t>& indexes() const { return m_indexes; }

    // Throw InternalInconsistencyException when the path is shorter than two.
    uint64_t section() const;
    uint64_t item() const;
    uint64_t row() const { return item(); }

    IndexPath appending(uint64_t index) const;
    IndexPath removingLastIndex() const;

    // Index by index; a path that is a prefix of another orders first.
    ComparisonResult compare(const IndexPath&) const;
    bool operator==(const IndexPath&) const = default;
    bool operator<(const IndexPath& other) const { return compare(other) == OrderedAscending; }

    // "{0, 3}"
    String description() const;
    size_t hash() const;

private:
    std::vector<uint64_t> m_indexes;
};

} // namespace pf

template <> struct std::hash<pf::IndexPath> {
    size_t operator()(const pf::IndexPath& path) const { return path.hash(); }
};
