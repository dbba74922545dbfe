// gallery --out DIR [--resources DIR]: writes a PNG of every drawing the toolkit can make, and an index.html that
// shows them side by side.

#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "tools/gallery/GalleryDrawings.h"

#include <cstdio>
#include <string>

namespace {

// Works on one input character at a time, so the ampersand of an entity just added is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Apostrophes pass through unchanged, so attribute values built
// with this must stand in double quotes.
std::string escapeHTML(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Status 2 marks a wrong command line, while main returns 1 when a folder, drawing or page cannot
// be made.
int usage()
{
    std::fprintf(stderr, "usage: gallery --out DIR [--resources DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::string resources = VOXLET_GALLERY_RESOURCES;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option that is the last word has no value to take, fails this test and ends in the
        // usage text. A repeated option overwrites the earlier value.
        if (argument == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (argument == "--resources" && i + 1 < argc)
            resources = argv[++i];
        else
            return usage();
    }
    if (out.empty())
        return usage();
    auto& files = pf::FileManager::defaultManager();
    pf::ErrorRef error;
    // A failed creation is accepted when the folder is there all the same, so a second run into
    // the same folder works.
    if (!files.createDirectory(pf::String(out), true, &error) && !files.isDirectory(pf::String(out))) {
        std::fprintf(stderr, "gallery: cannot make %s: %s\n", out.c_str(), error->description().utf8().c_str());
        return 1;
    }
    Gallery::prepare(resources);
    std::string html
        = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Gallery</title>\n"
          "<style>body{font-family:sans-serif;background:#eee}figure{display:inline-block;vertical-align:top;"
          "margin:10px;padding:10px;background:#fff}img{image-rendering:pixelated;border:1px solid #ccc}"
          "figcaption{max-width:320px;font-size:12px}</style></head><body>\n<h1>Gallery</h1>\n";
    // A drawing that fails is counted and left out of the page, and the loop goes on. One bad
    // drawing therefore costs only its own picture, but still makes the exit status 1.
    int failures = 0;
    for (const auto& drawing : Gallery::drawings()) {
        auto bitmap = drawing.render();
        // A missing bitmap becomes empty data, so the single test below catches a failed drawing
        // as well as a failed write.
        pf::Data png = bitmap ? pf::ImageCodecs::encodePNG(*bitmap) : pf::Data();
        std::string file = drawing.name + ".png";
        if (png.isNull() || !files.writeFile(pf::String(out + "/" + file), png)) {
            std::fprintf(stderr, "gallery: %s could not be drawn or written\n", drawing.name.c_str());
            ++failures;
            continue;
        }
        // The bitmap can be dereferenced here because a null one has already taken the continue
        // above.
        html += "<figure><img src=\"" + escapeHTML(file) + "\" alt=\"" + escapeHTML(drawing.name) + "\"><figcaption><b>"
            + escapeHTML(drawing.name) + "</b><br>" + escapeHTML(drawing.caption) + " ("
            + std::to_string(bitmap->width()) + " x " + std::to_string(bitmap->height())
            + " px)</figcaption></figure>\n";
        std::printf("%s\n", file.c_str());
    }
    html += "</body></html>\n";
    // The page is written last, when it can list exactly the pictures that were written.
    if (!files.writeFile(pf::String(out + "/index.html"), pf::Data::fromBytes(html))) {
        std::fprintf(stderr, "gallery: cannot write index.html\n");
        return 1;
    }
    return failures ? 1 : 0;
}
