#pragma once

namespace pf {

// The assistant's load hook: registers its command, result and domain object classes with the shared class
// registry. The host calls it before it loads a bundle, and so may anything else that needs the classes (a
// bundle's own hook, tests); the work is done once per process.
void registerAssistantClasses();

} // namespace pf
