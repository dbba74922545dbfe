/*
 * Compresses and expands raw deflate data with zlib, growing an output vector as the stream fills
 * it. Both loops recompute the input and output pointers on each pass from running counts, because
 * a resize may move the vector and zlib's 32-bit counters may cover just a slice of the input.
 * Data is returned only when zlib reports the end of the stream.
 */
#include "framework/Utilities/Data+Gzip.h"

#include <algorithm>
#include <vector>
#include <zlib.h>

namespace Data_Gzip {

static constexpr size_t deflateStep = 16384;

pf::Data gzipDeflate(const pf::Data& data)
{
    if (data.isEmpty())
        return data;
    z_stream stream {};
    stream.next_in = const_cast<Bytef*>(data.bytes());
    // Negative window bits select raw deflate with a 32 KiB window; gzipInflate must pass the same
    // sign to read the result.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<uint8_t> output(deflateStep);
    size_t consumed = 0;
    int result = Z_OK;
    do {
        if (stream.total_out >= output.size())
            output.resize(output.size() + deflateStep);
        // zlib counts in 32-bit units; feed very large inputs in slices.
        size_t remainingIn = data.size() - consumed;
        stream.avail_in = static_cast<uInt>(std::min<size_t>(remainingIn, UINT32_MAX));
        stream.next_in = const_cast<Bytef*>(data.bytes() + consumed);
        size_t before = stream.avail_in;
        size_t produced = stream.total_out;
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(output.size() - produced, UINT32_MAX));
        // Finishing is requested only when this call holds the whole rest of the input; asking
        // earlier would end the stream before the later slices.
        bool last = remainingIn == before;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        // A full output buffer may mean that more is waiting, so the loop goes round again even
        // once the input is used up.
        consumed += before - stream.avail_in;
    } while ((result == Z_OK || result == Z_BUF_ERROR) && (stream.avail_out == 0 || consumed < data.size()));
    size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    output.resize(produced);
    return pf::Data(std::move(output));
}

pf::Data gzipInflate(const pf::Data& data, size_t limit, bool* exceededLimit)
{
    if (exceededLimit)
        *exceededLimit = false;
    if (data.isEmpty())
        return data;
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return {};
    size_t length = data.size();
    // The first guess is one and a half times the input, at least one byte, and never above the
    // limit.
    std::vector<uint8_t> output(std::min(limit, std::max<size_t>(length + length / 2, 1)));
    size_t consumed = 0;
    size_t produced = 0;
    int result = Z_OK;
    while (true) {
        // Growth at least doubles the buffer up to the limit: 100 input bytes start at 150, then
        // 300, then 600.
        if (produced >= output.size()) {
            if (output.size() >= limit) {
                result = Z_MEM_ERROR; // past the cap: refuse rather than keep growing
                if (exceededLimit)
                    *exceededLimit = true;
                break;
            }
            // Geometric growth keeps large outputs linear in time.
            output.resize(std::min(limit, output.size() + std::max(length / 2, output.size())));
        }
        size_t remainingIn = length - consumed;
        stream.next_in = const_cast<Bytef*>(data.bytes() + consumed);
        stream.avail_in = static_cast<uInt>(std::min<size_t>(remainingIn, UINT32_MAX));
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(output.size() - produced, UINT32_MAX));
        size_t inBefore = stream.avail_in;
        size_t outBefore = stream.avail_out;
        result = inflate(&stream, Z_SYNC_FLUSH);
        consumed += inBefore - stream.avail_in;
        produced += outBefore - stream.avail_out;
        // A truncated stream ends here as well: with no input left inflate can't progress and
        // returns Z_BUF_ERROR. Bytes after the stream's end are left unread.
        if (result != Z_OK)
            break;
    }
    if (result != Z_STREAM_END) {
        inflateEnd(&stream);
        return {};
    }
    if (inflateEnd(&stream) != Z_OK)
        return {};
    output.resize(produced);
    return pf::Data(std::move(output));
}

} // namespace Data_Gzip
