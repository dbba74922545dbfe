#include "platform/graphics/Font.h"

#include "platform/graphics/GraphicsLog.h"

#include <cmath>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace pf {

namespace {

    constexpr const char* fontFolder = "/usr/share/fonts/truetype/dejavu";

    // Fontconfig limited to the bundled DejaVu files: no system configuration, no other fonts.
    FcConfig* bundledFontConfig()
    {
        static FcConfig* config = [] {
            // The font scan is cached in the temporary folder; the fonts are only the bundled ones.
            std::string cache = std::string(g_get_tmp_dir()) + "/voxlet-fontconfig-" + std::to_string(getuid());
            std::string text = std::string("<?xml version=\"1.0\"?><fontconfig><dir>") + fontFolder + "</dir><cachedir>"
                + cache + "</cachedir></fontconfig>";
            FcConfig* c = FcConfigCreate();
            if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue))
                graphicsLog().error("The bundled font configuration cannot be read");
            FcConfigBuildFonts(c);
            // Also the process's current configuration, so that nothing loads the system's (pango initialises
            // fontconfig on a thread of its own otherwise).
            FcConfigSetCurrent(c);
            return c;
        }();
        return config;
    }

    struct ThreadFonts {
        PangoFontMap* map { nullptr };
        PangoContext* context { nullptr };
        ThreadFonts()
        {
            // The bundled configuration is made current before the font map exists, and the map takes it from
            // there: a new map loads its font list on a thread of its own, and changing its configuration or
            // resolution afterwards clears its caches under that thread's feet. Sizes are absolute (in user-space
            // units), so the resolution plays no part.
            bundledFontConfig();
            map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
            context = pango_font_map_create_context(map);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(context, options);
            cairo_font_options_destroy(options);
            pango_context_set_round_glyph_positions(context, FALSE);
        }
    };

    bool startsWith(const std::string& text, const char* prefix)
    {
        return text.rfind(prefix, 0) == 0;
    }

} // namespace

PangoContext* Font::pangoContext()
{
    // Every thread's fonts live as long as the process: a font map may still be loading on pango's own thread when
    // the thread that made it is done, and freeing it then would drop that work on the floor.
    thread_local ThreadFonts* fonts = [] {
        static std::mutex lock;
        static auto* all = new std::vector<ThreadFonts*>();
        auto* made = new ThreadFonts();
        std::lock_guard guard(lock);
        all->push_back(made);
        return made;
    }();
    return fonts->context;
}

Font::Font(String name, String family, double size, bool bold, bool oblique)
    : m_name(std::move(name))
    , m_family(std::move(family))
    , m_pointSize(std::isfinite(size) && size > 0 ? size : 12)
    , m_bold(bold)
    , m_oblique(oblique)
{
}

Font Font::systemFont(double pointSize)
{
    return Font(".SystemFont", "DejaVu Sans", pointSize, false, false);
}

Font Font::boldSystemFont(double pointSize)
{
    return Font(".SystemFont-Bold", "DejaVu Sans", pointSize, true, false);
}

Font Font::withName(const String& name, double pointSize)
{
    std::string text = name.utf8();
    bool bold = text.find("Bold") != std::string::npos;
    bool oblique = text.find("Italic") != std::string::npos || text.find("Oblique") != std::string::npos;
    if (startsWith(text, "DejaVu") || startsWith(text, "HelveticaNeue") || startsWith(text, "Helvetica"))
        return Font(name,
            startsWith(text, "DejaVuSerif") || startsWith(text, "DejaVu Serif") ? "DejaVu Serif" : "DejaVu Sans",
            pointSize, bold, oblique);
    // Handwriting faces stand as Sans Oblique.
    if (startsWith(text, "Noteworthy") || startsWith(text, "MarkerFelt") || startsWith(text, "Marker Felt")
        || startsWith(text, "Chalkboard") || startsWith(text, "SnellRoundhand"))
        return Font(name, "DejaVu Sans", pointSize, bold, true);
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard guard(lock);
        if (reported.insert(text).second)
            graphicsLog().log("The font %@ is not bundled; DejaVu Sans stands in", name);
    }
    return Font(name, "DejaVu Sans", pointSize, bold, oblique);
}

PangoFontDescription* Font::pangoDescription() const
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, m_family.utf8().c_str());
    pango_font_description_set_weight(description, m_bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, m_oblique ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, m_pointSize * PANGO_SCALE);
    return description;
}

namespace {

    PangoFontMetrics* metricsOf(const Font& font)
    {
        PangoFontDescription* description = font.pangoDescription();
        PangoFontMetrics* metrics = pango_context_get_metrics(Font::pangoContext(), description, nullptr);
        pango_font_description_free(description);
        return metrics;
    }

} // namespace

double Font::ascender() const
{
    PangoFontMetrics* metrics = metricsOf(*this);
    double value = pango_font_metrics_get_ascent(metrics) / static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    return value;
}

double Font::descender() const
{
    PangoFontMetrics* metrics = metricsOf(*this);
    double value = -pango_font_metrics_get_descent(metrics) / static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    return value;
}

double Font::leading() const
{
    PangoFontMetrics* metrics = metricsOf(*this);
    double height = pango_font_metrics_get_height(metrics);
    double value = (height - pango_font_metrics_get_ascent(metrics) - pango_font_metrics_get_descent(metrics))
        / static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    return value > 0 ? value : 0;
}

double Font::lineHeight() const
{
    return ascender() - descender() + leading();
}

} // namespace pf
