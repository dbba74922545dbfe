#pragma once

#include <cstdint>

namespace pf {

// Levels of the unified log, least to most severe. Default, Error and Fault are always recorded; Debug and Info only
// where configuration or a test enables them.
enum class LogLevel : uint8_t { Debug, Info, Default, Error, Fault };

const char* logLevelName(LogLevel);

} // namespace pf
