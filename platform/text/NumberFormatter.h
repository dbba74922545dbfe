#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/text/Locale.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pf {

class Value;

enum NumberFormatterStyle : uint64_t {
    NumberFormatterNoStyle = 0, // integers, no grouping
    NumberFormatterDecimalStyle = 1,
    NumberFormatterCurrencyStyle = 2,
    NumberFormatterPercentStyle = 3,
    NumberFormatterScientificStyle = 4,
    NumberFormatterSpellOutStyle = 5,
};

// Writes numbers in a locale's way. Safe for concurrent use: one formatter may be shared by threads, which then take
// turns on it; a change of settings applies to the uses that start after it.
class NumberFormatter : public Object {
public:
    NumberFormatter(); // the current locale, no style
    ~NumberFormatter() override;
    String className() const override { return "NumberFormatter"; }

    NumberFormatterStyle numberStyle() const;
    // Also resets the digit and grouping settings to the style's own.
    void setNumberStyle(NumberFormatterStyle);
    Locale locale() const;
    void setLocale(const Locale&);

    bool usesGroupingSeparator() const;
    void setUsesGroupingSeparator(bool);
    uint32_t minimumIntegerDigits() const;
    void setMinimumIntegerDigits(uint32_t);
    uint32_t maximumIntegerDigits() const;
    // Leading digits beyond the maximum are dropped.
    void setMaximumIntegerDigits(uint32_t);
    uint32_t minimumFractionDigits() const;
    void setMinimumFractionDigits(uint32_t);
    uint32_t maximumFractionDigits() const;
    void setMaximumFractionDigits(uint32_t);

    String string(double) const;
    String string(int64_t) const;
    String string(int value) const { return string(static_cast<int64_t>(value)); }
    // A number value (integers keep full precision); null for anything else.
    String string(const Value&) const;

private:
    struct Engine;
    // The engine, with its ICU format built for the current settings; callers hold m_lock.
    Engine& engine() const;
    String write(double) const;
    String write(int64_t) const;

    // Guards the settings and the engine: the ICU format is built on first use, from any thread.
    mutable std::mutex m_lock;
    NumberFormatterStyle m_style { NumberFormatterNoStyle };
    Locale m_locale;
    mutable std::unique_ptr<Engine> m_engine;
};

} // namespace pf
