/*
 * Decides which log levels are on and turns an enabled line into an entry for the sinks. One
 * process-wide configuration holds the level rules and a handle per subsystem and category, shared
 * by the logs created for that pair. A handle caches its threshold beside the generation it was
 * worked out for, so a rule change only bumps the generation and each cache refreshes itself at
 * its next check. An enabled line reaches emit(), which formats it with private arguments hidden
 * and, if a sink reveals them, a second time in full.
 */
#include "platform/log/Log.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Format.h"
#include "platform/log/LogEntry.h"
#include "platform/log/LogSink.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace pf {

const char* logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "Debug";
    case LogLevel::Info:
        return "Info";
    case LogLevel::Default:
        return "Default";
    case LogLevel::Error:
        return "Error";
    case LogLevel::Fault:
        return "Fault";
    }
    return "Default";
}

struct Log::Handle {
    String subsystem;
    String category;
    // Cached threshold, valid while generation matches the configuration's.
    mutable std::atomic<uint64_t> generation { 0 };
    mutable std::atomic<uint8_t> threshold { static_cast<uint8_t>(LogLevel::Default) };
};

namespace {

    using Scope = std::pair<std::u16string, std::u16string>; // subsystem, category; empty = any

    // The mutex guards loaded, rules and handles. The generation is atomic because isEnabled()
    // also reads it without the lock.
    struct LevelConfiguration {
        std::mutex mutex;
        bool loaded { false };
        std::map<Scope, LogLevel> rules;
        // Starts at 1 while a handle's starts at 0, so a new handle has to work out its threshold
        // before its cache can match.
        std::atomic<uint64_t> generation { 1 };
        std::map<Scope, std::shared_ptr<Log::Handle>> handles;
    };

    LevelConfiguration& configuration()
    {
        // Never deleted, so code that logs while static objects are being destroyed still finds a
        // live configuration.
        static LevelConfiguration* shared = new LevelConfiguration;
        return *shared;
    }

    // Matches lower case exactly. On false the level is left untouched, so the caller must not
    // read it.
    bool parseLevel(const std::string& text, LogLevel& level)
    {
        if (text == "debug")
            level = LogLevel::Debug;
        else if (text == "info")
            level = LogLevel::Info;
        else if (text == "default")
            level = LogLevel::Default;
        else
            return false;
        return true;
    }

    std::string trimmed(const std::string& text)
    {
        auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // Needs the mutex held. It clears the rules first, including those from enableLevel(), and
    // marks them loaded even when the variable is not set. For example, "pf:net=debug, info" gives
    // Debug for category net of pf and Info for everything else; a repeated scope takes its last
    // level.
    void loadEnvironmentLocked(LevelConfiguration& shared)
    {
        shared.rules.clear();
        shared.loaded = true;
        const char* variable = std::getenv("VOXLET_LOG_LEVEL");
        if (!variable)
            return;
        std::string list = variable;
        size_t start = 0;
        // The bound is inclusive: an empty list or a trailing comma yields one more empty entry,
        // which is skipped, and start then becomes size + 1 and ends the loop.
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            std::string entry = trimmed(list.substr(start, end - start));
            start = end + 1;
            if (entry.empty())
                continue;
            std::string scope;
            std::string levelText = entry;
            // Split at the last equals sign, so a scope may contain one itself. Without any, the
            // scope stays empty and the level applies to everything.
            if (auto equals = entry.rfind('='); equals != std::string::npos) {
                scope = trimmed(entry.substr(0, equals));
                levelText = trimmed(entry.substr(equals + 1));
            }
            LogLevel level;
            if (!parseLevel(levelText, level))
                continue; // an entry we cannot read enables nothing
            std::string subsystem = scope;
            std::string category;
            if (auto colon = scope.find(':'); colon != std::string::npos) {
                subsystem = scope.substr(0, colon);
                category = scope.substr(colon + 1);
            }
            shared
                .rules[{ String::fromUTF8Lossy(subsystem).characters(), String::fromUTF8Lossy(category).characters() }]
                = level;
        }
    }

    void registerResetOnce()
    {
        static std::once_flag once;
        std::call_once(
            once, [] { testing::registerSharedInstanceReset("pf::Log levels", [] { Log::resetLevels(); }); });
    }

    // Needs the mutex held. The first scope that has a rule decides, even if a broader rule would
    // show more: with pf at Info and everything at Debug, a pf log gets Info. A null handle, the
    // default log, can only match the rule for everything.
    LogLevel thresholdLocked(LevelConfiguration& shared, const Log::Handle* handle)
    {
        if (!shared.loaded)
            loadEnvironmentLocked(shared);
        std::u16string subsystem = handle ? handle->subsystem.characters() : std::u16string();
        std::u16string category = handle ? handle->category.characters() : std::u16string();
        for (const Scope& scope : { Scope { subsystem, category }, Scope { subsystem, {} }, Scope { {}, {} } }) {
            // With an empty subsystem, a category on its own is not looked up; the last, empty
            // scope still is.
            if (scope.first.empty() && !scope.second.empty())
                continue;
            auto it = shared.rules.find(scope);
            if (it != shared.rules.end())
                return it->second;
        }
        return LogLevel::Default;
    }

} // namespace

Log::Log(std::shared_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

Log::Log(const String& subsystem, const String& category)
    : Log(create(subsystem, category))
{
}

Log Log::create(const String& subsystem, const String& category)
{
    auto& shared = configuration();
    std::lock_guard lock(shared.mutex);
    auto& handle = shared.handles[{ subsystem.characters(), category.characters() }];
    if (!handle) {
        handle = std::make_shared<Handle>();
        // A null name is stored as an empty string, as the default log reports it.
        handle->subsystem = subsystem.isNull() ? String("") : subsystem;
        handle->category = category.isNull() ? String("") : category;
    }
    return Log(handle);
}

bool Log::isNull() const
{
    return !m_handle;
}

const String& Log::subsystem() const
{
    // The accessor returns a reference, so the default log needs a string that outlives the call.
    static const String* empty = new String("");
    return m_handle ? m_handle->subsystem : *empty;
}

const String& Log::category() const
{
    static const String* empty = new String("");
    return m_handle ? m_handle->category : *empty;
}

bool Log::isEnabled(LogLevel level) const
{
    // No rule can turn these levels off: parseLevel() knows nothing above Default and
    // enableLevel() clamps to it.
    if (level >= LogLevel::Default)
        return true;
    auto& shared = configuration();
    // The default log caches its threshold too, so that a log not yet made real costs no lock per disabled line.
    static Handle* const defaultLog = new Handle;
    const Handle* cache = m_handle ? m_handle.get() : defaultLog;
    uint64_t generation = shared.generation.load(std::memory_order_acquire);
    // This acquire pairs with the release store below: whoever sees the matching generation also
    // sees the threshold written before it.
    if (cache->generation.load(std::memory_order_acquire) == generation)
        return static_cast<uint8_t>(level) >= cache->threshold.load(std::memory_order_relaxed);
    // Filled under the lock, so that two callers never leave one's threshold beside the other's generation.
    std::lock_guard lock(shared.mutex);
    LogLevel threshold = thresholdLocked(shared, m_handle.get());
    cache->threshold.store(static_cast<uint8_t>(threshold), std::memory_order_relaxed);
    // The generation is read again because it may have moved while waiting for the lock. Rule
    // changes bump it under the same lock, so the value read here belongs to the rules just
    // consulted.
    cache->generation.store(shared.generation.load(std::memory_order_acquire), std::memory_order_release);
    return level >= threshold;
}

void Log::enableLevel(LogLevel level, const String& subsystem, const String& category)
{
    registerResetOnce();
    if (level > LogLevel::Default)
        level = LogLevel::Default;
    auto& shared = configuration();
    std::lock_guard lock(shared.mutex);
    // The environment must be loaded before the rule goes in; a first load afterwards would clear
    // the rules and lose it.
    if (!shared.loaded)
        loadEnvironmentLocked(shared);
    // Without a subsystem the category is dropped, so the level applies to everything;
    // thresholdLocked() would never find a rule for a category alone.
    std::u16string categoryKey = subsystem.isEmpty() ? std::u16string() : category.characters();
    shared.rules[{ subsystem.characters(), categoryKey }] = level;
    shared.generation.fetch_add(1, std::memory_order_acq_rel);
}

void Log::resetLevels()
{
    auto& shared = configuration();
    std::lock_guard lock(shared.mutex);
    // Reads the variable again and drops what enableLevel() added.
    loadEnvironmentLocked(shared);
    shared.generation.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

    bool isConversion(char16_t c)
    {
        // The letter n is left out, so "%n" is not treated as a conversion and takes no argument.
        return std::u16string_view(u"diouxXfFeEgGaAcCsSp@").find(c) != std::u16string_view::npos;
    }

    bool isFlag(char16_t c)
    {
        return std::u16string_view(u"-+ #0'").find(c) != std::u16string_view::npos;
    }

    bool isDigit(char16_t c)
    {
        return c >= u'0' && c <= u'9';
    }

    // Reads "n$" at i (n from 1); answers 0 and leaves i when there is none.
    size_t readPosition(const std::u16string& text, size_t& i)
    {
        // Scans ahead on a copy, since digits may turn out to be a flag and a width. For "%2$d" it
        // answers 2 and moves i past the dollar sign; for "%08d" it answers 0 and leaves "08" for
        // the loops that follow.
        size_t j = i;
        size_t value = 0;
        while (j < text.size() && isDigit(text[j])) {
            // The cap keeps a long run of digits from overflowing.
            value = std::min<size_t>(value * 10 + (text[j] - u'0'), 1u << 20);
            ++j;
        }
        if (j == i || j >= text.size() || text[j] != u'$' || value == 0)
            return 0;
        i = j + 1;
        return value;
    }

} // namespace

String Log::formatMessage(const String& format, const std::vector<LogArgument>& arguments, bool revealPrivate)
{
    // Each conversion is formatted on its own, so that a private one can be replaced whatever its specifier.
    const std::u16string& text = format.characters();
    std::u16string out;
    size_t next = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'%') {
            size_t end = text.find(u'%', i);
            if (end == std::u16string::npos)
                end = text.size();
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        size_t start = i++;
        if (i < text.size() && text[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        // The piece is rebuilt without positions, and its arguments are collected in the order it
        // uses them: width, precision, value. With arguments 5 and 42, "%2$*1$d" becomes "%*d"
        // with 5 and 42, which prints 42 in a field five wide.
        std::u16string piece = u"%";
        std::vector<FormatArgument> pieceArguments;
        bool missing = false;
        // Position 0 means the next argument in order; an explicit position does not advance that
        // count. Once one argument is missing no more are added, so a later one cannot slide into
        // its place. The index is returned even when out of range, so the caller must check it.
        auto take = [&](size_t position) {
            size_t index = position ? position - 1 : next++;
            if (index < arguments.size() && !missing)
                pieceArguments.push_back(arguments[index].argument());
            else
                missing = true;
            return index;
        };
        size_t position = readPosition(text, i);
        while (i < text.size() && isFlag(text[i]))
            piece.push_back(text[i++]);
        if (i < text.size() && text[i] == u'*') {
            ++i;
            take(readPosition(text, i));
            piece.push_back(u'*');
        } else {
            while (i < text.size() && isDigit(text[i]))
                piece.push_back(text[i++]);
        }
        if (i < text.size() && text[i] == u'.') {
            piece.push_back(text[i++]);
            if (i < text.size() && text[i] == u'*') {
                ++i;
                take(readPosition(text, i));
                piece.push_back(u'*');
            } else {
                while (i < text.size() && isDigit(text[i]))
                    piece.push_back(text[i++]);
            }
        }
        while (i < text.size() && std::u16string_view(u"hlqjztL").find(text[i]) != std::u16string_view::npos)
            piece.push_back(text[i++]);
        // The minimum below covers a format that ends in the middle of a conversion. An argument
        // already taken for a star stays consumed.
        if (i >= text.size() || !isConversion(text[i])) {
            // Not a conversion: written as the formatter writes it.
            size_t end = std::min(i + 1, text.size());
            out += pf::format(String(text.substr(start, end - start)), std::vector<FormatArgument> {}).characters();
            i = end;
            continue;
        }
        piece.push_back(text[i++]);
        size_t valueIndex = take(position);
        // Checked after take(), so a hidden value still uses up its argument and later conversions
        // keep theirs: "%@ %d" with a private name and 3 gives "<private> 3". Flags and width do
        // not apply to the replacement.
        if (!revealPrivate && valueIndex < arguments.size() && arguments[valueIndex].isPrivate()) {
            out += u"<private>";
            continue;
        }
        out += pf::format(String(piece), pieceArguments).characters();
    }
    return String(std::move(out));
}

bool LogArgument::revealsPrivateData()
{
    return LogSink::anyRevealsPrivateData();
}

void Log::emit(LogLevel level, const String& format, const std::vector<LogArgument>& arguments) const
{
    LogEntry entry;
    entry.subsystem = subsystem();
    entry.category = category();
    entry.level = level;
    entry.message = formatMessage(format, arguments, false);
    bool hasPrivate = false;
    for (auto& argument : arguments)
        hasPrivate = hasPrivate || argument.isPrivate();
    // The second formatting is done only when an argument is private and some sink reveals it;
    // otherwise both fields carry the same text.
    entry.revealedMessage
        = hasPrivate && LogSink::anyRevealsPrivateData() ? formatMessage(format, arguments, true) : entry.message;
    entry.time = Clock::now();
    // The configuration's mutex is not held here, so a sink that creates a log or checks a level
    // does not deadlock on it.
    LogSink::deliver(entry);
}

} // namespace pf
