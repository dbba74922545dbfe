#pragma once

#include "platform/foundation/String.h"

#include <memory>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoContext PangoContext;

namespace pf {

// A font of the bundled DejaVu families, so that metrics are the same on every machine. Names the toolkit does not
// bundle map onto DejaVu Sans (with one log line per unknown name).
class Font {
public:
    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);
    static Font withName(const String& name, double pointSize);

    const String& name() const { return m_name; }
    const String& familyName() const { return m_family; }
    double pointSize() const { return m_pointSize; }
    bool isBold() const { return m_bold; }
    bool isOblique() const { return m_oblique; }
    // The same face at another size.
    Font fontWithSize(double pointSize) const { return Font(m_name, m_family, pointSize, m_bold, m_oblique); }

    // From the font's own metrics; the descender is negative.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;

    // A new pango description of the font (the caller frees it).
    PangoFontDescription* pangoDescription() const;
    // The calling thread's pango context on the bundled fonts (72 units per inch, no hinting).
    static PangoContext* pangoContext();

private:
    Font(String name, String family, double size, bool bold, bool oblique);

    String m_name;
    String m_family;
    double m_pointSize;
    bool m_bold;
    bool m_oblique;
};

} // namespace pf
