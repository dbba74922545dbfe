/*
 * Creates the log on first use and never destroys it, so it stays usable during process exit.
 */
#include "podcasts/Classes/Utility/Routing/MPAssistantLog.h"

const pf::Log& MPAssistantLog()
{
    static const pf::Log* log = new pf::Log(pf::Log::create("com.vornel.mediaplayer", "Assistant"));
    return *log;
}
