/*
 * Formats numbers through an ICU format that is built lazily from the style and locale and kept in
 * an Engine beside the digit and grouping settings. Public methods take m_lock and then go through
 * engine(), which builds the format if there is none. The mutex is not recursive, so engine() and
 * write() rely on the caller's lock and must not call the public methods. Setters change both the
 * recorded setting and the live format, so a format rebuilt after a locale change behaves like the
 * one it replaces.
 */
#include "platform/text/NumberFormatter.h"

#include "platform/foundation/Value.h"
#include "platform/text/ICUSupport.h"

#include <algorithm>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>

namespace pf {

// Digit settings survive a locale change; only the ICU format is rebuilt.
struct NumberFormatter::Engine {
    // Null until engine() first runs, and again after setLocale().
    std::unique_ptr<icu::NumberFormat> format;
    bool grouping { false };
    int32_t minimumIntegerDigits { 1 };
    int32_t maximumIntegerDigits { 42 };
    int32_t minimumFractionDigits { 0 };
    int32_t maximumFractionDigits { 0 };
    // True once the settings above hold real values; from then on a rebuild applies them to the
    // new format instead of reading them from it.
    bool built { false };
};

NumberFormatter::NumberFormatter()
    : m_locale(Locale::current())
    , m_engine(std::make_unique<Engine>())
{
}

// Defined here, where Engine is complete, because the unique_ptr must be able to delete it.
NumberFormatter::~NumberFormatter() = default;

NumberFormatter::Engine& NumberFormatter::engine() const
{
    auto& engine = *m_engine;
    // An existing format needs no refresh: the setters keep it in step with the recorded settings.
    if (engine.format)
        return engine;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu_support::toICU(m_locale);
    switch (m_style) {
    case NumberFormatterCurrencyStyle:
        engine.format.reset(icu::NumberFormat::createCurrencyInstance(locale, status));
        break;
    case NumberFormatterPercentStyle:
        engine.format.reset(icu::NumberFormat::createPercentInstance(locale, status));
        break;
    case NumberFormatterScientificStyle:
        engine.format.reset(icu::NumberFormat::createScientificInstance(locale, status));
        break;
    case NumberFormatterSpellOutStyle:
        engine.format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
        break;
    // Both styles start from the same ICU format; the settings below make the difference. In en_US
    // 1234.56 comes out as "1,234.56" in decimal style and as "1235" with no style.
    case NumberFormatterNoStyle:
    case NumberFormatterDecimalStyle:
        engine.format.reset(icu::NumberFormat::createInstance(locale, status));
        break;
    }
    // The status is tested as well as the pointer, since the spell-out branch stores an object
    // even when ICU reports failure. The fallback is the root locale's plain number format,
    // whatever the style. The status must be cleared first because ICU calls do nothing when
    // handed a failed one.
    if (U_FAILURE(status) || !engine.format) {
        status = U_ZERO_ERROR;
        engine.format.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), status));
    }
    if (!engine.built) {
        // The style's own settings, read once from the fresh format.
        engine.grouping = m_style != NumberFormatterNoStyle && engine.format->isGroupingUsed();
        engine.minimumIntegerDigits = engine.format->getMinimumIntegerDigits();
        // ICU's own maximum can be far larger; it is held to the same cap that the setter applies.
        engine.maximumIntegerDigits = std::min(engine.format->getMaximumIntegerDigits(), 42);
        engine.minimumFractionDigits
            = m_style == NumberFormatterNoStyle ? 0 : engine.format->getMinimumFractionDigits();
        engine.maximumFractionDigits
            = m_style == NumberFormatterNoStyle ? 0 : engine.format->getMaximumFractionDigits();
        engine.built = true;
    }
    // Spelled-out text comes from ICU's rules, so the digit settings are not applied when that
    // format is built.
    if (m_style != NumberFormatterSpellOutStyle) {
        engine.format->setGroupingUsed(engine.grouping);
        engine.format->setMinimumIntegerDigits(engine.minimumIntegerDigits);
        engine.format->setMaximumIntegerDigits(engine.maximumIntegerDigits);
        engine.format->setMinimumFractionDigits(engine.minimumFractionDigits);
        engine.format->setMaximumFractionDigits(engine.maximumFractionDigits);
    }
    return engine;
}

NumberFormatterStyle NumberFormatter::numberStyle() const
{
    std::lock_guard guard(m_lock);
    return m_style;
}

Locale NumberFormatter::locale() const
{
    std::lock_guard guard(m_lock);
    return m_locale;
}

void NumberFormatter::setNumberStyle(NumberFormatterStyle style)
{
    std::lock_guard guard(m_lock);
    m_style = style;
    // A fresh Engine drops custom settings along with the format; the next use reads the new
    // style's defaults.
    m_engine = std::make_unique<Engine>();
}

void NumberFormatter::setLocale(const Locale& locale)
{
    std::lock_guard guard(m_lock);
    m_locale = locale;
    // When settings were already read, they are kept: a currency format first used in en_US still
    // writes two fraction digits after a change to ja_JP. When none were read yet, they come from
    // the new locale, because m_locale is assigned first.
    engine(); // fix the digit settings before the format goes
    m_engine->format.reset();
}

bool NumberFormatter::usesGroupingSeparator() const
{
    std::lock_guard guard(m_lock);
    return engine().grouping;
}

void NumberFormatter::setUsesGroupingSeparator(bool grouping)
{
    std::lock_guard guard(m_lock);
    // Calling engine() first matters: on an unbuilt Engine, the first build would overwrite the
    // value stored here.
    engine().grouping = grouping;
    m_engine->format->setGroupingUsed(grouping);
}

uint32_t NumberFormatter::minimumIntegerDigits() const
{
    std::lock_guard guard(m_lock);
    return static_cast<uint32_t>(engine().minimumIntegerDigits);
}

void NumberFormatter::setMinimumIntegerDigits(uint32_t digits)
{
    std::lock_guard guard(m_lock);
    auto& engine = this->engine();
    // Capped before the cast, so a huge unsigned value cannot turn negative. A minimum above the
    // maximum raises the maximum: with a maximum of 3, asking for 5 sets both to 5.
    engine.minimumIntegerDigits = static_cast<int32_t>(std::min<uint32_t>(digits, 42));
    engine.maximumIntegerDigits = std::max(engine.maximumIntegerDigits, engine.minimumIntegerDigits);
    engine.format->setMinimumIntegerDigits(engine.minimumIntegerDigits);
    engine.format->setMaximumIntegerDigits(engine.maximumIntegerDigits);
}

uint32_t NumberFormatter::maximumIntegerDigits() const
{
    std::lock_guard guard(m_lock);
    return static_cast<uint32_t>(engine().maximumIntegerDigits);
}

void NumberFormatter::setMaximumIntegerDigits(uint32_t digits)
{
    std::lock_guard guard(m_lock);
    auto& engine = this->engine();
    engine.maximumIntegerDigits = static_cast<int32_t>(std::min<uint32_t>(digits, 42));
    // The newest request wins here too: with a minimum of 5, a maximum of 2 lowers both to 2.
    engine.minimumIntegerDigits = std::min(engine.minimumIntegerDigits, engine.maximumIntegerDigits);
    engine.format->setMaximumIntegerDigits(engine.maximumIntegerDigits);
    engine.format->setMinimumIntegerDigits(engine.minimumIntegerDigits);
}

uint32_t NumberFormatter::minimumFractionDigits() const
{
    std::lock_guard guard(m_lock);
    return static_cast<uint32_t>(engine().minimumFractionDigits);
}

void NumberFormatter::setMinimumFractionDigits(uint32_t digits)
{
    std::lock_guard guard(m_lock);
    auto& engine = this->engine();
    engine.minimumFractionDigits = static_cast<int32_t>(std::min<uint32_t>(digits, 340));
    // Starting from no style's 0 and 0, a minimum of 2 lifts the maximum to 2 as well, so 5 is
    // written "5.00" in en_US.
    engine.maximumFractionDigits = std::max(engine.maximumFractionDigits, engine.minimumFractionDigits);
    engine.format->setMinimumFractionDigits(engine.minimumFractionDigits);
    engine.format->setMaximumFractionDigits(engine.maximumFractionDigits);
}

uint32_t NumberFormatter::maximumFractionDigits() const
{
    std::lock_guard guard(m_lock);
    return static_cast<uint32_t>(engine().maximumFractionDigits);
}

void NumberFormatter::setMaximumFractionDigits(uint32_t digits)
{
    std::lock_guard guard(m_lock);
    auto& engine = this->engine();
    engine.maximumFractionDigits = static_cast<int32_t>(std::min<uint32_t>(digits, 340));
    // Lowering the maximum below the minimum pulls the minimum down, so minimum <= maximum holds
    // after each setter.
    engine.minimumFractionDigits = std::min(engine.minimumFractionDigits, engine.maximumFractionDigits);
    engine.format->setMaximumFractionDigits(engine.maximumFractionDigits);
    engine.format->setMinimumFractionDigits(engine.minimumFractionDigits);
}

String NumberFormatter::write(double value) const
{
    icu::UnicodeString text;
    engine().format->format(value, text);
    return icu_support::fromICU(text);
}

// Separate from the double overload because a double cannot hold every integer above 2^53 exactly.
String NumberFormatter::write(int64_t value) const
{
    icu::UnicodeString text;
    engine().format->format(value, text);
    return icu_support::fromICU(text);
}

String NumberFormatter::string(double value) const
{
    std::lock_guard guard(m_lock);
    return write(value);
}

String NumberFormatter::string(int64_t value) const
{
    std::lock_guard guard(m_lock);
    return write(value);
}

String NumberFormatter::string(const Value& value) const
{
    std::lock_guard guard(m_lock);
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Int64:
        return write(value.int64Value());
    case Value::Kind::UInt64: {
        uint64_t number = value.uint64Value();
        // Values up to INT64_MAX fit the signed overload; 9223372036854775808 and above would turn
        // negative in the cast.
        if (number <= static_cast<uint64_t>(INT64_MAX))
            return write(static_cast<int64_t>(number));
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        // Passing the decimal digits as text lets ICU keep all of them, where a double would round
        // the low ones. The double is used only if ICU reports an error.
        icu::Formattable formattable(icu::StringPiece(std::to_string(number)), status);
        icu::FieldPosition position;
        engine().format->format(formattable, text, position, status);
        if (U_FAILURE(status))
            return write(static_cast<double>(number));
        return icu_support::fromICU(text);
    }
    case Value::Kind::Double:
        return write(value.doubleValue());
    default:
        return {};
    }
}

} // namespace pf
