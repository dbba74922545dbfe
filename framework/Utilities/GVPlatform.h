#pragma once

#include "platform/foundation/String.h"

#include <cstdint>

// Platform release level and device predicates.
//
// The release level is computed once per process from the device's system version; the predicates compare it with
// the level of a named release. The device predicates marked "once" below read the device the first time they are
// asked and keep that answer for the life of the process; the others ask on every call.

// Release levels of the named releases. Versions from 6.2 up to 7.0.x all give Rel0700.
enum : int32_t {
    GVReleaseLevelNone = 0, // before 3.2
    GVReleaseLevel0302 = 30200,
    GVReleaseLevel0400 = 40000,
    GVReleaseLevel0401 = 40100,
    GVReleaseLevel0402 = 40200,
    GVReleaseLevel0403 = 40300,
    GVReleaseLevel0500 = 50000,
    GVReleaseLevel0501 = 50100,
    GVReleaseLevel0600 = 60000,
    GVReleaseLevel0610 = 61000,
    GVReleaseLevel0700 = 70000,
    GVReleaseLevel0701 = 70100,
    GVReleaseLevel0800 = 80000,
    GVReleaseLevel0801 = 80100,
    GVReleaseLevel0802 = 80200,
    GVReleaseLevel0803 = 80300,
    GVReleaseLevel0804 = 80400,
    GVReleaseLevel0900 = 90000,
    GVReleaseLevel0901 = 90100,
    GVReleaseLevel0902 = 90200,
    GVReleaseLevel0903 = 90300,
    GVReleaseLevel1000 = 100000,
    GVReleaseLevelLatest = 999999, // 10.1 and later: later than every named release, equal to none
};

// The level a version text maps to (numeric comparison of digit runs: "10.0" is later than "9.3").
int32_t GVReleaseLevelForVersion(const pf::String& version);

extern "C" {

// The process's release level: computed on the first call (from any thread, exactly once) and kept.
int32_t computePlatformReleaseLevel();

bool isRel0302OrEarlier();
bool isRel0302();
bool isRel0302OrLater();
bool isRel0400OrEarlier();
bool isRel0400();
bool isRel0400OrLater();
bool isRel0401OrEarlier();
bool isRel0401();
bool isRel0401OrLater();
bool isRel0402OrEarlier();
bool isRel0402();
bool isRel0402OrLater();
bool isRel0403OrEarlier();
bool isRel0403();
bool isRel0403OrLater();
bool isRel0500OrEarlier();
bool isRel0500();
bool isRel0500OrLater();
bool isRel0501OrEarlier();
bool isRel0501();
bool isRel0501OrLater();
bool isRel0600OrEarlier();
bool isRel0600();
bool isRel0600OrLater();
bool isRel0610OrEarlier();
bool isRel0610();
bool isRel0610OrLater();
bool isRel0700OrEarlier();
bool isRel0700();
bool isRel0700OrLater();
bool isRel0701OrEarlier();
bool isRel0701();
bool isRel0701OrLater();
bool isRel0800OrEarlier();
bool isRel0800();
bool isRel0800OrLater();
bool isRel0801OrEarlier();
bool isRel0801();
bool isRel0801OrLater();
bool isRel0802OrEarlier();
bool isRel0802();
bool isRel0802OrLater();
bool isRel0803OrEarlier();
bool isRel0803();
bool isRel0803OrLater();
bool isRel0804OrEarlier();
bool isRel0804();
bool isRel0804OrLater();
bool isRel0900OrEarlier();
bool isRel0900();
bool isRel0900OrLater();
bool isRel0901OrEarlier();
bool isRel0901();
bool isRel0901OrLater();
bool isRel0902OrEarlier();
bool isRel0902();
bool isRel0902OrLater();
bool isRel0903OrEarlier();
bool isRel0903();
bool isRel0903OrLater();
bool isRel1000OrEarlier();
bool isRel1000();
bool isRel1000OrLater();

bool isPortrait(); // status-bar orientation portrait or upside down
bool isLandscape(); // status-bar orientation landscape left or right
bool isTruePortrait(); // the physical orientation until it first agrees with the status bar, then the status bar
bool isTV(); // once: idiom television
bool isPad(); // once: idiom tablet
bool isPhone(); // once: not a tablet (a television counts as a phone)
bool isTouch(); // once: machine name begins with "Pockel"
bool isTallPhone(); // not a tablet and a screen at least 568 points tall in portrait
bool isShortPhone(); // neither a tablet nor tall
bool isMultitaskingSupported(); // once: the device's answer, NO when it gives none
bool isRetina(); // the main screen has a scale above 1
bool isARMv6(); // processor subtype 6
bool isHw01(); // once: machine "Tabrel1,1..."
bool isHw02(); // once: machine "Pockel3,1..."
bool isHw03(); // once: machine "Handra2,1..."
bool isHw04(); // once: machine "Handra7,1..."
bool isHw05(); // once: machine "Handra7,2..."
bool isHw06(); // once: machine "Handra8,2..."
bool isHw07(); // once: machine "Handra8,1..."
bool isHw04Width(); // once: main screen mode at least 414 points wide
bool isHw05Width(); // once: main screen mode at least 375 and under 414 points wide
bool isMulticore(); // once: more than one processor
uint64_t physicalMemory(); // once: bytes of memory, the full 64-bit figure
bool isHw09(); // once: the processor generation of the Hw09 devices
bool IS_Hw08(); // once: the product type is one of the two Hw08 codes
}

// The device-property values these predicates ask for.
inline constexpr const char* GVHw09PropertyKey = "Zk5hCmWv2tJqP0yR8uLd4A"; // hashed boolean question
inline constexpr const char* GVChipIDPropertyKey = "ChipID";
inline constexpr int64_t GVHw09ChipFamily = 0x8010;
inline constexpr const char* GVProductTypePropertyKey = "ProductType";
inline constexpr int64_t GVHw08ProductTypes[2] = { 0x2C26, 0x2C27 };

// Tests: forget the release level and every cached device answer, so the next call reads the device again.
void GVResetPlatformCaches();
