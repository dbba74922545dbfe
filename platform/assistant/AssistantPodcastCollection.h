#pragma once

#include "platform/assistant/AssistantDomainObject.h"

namespace pf {

// A show, as a domain object.
class AssistantPodcastCollection : public AssistantDomainObject { };

} // namespace pf
