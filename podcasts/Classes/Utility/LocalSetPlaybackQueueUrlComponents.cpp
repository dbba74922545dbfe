/*
 * Holds only the class name; the accessors are inline.
 */
#include "podcasts/Classes/Utility/LocalSetPlaybackQueueUrlComponents.h"

pf::String LocalSetPlaybackQueueUrlComponents::className() const
{
    return "LocalSetPlaybackQueueUrlComponents";
}
