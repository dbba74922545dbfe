#pragma once

// The routing module: destinations, results and errors, the send path, playback-queue delivery, discovery and
// route identifiers, and the small command functions.
#include "podcasts/Classes/Utility/Routing/MPAssistantExternalDestinationResult.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantSendCommandResult.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilitiesWrapper.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantCommands.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantDiscovery.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantErrors.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantMutableRemoteControlDestination.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantPlaybackQueue.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantRemoteControlDestination.h"
#include "podcasts/Classes/Utility/Routing/MTAssistantSendCommand.h"
