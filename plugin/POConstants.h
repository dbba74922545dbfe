#pragma once

#include "platform/log/Log.h"

#include <cstdint>

// Names of the podcast app and the assistant's result codes.
inline constexpr const char* PODCASTS_BUNDLE_ID = "com.vornel.podcasts";
inline constexpr const char* PODCASTS_PLAYER_ID = "Podcasts";
inline constexpr int64_t POSAMPSuccessCode = 0;
inline constexpr int64_t POSAMPUnknownErrorCode = -1; // a plain failure
inline constexpr int64_t NO_COUNT_SENTINEL = -1;

// The plug-in's two logs: the command handlers write to "command", the snapshot and the vocabulary sync to "sync".
inline constexpr const char* POLoggingSubsystem = "com.vornel.talvo.podcasts";
inline constexpr const char* POLoggingContextCommand = "command";
inline constexpr const char* POLoggingContextSync = "sync";

// Null handles (which write to the default log) until POLogInitIfNeeded has run; every log site calls it first.
extern "C" pf::Log POLogContextCommand;
extern "C" pf::Log POLogContextSync;

// Creates both handles once per process; concurrent first callers wait for the one creation.
extern "C" void POLogInitIfNeeded();
// How many times the creation has run in this process (0 or 1); for tests.
extern "C" uint32_t POLogCreationCount();
