#pragma once

#include "platform/log/Log.h"

// The assistant category of the media player framework's log, which every routing function writes to.
const pf::Log& MPAssistantLog();
