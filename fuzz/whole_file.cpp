// The checked whole-file reader over any file contents and limits: no crash, and a file within its limit reads back
// exactly, one past it is refused. The first byte chooses the limit.
#include "platform/fs/WholeFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::string path = [] {
        std::string pattern = "/tmp/whole-file-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        return pattern;
    }();
    uint64_t limit = data[0] == 0xFF ? UINT64_MAX : data[0] * 64ull;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    pf::WholeFileReader::Result result = pf::WholeFileReader::read(path, limit);
    std::string_view contents(reinterpret_cast<const char*>(data + 1), size - 1);
    if (contents.size() <= limit) {
        if (!result.isRead() || result.view() != contents)
            std::abort();
    } else if (result.outcome != pf::WholeFileReader::Outcome::TooLarge || !result.bytes.empty()) {
        std::abort();
    }
    return 0;
}
