/*
 * Converts between PNG or JPEG bytes and cairo-backed bitmaps, reads image headers without
 * decoding pixels, and rearranges bitmaps by Exif orientation. The leading bytes choose the
 * reader, and the claimed size is checked before a bitmap is allocated. Decoders write rows
 * straight into the cairo surface and then mark it dirty. libpng and libjpeg report failure by
 * longjmp to a setjmp in the calling function, which destroys the library's structs, fills the
 * caller's error and returns an empty result. Bitmaps and row buffers are therefore declared
 * before that setjmp, so that a jump does not skip their destructors.
 */
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace pf::ImageCodecs {

const String& errorDomain()
{
    static const String domain("ImageCodecErrorDomain");
    return domain;
}

bool pixelSizeAllowed(int64_t width, int64_t height)
{
    // The sides are tested before they are multiplied, so the product is formed only from values
    // between 1 and maximumSide.
    return width >= 1 && height >= 1 && width <= maximumSide && height <= maximumSide
        && width * height <= maximumDecodedPixels;
}

namespace {

    ErrorRef makeError(ErrorCode code, const String& description)
    {
        Dictionary info;
        info.set(LocalizedDescriptionKey, description);
        return Error::make(errorDomain(), code, info);
    }

    bool sizeAllowed(uint64_t width, uint64_t height)
    {
        // The comparison is made unsigned, before the casts, because a huge value could turn
        // negative as int64_t. pixelSizeAllowed() then adds the lower bound and the limit on the
        // area.
        return width <= uint64_t(maximumSide) && height <= uint64_t(maximumSide)
            && pixelSizeAllowed(int64_t(width), int64_t(height));
    }

    String tooLargeText(uint64_t width, uint64_t height)
    {
        return "The image claims " + String::number(static_cast<unsigned long long>(width)) + " x "
            + String::number(static_cast<unsigned long long>(height)) + " pixels, more than may be decoded";
    }

    // ---- PNG ----

    struct PNGReadState {
        // Borrowed from the Data being decoded, which has to outlive the read.
        const uint8_t* bytes;
        size_t length;
        // Stays at or below length, which keeps the subtraction in pngRead() from wrapping.
        size_t offset;
        // Filled by pngError() before it jumps, and cut to fit when the text is longer.
        char message[200];
    };

    // Feeds libpng from memory. libpng expects exactly count bytes on return, so a short read has
    // to end in png_error(), which does not come back.
    void pngRead(png_structp png, png_bytep out, png_size_t count)
    {
        auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
        // Compares with what remains instead of adding to the offset, which could overflow. With
        // length 10 and offset 8, a request for 4 exceeds the remaining 2 and fails.
        if (count > state->length - state->offset)
            png_error(png, "truncated data");
        std::memcpy(out, state->bytes + state->offset, count);
        state->offset += count;
    }

    // libpng requires that an error handler does not return, hence the jump at the end.
    void pngError(png_structp png, png_const_charp message)
    {
        auto* state = static_cast<PNGReadState*>(png_get_error_ptr(png));
        // The writer is created with a null error pointer, so encodePNG() gets the jump but no
        // text.
        if (state)
            std::snprintf(state->message, sizeof(state->message), "%s", message);
        png_longjmp(png, 1);
    }

    // Keeps warnings quiet; libpng's default handler would print them to stderr.
    void pngWarning(png_structp, png_const_charp)
    {
    }

    // Takes straight channels and gives cairo's ARGB32 word, alpha in the top byte and colours
    // scaled by it.
    inline uint32_t premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        if (a == 255)
            return 0xFF000000u | r << 16 | g << 8 | b;
        if (a == 0)
            return 0;
        // Divides by 255 with rounding, using shifts alone. For c 200 and a 128, t is 25728, t >>
        // 8 is 100, and 25828 >> 8 gives 100; the exact quotient is about 100.4.
        auto mul = [a](uint32_t c) {
            uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
    }

    // ---- JPEG ----

    struct JPEGError {
        // Has to stay the first member: libjpeg holds a pointer to it, and jpegErrorExit() casts
        // that pointer to the whole JPEGError.
        jpeg_error_mgr manager;
        jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };

    // Replaces libjpeg's default handler, which would end the process. The text is formatted
    // before the jump, while the decompressor or compressor it describes still exists.
    void jpegErrorExit(j_common_ptr info)
    {
        auto* error = reinterpret_cast<JPEGError*>(info->err);
        (*info->err->format_message)(info, error->message);
        std::longjmp(error->jump, 1);
    }

    // libjpeg's default would write its messages to stderr.
    void jpegOutputMessage(j_common_ptr)
    {
    }

} // namespace

// The sizes are tested before any byte is read, so empty or short data comes out as Unknown.
Type sniff(const Data& data)
{
    const uint8_t* b = data.bytes();
    if (data.size() >= 8 && png_sig_cmp(b, 0, 8) == 0)
        return Type::PNG;
    if (data.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Type::JPEG;
    return Type::Unknown;
}

Type typeFromIdentifier(const String& identifier)
{
    if (identifier == String("public.png"))
        return Type::PNG;
    if (identifier == String("public.jpeg"))
        return Type::JPEG;
    return Type::Unknown;
}

std::shared_ptr<BitmapImage> decode(const Data& data, ErrorRef* error)
{
    switch (sniff(data)) {
    case Type::PNG:
        return decodePNG(data, error);
    case Type::JPEG:
        return decodeJPEG(data, error);
    case Type::Unknown:
        break;
    }
    setError(error, makeError(UnknownFormat, "The data is neither a PNG nor a JPEG image"));
    return nullptr;
}

std::shared_ptr<BitmapImage> decodePNG(const Data& data, ErrorRef* error)
{
    // Checked here as well as in decode(), since this function can be called directly.
    if (sniff(data) != Type::PNG) {
        setError(error, makeError(UnknownFormat, "The data is not a PNG image"));
        return nullptr;
    }
    PNGReadState state { data.bytes(), data.size(), 0, { 0 } };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) {
        setError(error, makeError(Corrupt, "The PNG reader could not be made"));
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp, so everything with a destructor lives here, made before setjmp.
    struct Job {
        std::shared_ptr<BitmapImage> bitmap;
        std::vector<uint8_t> buffer;
        std::vector<png_bytep> rows;
        bool tooLarge { false };
        png_uint_32 width { 0 };
        png_uint_32 height { 0 };
    } job;
    // Errors raised by libpng, by pngRead() and by the checks below all land here. tooLarge tells
    // a refused size from damaged data.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (job.tooLarge)
            setError(error, makeError(TooLarge, tooLargeText(job.width, job.height)));
        else
            setError(error, makeError(Corrupt, "The PNG data is corrupt: " + String::fromUTF8Lossy(state.message)));
        return nullptr;
    }
    png_set_read_fn(png, &state, pngRead);
    // Limits how many ancillary chunks libpng keeps and how much memory one may take, before the
    // image size is even known.
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    if (!sizeAllowed(job.width, job.height)) {
        job.tooLarge = true;
        // Jumps to the handler above so that the cleanup is written once.
        png_longjmp(png, 1);
    }
    png_uint_32 width = job.width;
    png_uint_32 height = job.height;
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS);
    // The settings from here on are only recorded; png_read_update_info() puts them into effect.
    // Together they reduce each kind of PNG to 8-bit samples, with one byte per pixel for plain
    // grey and four for the rest.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Grey samples have to be scaled as well as unpacked: a 1-bit white becomes 255, where packing
    // alone would leave it at 1. Palette indices must keep their value, so they are only unpacked.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    else if (bitDepth < 8)
        png_set_packing(png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    // Grey with transparency cannot stay in one byte per pixel and becomes ARGB32. A palette or
    // RGB image counts as opaque unless it has a tRNS chunk or an alpha channel.
    bool grey = colorType == PNG_COLOR_TYPE_GRAY && !hasTransparency;
    bool opaque = !grey && !(colorType & PNG_COLOR_MASK_ALPHA) && !hasTransparency;
    if (!grey) {
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // Images with alpha stay in R G B A order, because premultiply() takes the channels from
        // those positions and builds the native word itself.
        if (opaque) {
            // Straight into cairo's native B G R X order.
            png_set_bgr(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
    }
    // Lets png_read_image() run all the passes of an interlaced file; it has to be set before the
    // info is updated.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    auto format
        = grey ? BitmapImage::Format::Grey8 : (opaque ? BitmapImage::Format::RGB24 : BitmapImage::Format::ARGB32);
    job.bitmap = BitmapImage::create(width, height, format);
    if (!job.bitmap)
        png_error(png, "no memory for the image");
    cairo_surface_t* surface = job.bitmap->surface();
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    size_t rowBytes = png_get_rowbytes(png, info);
    // libpng writes rowBytes into each row of the surface, so a larger row would run past the
    // pixels. An RGBA row of 100 pixels must be exactly 400 bytes.
    if (rowBytes != static_cast<size_t>(width) * (grey ? 1 : 4))
        png_error(png, "unexpected row layout");
    // Rows go straight into the surface; RGBA is premultiplied in place afterwards.
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = pixels + stride * y;
    png_read_image(png, job.rows.data());
    // Reads on to the end of the file, so an error raised after the last row still fails the
    // decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (format == BitmapImage::Format::ARGB32) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = pixels + stride * y;
            uint32_t* out = reinterpret_cast<uint32_t*>(row);
            for (png_uint_32 x = 0; x < width; ++x) {
                const uint8_t* in = row + x * 4;
                // Input and output share the same four bytes. The channels are passed by value, so
                // they have been read before the word overwrites them.
                out[x] = premultiply(in[0], in[1], in[2], in[3]);
            }
        }
    }
    // cairo has to be told about pixels written behind its back, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface);
    return std::move(job.bitmap);
}

std::shared_ptr<BitmapImage> decodeJPEG(const Data& data, ErrorRef* error)
{
    return decodeJPEG(data, 1, error);
}

// Decodes at full, half, quarter or eighth size, which libjpeg does during the decode itself
// without first making the full image.
std::shared_ptr<BitmapImage> decodeJPEG(const Data& data, unsigned scaleDenominator, ErrorRef* error)
{
    if (sniff(data) != Type::JPEG) {
        setError(error, makeError(UnknownFormat, "The data is not a JPEG image"));
        return nullptr;
    }
    jpeg_decompress_struct info;
    JPEGError jerr;
    // The handlers are installed before jpeg_create_decompress(), because that call can already
    // report an error.
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegErrorExit;
    jerr.manager.output_message = jpegOutputMessage;
    std::shared_ptr<BitmapImage> bitmap;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        setError(error, makeError(Corrupt, "The JPEG data is corrupt: " + String::fromUTF8Lossy(jerr.message)));
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.bytes(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // The limit applies to the full size in the header, even when a smaller output was asked for.
    if (!sizeAllowed(info.image_width, info.image_height)) {
        uint64_t w = info.image_width, h = info.image_height;
        jpeg_destroy_decompress(&info);
        setError(error, makeError(TooLarge, tooLargeText(w, h)));
        return nullptr;
    }
    bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // Four-component images such as CMYK are refused here, since the conversion set below yields
    // BGRX.
    if (!grey && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        setError(error, makeError(Unsupported, "Only grey, RGB and YCbCr JPEG images are read"));
        return nullptr;
    }
    // Straight into cairo's native order; cairo and pixel() ignore the fourth byte of an opaque bitmap.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    info.scale_num = 1;
    // Rounds down to a supported step: 0 gives 1, 3 gives 2, 5 gives 4 and 100 gives 8. libjpeg
    // rounds the output size up, so a width of 101 at half size becomes 51.
    info.scale_denom = scaleDenominator >= 8 ? 8 : scaleDenominator >= 4 ? 4 : scaleDenominator >= 2 ? 2 : 1;
    jpeg_start_decompress(&info);
    // The output size is taken after jpeg_start_decompress(), which has applied the scale.
    bitmap = BitmapImage::create(
        info.output_width, info.output_height, grey ? BitmapImage::Format::Grey8 : BitmapImage::Format::RGB24);
    if (!bitmap) {
        jpeg_destroy_decompress(&info);
        setError(error, makeError(TooLarge, tooLargeText(info.output_width, info.output_height)));
        return nullptr;
    }
    cairo_surface_t* surface = bitmap->surface();
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Several rows per call, as many as the decoder hands out at once.
    JSAMPROW rows[16];
    // libjpeg advances output_scanline and may return fewer rows than asked for, so the row
    // pointers are rebuilt from it each time round. At row 16 of 20 the request shrinks to 4.
    while (info.output_scanline < info.output_height) {
        JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + static_cast<size_t>(stride) * (info.output_scanline + i);
        if (jpeg_read_scanlines(&info, rows, count) == 0)
            break;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return bitmap;
}

namespace {

    // The caller checks the bounds, and count is at most 4. Bytes 01 02 give 0x0102 when
    // big-endian and 0x0201 otherwise.
    uint32_t readUnsigned(const uint8_t* p, size_t count, bool bigEndian)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(p[bigEndian ? i : count - 1 - i]) << (8 * (count - 1 - i));
        return value;
    }

    // The orientation tag of IFD0 in an APP1 "Exif" segment; 1 when absent or malformed. Every offset is checked
    // against the segment's length before it is read.
    int exifOrientation(const uint8_t* bytes, size_t length)
    {
        static const uint8_t signature[6] = { 'E', 'x', 'i', 'f', 0, 0 };
        // Six bytes of signature plus the eight of the TIFF header, so the fixed reads up to the
        // IFD offset stay inside the segment.
        if (length < 6 + 8 || std::memcmp(bytes, signature, 6) != 0)
            return 1;
        const uint8_t* tiff = bytes + 6;
        size_t size = length - 6;
        bool bigEndian;
        if (tiff[0] == 'M' && tiff[1] == 'M')
            bigEndian = true;
        else if (tiff[0] == 'I' && tiff[1] == 'I')
            bigEndian = false;
        else
            return 1;
        if (readUnsigned(tiff + 2, 2, bigEndian) != 42)
            return 1;
        // Held in 64 bits so that adding to an offset near the 32-bit maximum cannot wrap past the
        // check.
        uint64_t ifd = readUnsigned(tiff + 4, 4, bigEndian);
        if (ifd + 2 > size)
            return 1;
        uint64_t count = readUnsigned(tiff + ifd, 2, bigEndian);
        for (uint64_t i = 0; i < count; ++i) {
            // Two bytes of entry count come first, then entries of 12 bytes: with the directory at
            // 8, they start at 10, 22, 34 and so on.
            uint64_t entry = ifd + 2 + i * 12;
            if (entry + 12 > size)
                return 1;
            if (readUnsigned(tiff + entry, 2, bigEndian) != 0x0112)
                continue;
            if (readUnsigned(tiff + entry + 2, 2, bigEndian) != 3) // SHORT
                return 1;
            // A SHORT occupies the first two bytes of the four-byte value field in either byte
            // order.
            uint32_t value = readUnsigned(tiff + entry + 8, 2, bigEndian);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
        return 1;
    }

    // Reads the fields by position without libpng, so no pixels are unpacked and checksums are not
    // verified.
    std::optional<Header> readPNGHeader(const Data& data, ErrorRef* error)
    {
        const uint8_t* b = data.bytes();
        size_t size = data.size();
        // Signature, then IHDR: length 13, type, width, height, depth, colour type, ...
        if (size < 8 + 8 + 13 || std::memcmp(b + 12, "IHDR", 4) != 0 || readUnsigned(b + 8, 4, true) != 13) {
            setError(error, makeError(Corrupt, "The PNG data has no image header"));
            return std::nullopt;
        }
        Header header;
        header.type = Type::PNG;
        // IHDR's data starts at 16, after 8 bytes of signature, 4 of length and 4 of type. Width
        // and height take four bytes each, then depth is at 24 and colour type at 25.
        header.width = readUnsigned(b + 16, 4, true);
        header.height = readUnsigned(b + 20, 4, true);
        uint8_t colorType = b[25];
        header.hasAlpha = (colorType & 4) != 0;
        // A transparency chunk before the first image data also gives alpha.
        size_t offset = 8 + 8 + 13 + 4;
        // Needs 8 readable bytes for a chunk's length and type. The walk stops at the first IDAT,
        // or when a length leads past the end of the data.
        while (!header.hasAlpha && offset + 8 <= size) {
            uint64_t chunkLength = readUnsigned(b + offset, 4, true);
            if (std::memcmp(b + offset + 4, "tRNS", 4) == 0)
                header.hasAlpha = true;
            if (std::memcmp(b + offset + 4, "IDAT", 4) == 0)
                break;
            // The 12 covers length, type and checksum: a chunk with 4 bytes of data at 33 is
            // followed by one at 49.
            offset += 12 + chunkLength;
        }
        if (!sizeAllowed(header.width, header.height)) {
            setError(error, makeError(TooLarge, tooLargeText(header.width, header.height)));
            return std::nullopt;
        }
        return header;
    }

    // Lets libjpeg parse up to the image data and stops there, leaving the pixels undecoded.
    std::optional<Header> readJPEGHeader(const Data& data, ErrorRef* error)
    {
        jpeg_decompress_struct info;
        JPEGError jerr;
        info.err = jpeg_std_error(&jerr.manager);
        jerr.manager.error_exit = jpegErrorExit;
        jerr.manager.output_message = jpegOutputMessage;
        if (setjmp(jerr.jump)) {
            jpeg_destroy_decompress(&info);
            setError(error, makeError(Corrupt, "The JPEG data is corrupt: " + String::fromUTF8Lossy(jerr.message)));
            return std::nullopt;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data.bytes(), static_cast<unsigned long>(data.size()));
        // Has to come before jpeg_read_header(), which otherwise drops these segments. 0xFFFF
        // keeps each one at its full length.
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        Header header;
        header.type = Type::JPEG;
        header.width = info.image_width;
        header.height = info.image_height;
        // APP1 also carries other metadata such as XMP, so the search goes on until a segment
        // gives an orientation other than 1. The list belongs to info and has to be read before
        // info is destroyed.
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
            if (marker->marker != JPEG_APP0 + 1)
                continue;
            int orientation = exifOrientation(marker->data, marker->data_length);
            if (orientation != 1) {
                header.orientation = orientation;
                break;
            }
        }
        jpeg_destroy_decompress(&info);
        if (!sizeAllowed(header.width, header.height)) {
            setError(error, makeError(TooLarge, tooLargeText(header.width, header.height)));
            return std::nullopt;
        }
        return header;
    }

} // namespace

std::optional<Header> readHeader(const Data& data, ErrorRef* error)
{
    switch (sniff(data)) {
    case Type::PNG:
        return readPNGHeader(data, error);
    case Type::JPEG:
        return readJPEGHeader(data, error);
    case Type::Unknown:
        break;
    }
    setError(error, makeError(UnknownFormat, "The data is neither a PNG nor a JPEG image"));
    return std::nullopt;
}

// Orientation 1 and values outside 1 to 8 return the same bitmap without copying. Null comes back
// for a null input or when the new bitmap cannot be made.
std::shared_ptr<const BitmapImage> applyOrientation(std::shared_ptr<const BitmapImage> bitmap, int orientation)
{
    if (!bitmap || orientation < 2 || orientation > 8)
        return bitmap;
    const int64_t w = bitmap->width(), h = bitmap->height();
    // Orientations 5 to 8 include a quarter turn, so width and height change places.
    const bool swaps = orientation >= 5;
    auto result = BitmapImage::create(swaps ? h : w, swaps ? w : h, bitmap->format());
    if (!result)
        return nullptr;
    cairo_surface_t* in = bitmap->surface();
    cairo_surface_t* out = result->surface();
    // Makes sure that finished drawing has reached memory before the pixels are read directly.
    cairo_surface_flush(in);
    const uint8_t* src = cairo_image_surface_get_data(in);
    uint8_t* dst = cairo_image_surface_get_data(out);
    const size_t inStride = static_cast<size_t>(cairo_image_surface_get_stride(in));
    const size_t outStride = static_cast<size_t>(cairo_image_surface_get_stride(out));
    const size_t pixelBytes
        = bitmap->format() == BitmapImage::Format::Grey8 || bitmap->format() == BitmapImage::Format::Alpha8 ? 1 : 4;
    const int64_t ow = result->width(), oh = result->height();
    // Walks the result and looks up the source, so each result pixel is written exactly once.
    for (int64_t oy = 0; oy < oh; ++oy) {
        uint8_t* row = dst + outStride * static_cast<size_t>(oy);
        for (int64_t ox = 0; ox < ow; ++ox) {
            int64_t ix, iy; // the source pixel shown at (ox, oy)
            // For orientation 6 with a 3 x 2 source, the result is 2 x 3. Its (0, 0) comes from
            // (0, 1), the bottom left, and its (1, 0) from (0, 0), the top left: a clockwise turn.
            switch (orientation) {
            case 2:
                ix = w - 1 - ox;
                iy = oy;
                break; // mirrored
            case 3:
                ix = w - 1 - ox;
                iy = h - 1 - oy;
                break; // upside down
            case 4:
                ix = ox;
                iy = h - 1 - oy;
                break; // mirrored upside down
            case 5:
                ix = oy;
                iy = ox;
                break; // transposed
            case 6:
                ix = oy;
                iy = h - 1 - ox;
                break; // turned a quarter clockwise
            case 7:
                ix = w - 1 - oy;
                iy = h - 1 - ox;
                break; // transversed
            default:
                ix = w - 1 - oy;
                iy = ox;
                break; // 8: turned a quarter anticlockwise
            }
            // Pixels move whole, so premultiplied values need no conversion.
            std::memcpy(row + static_cast<size_t>(ox) * pixelBytes,
                src + inStride * static_cast<size_t>(iy) + static_cast<size_t>(ix) * pixelBytes, pixelBytes);
        }
    }
    cairo_surface_mark_dirty(out);
    return result;
}

namespace {

    struct PNGWriteState {
        std::vector<uint8_t> bytes;
    };

    void pngWrite(png_structp png, png_bytep data, png_size_t length)
    {
        auto* state = static_cast<PNGWriteState*>(png_get_io_ptr(png));
        state->bytes.insert(state->bytes.end(), data, data + length);
    }

    // There is nothing to flush in memory, but a null function would select libpng's default,
    // which treats the io pointer as a FILE.
    void pngFlush(png_structp)
    {
    }

    // Turns a premultiplied word into straight R, G, B, A bytes as PNG stores them. The round trip
    // can lose a little: 200 at alpha 128 is stored as 100 and comes back as (25500 + 64) / 128 =
    // 199.
    inline void unpremultiply(uint32_t p, uint8_t* out)
    {
        uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0 && a != 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
            // A channel larger than its alpha would not fit a byte: 120 at alpha 100 gives 306 and
            // is held at 255.
            r = r > 255 ? 255 : r;
            g = g > 255 ? 255 : g;
            b = b > 255 ? 255 : b;
        }
        out[0] = static_cast<uint8_t>(r);
        out[1] = static_cast<uint8_t>(g);
        out[2] = static_cast<uint8_t>(b);
        out[3] = static_cast<uint8_t>(a);
    }

} // namespace

Data encodePNG(const BitmapImage& bitmap, ErrorRef* error)
{
    PNGWriteState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        setError(error, makeError(EncodingFailed, "The PNG writer could not be made"));
        return Data();
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        setError(error, makeError(EncodingFailed, "The PNG data could not be written"));
        return Data();
    }
    png_set_write_fn(png, &state, pngWrite, pngFlush);
    auto width = static_cast<png_uint_32>(bitmap.width());
    auto height = static_cast<png_uint_32>(bitmap.height());
    bool grey = bitmap.format() == BitmapImage::Format::Grey8;
    bool rgb = bitmap.format() == BitmapImage::Format::RGB24;
    // ARGB32 and Alpha8 bitmaps are both written as RGBA.
    int colorType = grey ? PNG_COLOR_TYPE_GRAY : (rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* pixels = cairo_image_surface_get_data(bitmap.surface());
    int stride = cairo_image_surface_get_stride(bitmap.surface());
    // Sized for RGBA; RGB rows fill just the first three quarters, and grey rows bypass the
    // buffer.
    row.resize(static_cast<size_t>(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(stride) * y;
        if (grey) {
            png_write_row(png, in);
            continue;
        }
        const uint32_t* in32 = reinterpret_cast<const uint32_t*>(in);
        for (png_uint_32 x = 0; x < width; ++x) {
            // An Alpha8 byte becomes the alpha of a black pixel, so 128 is written as 0, 0, 0,
            // 128.
            uint32_t p = bitmap.format() == BitmapImage::Format::Alpha8 ? static_cast<uint32_t>(in[x]) << 24 : in32[x];
            if (rgb) {
                row[x * 3] = (p >> 16) & 0xFF;
                row[x * 3 + 1] = (p >> 8) & 0xFF;
                row[x * 3 + 2] = p & 0xFF;
            } else {
                unpremultiply(p, &row[x * 4]);
            }
        }
        png_write_row(png, row.data());
    }
    // Writes the closing chunk, so the collected bytes form a complete file only after this call.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return Data(std::move(state.bytes));
}

// Grey bitmaps stay grey; other formats are written as RGB, and the alpha byte is left out.
Data encodeJPEG(const BitmapImage& bitmap, double quality, ErrorRef* error)
{
    jpeg_compress_struct info;
    JPEGError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegErrorExit;
    jerr.manager.output_message = jpegOutputMessage;
    // Starting from null makes jpeg_mem_dest() allocate the output itself. Releasing it is the
    // caller's task, so both exits call free, which accepts null.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        setError(error, makeError(EncodingFailed, "The JPEG data could not be written"));
        return Data();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    bool grey = bitmap.format() == BitmapImage::Format::Grey8;
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space to be set already and resets the quality, so it stands between the two.
    jpeg_set_defaults(&info);
    // Maps 0 to 1 onto libjpeg's 0 to 100, so 0.856 becomes 86. TRUE keeps the quantisation tables
    // within baseline JPEG.
    jpeg_set_quality(&info, static_cast<int>(clampToInteger(std::round(quality * 100), 0, 100, 75)), TRUE);
    jpeg_start_compress(&info, TRUE);
    const uint8_t* pixels = cairo_image_surface_get_data(bitmap.surface());
    int stride = cairo_image_surface_get_stride(bitmap.surface());
    row.resize(static_cast<size_t>(bitmap.width()) * 3);
    // jpeg_write_scanlines() advances next_scanline, so the loop has no step of its own.
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = pixels + static_cast<size_t>(stride) * info.next_scanline;
        JSAMPROW rowPointer;
        if (grey) {
            // libjpeg's row type is not const, though the compressor only reads from the row.
            rowPointer = const_cast<JSAMPROW>(in);
        } else {
            for (int64_t x = 0; x < bitmap.width(); ++x) {
                uint32_t p = bitmap.pixel(x, info.next_scanline);
                row[x * 3] = (p >> 16) & 0xFF;
                row[x * 3 + 1] = (p >> 8) & 0xFF;
                row[x * 3 + 2] = p & 0xFF;
            }
            rowPointer = row.data();
        }
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    // Writes out the remaining data and sets buffer and size to their final values, so the result
    // is built after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Data result(buffer, size);
    std::free(buffer);
    return result;
}

} // namespace pf::ImageCodecs
