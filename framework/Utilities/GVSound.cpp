/*
 * Turns a sound number into a toolkit sound file, plays it, and leaves the disposal to a
 * completion callback.
 */
#include "framework/Utilities/GVSound.h"

#include "platform/av/SystemSound.h"
#include "platform/log/Log.h"
#include "platform/ui/ToolkitBundle.h"

void GVSoundBeep(int32_t type)
{
    static const char* const names[] = { "Tink", "Tock", "Pockel Click" };
    // Checked first because type indexes the names array directly.
    if (type < 0 || type > 2) {
        pf::Log().log("GVSoundBeep: no sound of type %d", type);
        return;
    }
    auto bundle = pf::toolkitBundle();
    pf::String path = bundle ? bundle->pathForResource(names[type], "aiff") : pf::String();
    if (path.isNull()) {
        pf::Log().log("GVSoundBeep: the toolkit has no sound %@.aiff", pf::String(names[type]));
        return;
    }
    auto& sounds = pf::SystemSoundService::shared();
    pf::SystemSoundID sound = sounds.createSystemSound(pf::URL::fileURL(path));
    // A zero id means no sound was created; this case returns without logging.
    if (!sound)
        return;
    sounds.playSystemSound(sound);
    // Disposal waits for the completion because the id is still in use while the sound plays.
    sounds.addSystemSoundCompletion(
        sound, [](pf::SystemSoundID played) { pf::SystemSoundService::shared().disposeSystemSound(played); });
}
