/*
 * Joins the assistant's completed-search object and its service command interface in one class,
 * created through a shared pointer.
 */
#pragma once

#include "platform/assistant/AssistantBasicPodcastAppSearchCompleted.h"
#include "platform/assistant/AssistantServiceCommand.h"

// The answer of the podcast app search.
class POBasicPodcastAppSearchCompleted : public pf::AssistantBasicPodcastAppSearchCompleted,
                                         public pf::AssistantServiceCommand {
public:
    static std::shared_ptr<POBasicPodcastAppSearchCompleted> create();
};
