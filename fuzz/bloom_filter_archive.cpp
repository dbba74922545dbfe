// Bloom filter archives are read from files an index was stored in: any bytes must give a refusal or a filter
// whose every test stays inside its vector, and a filter read must survive another round trip unchanged.
#include "framework/Indexing/GVBloomFilter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::KeyedUnarchiver::ClassList classes;
    GVBloomFilter::allowInArchives(classes);
    auto filter = pf::KeyedUnarchiver::unarchivedObjectOfClass<GVBloomFilter>(classes, pf::Data(data, size));
    if (!filter)
        return 0;
    const char16_t* keys[] = { u"", u"a", u"abcd", u"podcast episodes" };
    std::vector<bool> answers;
    for (auto* key : keys) {
        GVCharacterKey characterKey { key, static_cast<int64_t>(std::char_traits<char16_t>::length(key)) };
        answers.push_back(filter->mightContainKey(&characterKey));
    }
    filter->usageDescription();
    auto again = pf::KeyedUnarchiver::unarchivedObjectOfClass<GVBloomFilter>(
        classes, pf::KeyedArchiver::archivedData(*filter));
    if (!again || again->indexSize() != filter->indexSize())
        __builtin_trap();
    for (size_t i = 0; i < answers.size(); ++i) {
        GVCharacterKey characterKey { keys[i], static_cast<int64_t>(std::char_traits<char16_t>::length(keys[i])) };
        if (again->mightContainKey(&characterKey) != answers[i])
            __builtin_trap();
    }
    return 0;
}
