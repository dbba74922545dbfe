#pragma once

#include "platform/assistant/AssistantDomainObject.h"

namespace pf {

// A station of the podcast app, as a domain object.
class AssistantPodcastStation : public AssistantDomainObject { };

} // namespace pf
