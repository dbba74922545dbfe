#pragma once

namespace pf {

// Posted by the application object (or a test standing for it) on the main thread.
inline constexpr const char* ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";

} // namespace pf
