/*
 * Answers questions about the system release, the device model and the screen. Facts kept for the
 * whole run sit in namespace-scope caches: the first caller reads pf::Device under a lock, and
 * later callers get the stored result. The isRel predicates all compare one such cached level,
 * found by running the system version through a table of bounds. Orientation, scale and height are
 * read again on each call, though isTruePortrait also keeps a latch that decides which orientation
 * it returns. Resetting clears the caches and the latch, so anything newly cached must be added
 * there.
 */
#include "framework/Utilities/GVPlatform.h"

#include "platform/device/Device.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// A value computed on first use and published once; every later read is a lock-free load. Tests may forget it.
template <typename T> class CachedAnswer {
public:
    // The lock is held while compute runs, so compute must not ask this same cache again: the
    // mutex is not recursive. If compute throws, the flag stays false and the next caller tries
    // again.
    template <typename Compute> T get(Compute compute)
    {
        // Acquire pairs with the release store below, so a thread that sees true also sees the
        // finished m_value.
        if (m_ready.load(std::memory_order_acquire))
            return m_value;
        std::lock_guard lock(m_lock);
        // Checked again because another thread may have filled the value while this one waited;
        // the mutex already gives the ordering, so relaxed is enough.
        if (!m_ready.load(std::memory_order_relaxed)) {
            m_value = compute();
            m_ready.store(true, std::memory_order_release);
        }
        return m_value;
    }

    void reset()
    {
        std::lock_guard lock(m_lock);
        m_ready.store(false, std::memory_order_release);
    }

private:
    std::mutex m_lock;
    std::atomic<bool> m_ready { false };
    T m_value {};
};

// A row's level holds from its version up to the next row's version. Rows must stay in ascending
// order, because the search stops at the first later one.
struct ReleaseBound {
    const char* version;
    int32_t level;
};

// The first bound a version is earlier than decides: the level of the row before it.
constexpr ReleaseBound releaseBounds[] = {
    { "3.2", GVReleaseLevel0302 },
    { "4.0", GVReleaseLevel0400 },
    { "4.1", GVReleaseLevel0401 },
    { "4.2", GVReleaseLevel0402 },
    { "4.3", GVReleaseLevel0403 },
    { "5.0", GVReleaseLevel0500 },
    { "5.1", GVReleaseLevel0501 },
    { "6.0", GVReleaseLevel0600 },
    { "6.1", GVReleaseLevel0610 },
    { "6.2", GVReleaseLevel0700 },
    { "7.1", GVReleaseLevel0701 },
    { "8.0", GVReleaseLevel0800 },
    { "8.1", GVReleaseLevel0801 },
    { "8.2", GVReleaseLevel0802 },
    { "8.3", GVReleaseLevel0803 },
    { "8.4", GVReleaseLevel0804 },
    { "9.0", GVReleaseLevel0900 },
    { "9.1", GVReleaseLevel0901 },
    { "9.2", GVReleaseLevel0902 },
    { "9.3", GVReleaseLevel0903 },
    { "10.0", GVReleaseLevel1000 },
    { "10.1", GVReleaseLevelLatest },
};

CachedAnswer<int32_t> releaseLevel;
CachedAnswer<bool> idiomIsPad;
CachedAnswer<bool> idiomIsTV;
CachedAnswer<bool> machineIsTouch;
CachedAnswer<bool> multitasking;
// One slot per machine predicate, isHw01 to isHw07 in index order; sharing a slot would share the
// first answer.
CachedAnswer<bool> hardware[7];
CachedAnswer<bool> width04;
CachedAnswer<bool> width05;
CachedAnswer<bool> multicore;
CachedAnswer<uint64_t> memory;
CachedAnswer<bool> hw09;
CachedAnswer<bool> hw08;
std::atomic<bool> portraitsAgreed { false };

pf::Device& device()
{
    return pf::Device::current();
}

bool machineHasPrefix(const char* prefix)
{
    return device().machineName().hasPrefix(prefix);
}

constexpr double epsilon = 1.1920928955078125e-07; // 2^-23

// Callers convert both kinds of orientation to a plain number first. Every value except 1 and 2
// counts as not portrait.
bool portrait(int64_t orientation)
{
    return orientation == 1 || orientation == 2;
}

} // namespace

// "9.3.5" passes every row up to "9.3" and is earlier than "10.0", so it gives GVReleaseLevel0903.
// "3.1" is earlier than the first row and gives GVReleaseLevelNone; "10.1" passes every row and
// leaves the loop.
int32_t GVReleaseLevelForVersion(const pf::String& version)
{
    int32_t level = GVReleaseLevelNone;
    for (const ReleaseBound& bound : releaseBounds) {
        if (version.compare(bound.version, pf::Numeric) == pf::OrderedAscending)
            return level;
        level = bound.level;
    }
    return GVReleaseLevelLatest;
}

extern "C" {

int32_t computePlatformReleaseLevel()
{
    return releaseLevel.get([] { return GVReleaseLevelForVersion(device().systemVersion()); });
}

// The release is only pasted into names, never read as a number, so 0804 and 0900 are not taken
// for octal. Before 3.2 the level is 0 and every OrEarlier form is true; from 10.1 on every
// OrLater form is true and no exact one is.
#define GV_RELEASE_PREDICATES(release)                                                                                 \
    bool isRel##release##OrEarlier()                                                                                   \
    {                                                                                                                  \
        return computePlatformReleaseLevel() <= GVReleaseLevel##release;                                               \
    }                                                                                                                  \
    bool isRel##release()                                                                                              \
    {                                                                                                                  \
        return computePlatformReleaseLevel() == GVReleaseLevel##release;                                               \
    }                                                                                                                  \
    bool isRel##release##OrLater()                                                                                     \
    {                                                                                                                  \
        return computePlatformReleaseLevel() >= GVReleaseLevel##release;                                               \
    }

GV_RELEASE_PREDICATES(0302)
GV_RELEASE_PREDICATES(0400)
GV_RELEASE_PREDICATES(0401)
GV_RELEASE_PREDICATES(0402)
GV_RELEASE_PREDICATES(0403)
GV_RELEASE_PREDICATES(0500)
GV_RELEASE_PREDICATES(0501)
GV_RELEASE_PREDICATES(0600)
GV_RELEASE_PREDICATES(0610)
GV_RELEASE_PREDICATES(0700)
GV_RELEASE_PREDICATES(0701)
GV_RELEASE_PREDICATES(0800)
GV_RELEASE_PREDICATES(0801)
GV_RELEASE_PREDICATES(0802)
GV_RELEASE_PREDICATES(0803)
GV_RELEASE_PREDICATES(0804)
GV_RELEASE_PREDICATES(0900)
GV_RELEASE_PREDICATES(0901)
GV_RELEASE_PREDICATES(0902)
GV_RELEASE_PREDICATES(0903)
GV_RELEASE_PREDICATES(1000)

#undef GV_RELEASE_PREDICATES

bool isPortrait()
{
    return portrait(static_cast<int64_t>(device().statusBarOrientation()));
}

// Not the opposite of isPortrait: an orientation that is neither makes both false.
bool isLandscape()
{
    auto orientation = device().statusBarOrientation();
    return orientation == pf::InterfaceOrientation::LandscapeLeft
        || orientation == pf::InterfaceOrientation::LandscapeRight;
}

bool isTruePortrait()
{
    bool statusBar = isPortrait();
    if (portraitsAgreed.load(std::memory_order_acquire))
        return statusBar;
    bool physical = portrait(static_cast<int64_t>(device().orientation()));
    // The two are compared as yes or no, so landscape in both also sets the latch. After that the
    // physical orientation is no longer read.
    if (physical == statusBar)
        portraitsAgreed.store(true, std::memory_order_release);
    return physical;
}

bool isTV()
{
    return idiomIsTV.get([] { return device().idiom() == pf::UserInterfaceIdiom::TV; });
}

bool isPad()
{
    return idiomIsPad.get([] { return device().idiom() == pf::UserInterfaceIdiom::Pad; });
}

bool isPhone()
{
    return !isPad();
}

bool isTouch()
{
    return machineIsTouch.get([] { return machineHasPrefix("Pockel"); });
}

bool isTallPhone()
{
    if (isPad())
        return false;
    pf::ScreenFacts screen = device().mainScreen();
    // From 8.0 on, the height in points is the native height divided by the native scale: 1136 / 2
    // = 568 is tall, 960 / 2 = 480 is not.
    if (computePlatformReleaseLevel() < GVReleaseLevel0800)
        return screen.boundsHeight >= 568;
    // Written as a negation so that a NaN scale is refused along with zero and negative ones. A
    // phone refused here counts as short.
    if (!(screen.nativeScale > 0))
        return false;
    return screen.nativeBoundsHeight / screen.nativeScale >= 568;
}

bool isShortPhone()
{
    return !isPad() && !isTallPhone();
}

// A device that gives no answer is cached as false and not asked again.
bool isMultitaskingSupported()
{
    return multitasking.get([] { return device().multitaskingSupported().value_or(false); });
}

bool isRetina()
{
    pf::ScreenFacts screen = device().mainScreen();
    return screen.hasScale && screen.scale > 1;
}

bool isARMv6()
{
    return device().cpuSubtype() == 6;
}

bool isHw01()
{
    return hardware[0].get([] { return machineHasPrefix("Tabrel1,1"); });
}
bool isHw02()
{
    return hardware[1].get([] { return machineHasPrefix("Pockel3,1"); });
}
bool isHw03()
{
    return hardware[2].get([] { return machineHasPrefix("Handra2,1"); });
}
bool isHw04()
{
    return hardware[3].get([] { return machineHasPrefix("Handra7,1"); });
}
bool isHw05()
{
    return hardware[4].get([] { return machineHasPrefix("Handra7,2"); });
}
bool isHw06()
{
    return hardware[5].get([] { return machineHasPrefix("Handra8,2"); });
}
bool isHw07()
{
    return hardware[6].get([] { return machineHasPrefix("Handra8,1"); });
}

bool isHw04Width()
{
    return width04.get([] {
        pf::ScreenFacts screen = device().mainScreen();
        return screen.modeWidth >= 414 * screen.scale - epsilon;
    });
}

// The upper limit is the same expression as the lower one in isHw04Width, so one screen reading
// fits at most one of the two. With scale 2 the range runs from 750 up to, but not including, 828.
bool isHw05Width()
{
    return width05.get([] {
        pf::ScreenFacts screen = device().mainScreen();
        return screen.modeWidth >= 375 * screen.scale - epsilon && screen.modeWidth < 414 * screen.scale - epsilon;
    });
}

bool isMulticore()
{
    return multicore.get([] { return device().processorCount() != 1; });
}

uint64_t physicalMemory()
{
    return memory.get([] { return device().physicalMemory(); });
}

bool isHw09()
{
    return hw09.get([] {
        pf::Value answer = device().deviceProperty(GVHw09PropertyKey);
        // A number is final here even when it means false; the chip is consulted only when there
        // is none.
        if (answer.isNumber())
            return answer.boolValue();
        pf::Value chip = device().deviceProperty(GVChipIDPropertyKey);
        if (!chip.isNumber())
            return false;
        // The mask drops the low four bits, so 0x8010 through 0x801F all match, while 0x8020 does
        // not.
        return (chip.int64Value() & 0xFFF0) == GVHw09ChipFamily;
    });
}

bool IS_Hw08()
{
    return hw08.get([] {
        pf::Value type = device().deviceProperty(GVProductTypePropertyKey);
        if (!type.isNumber())
            return false;
        int64_t code = type.int64Value();
        return code == GVHw08ProductTypes[0] || code == GVHw08ProductTypes[1];
    });
}
}

// The caches are cleared one after another, not as a single step, so another thread can meet both
// old and new answers during a reset.
void GVResetPlatformCaches()
{
    releaseLevel.reset();
    idiomIsPad.reset();
    idiomIsTV.reset();
    machineIsTouch.reset();
    multitasking.reset();
    for (auto& answer : hardware)
        answer.reset();
    width04.reset();
    width05.reset();
    multicore.reset();
    memory.reset();
    hw09.reset();
    hw08.reset();
    portraitsAgreed.store(false, std::memory_order_release);
}
