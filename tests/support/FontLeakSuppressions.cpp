// Fontconfig keeps parts of its patterns behind encoded offsets instead of pointers, so LeakSanitizer takes the
// font caches that pango holds for the life of the process for leaks. Every program that lays out text under
// AddressSanitizer links this file; the hook is read from the executable itself.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n";
}
