#pragma once

#include <cstdint>

// Plays one of the interface toolkit's click sounds: 0 "Tink", 1 "Tock", 2 "Pockel Click", each the toolkit
// bundle's "aiff" resource of that name. The sound is disposed of once it has played. Any other type, or a toolkit
// without the sound file, is logged and plays nothing. Main thread.
void GVSoundBeep(int32_t type);

// The click sounds by name.
class GVSound {
public:
    static void tink() { GVSoundBeep(0); }
    static void tock() { GVSoundBeep(1); }
    static void click() { GVSoundBeep(2); }
};
