// Text index archives come back from storage: any bytes must give a refusal or an index that answers queries,
// counts and further indexing without reading or writing outside its filters.
#include "framework/Indexing/GVTextIndex.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto index = GVTextIndex::indexFromArchive(pf::Data(data, size));
    if (!index)
        return 0;
    for (auto* query : { "", "abc", "Hello World", "podcast", "PODCAST episodes" })
        index->candidateIdentifiersForStringQuery(query);
    index->textUnitCount();
    index->allIdentifiers();
    index->indexTextUnit("a document added after reading", "fuzz", true);
    if (!index->containsTextUnitWithIdentifier("fuzz"))
        __builtin_trap();
    if (index->candidateIdentifiersForStringQuery("document added").count("fuzz") != 1)
        __builtin_trap();
    index->archivedData();
    return 0;
}
