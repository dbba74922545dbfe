// Fontconfig keeps parts of its patterns behind encoded offsets instead of pointers, so LeakSanitizer takes the
// font caches that pango holds for the life of the process for leaks. Every program that lays out text under
// AddressSanitizer links this file; the hook is read from the executable itself.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n";
}

// Pango matches fonts on a thread of its own and hands the results over under GLib's futex-based locks, which
// ThreadSanitizer cannot see; the races it reports there are inside those libraries. Read the same way, under
// ThreadSanitizer.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\nrace:libglib-2.0.so\n";
}
