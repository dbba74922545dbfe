/*
 * Answers the assistant's podcast search from the shared data source. The request's two flags
 * choose whether shows, stations or both are looked up; the matches become domain objects, are
 * placed in a completed-search result, and reach the caller as that result's dictionary through
 * the completion, which is called once before the method returns.
 */
#include "plugin/POBasicPodcastAppSearch.h"

#include "platform/assistant/AssistantDomainObject.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POBasicPodcastAppSearchCompleted.h"
#include "plugin/POConstants.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastModelObject.h"

PF_REGISTER_CLASS(POBasicPodcastAppSearch, "AssistantBasicPodcastAppSearch")
{
    builder.conformsTo(pf::AssistantServiceCommand::protocolName);
}

namespace {

pf::String describe(const std::vector<std::shared_ptr<POPodcastModelObject>>& objects)
{
    std::vector<pf::String> descriptions;
    for (auto& object : objects)
        descriptions.push_back(object->description());
    return "(" + pf::String::join(descriptions, ", ") + ")";
}

} // namespace

void POBasicPodcastAppSearch::performWithCompletion(Completion completion)
{
    POLogInitIfNeeded();
    POLogContextCommand.info("Going to do a basic search for %@", pf::Private(query()));

    auto result = POBasicPodcastAppSearchCompleted::create();
    auto dataSource = PODataSource::sharedInstance();
    // A list that was not asked for stays unset in the answer. The limit applies to each list
    // separately: with maxResults 5 and both flags set, up to ten objects can come back.
    if (acceptPodcastCollections()) {
        auto matches = dataSource->podcastCollectionsMatchingString(query(), maxResults());
        POLogContextCommand.info(
            "Data source podcasts are %@", pf::Private(pf::Lazy([&] { return describe(matches); })));
        result->setPodcastCollections(modelObjectsAsSAMPCollections(matches));
    }
    if (acceptPodcastStations()) {
        auto matches = dataSource->podcastStationsMatchingString(query(), maxResults());
        POLogContextCommand.info(
            "Data source stations are %@", pf::Private(pf::Lazy([&] { return describe(matches); })));
        result->setPodcastStations(modelObjectsAsSAMPCollections(matches));
    }
    completion(result->dictionary());
}

// Keeps the order of the input. Objects that give no domain object are left out, so the result can
// be shorter; the pointers passed in must not be null.
std::vector<std::shared_ptr<pf::AssistantDomainObject>> POBasicPodcastAppSearch::modelObjectsAsSAMPCollections(
    const std::vector<std::shared_ptr<POPodcastModelObject>>& objects)
{
    std::vector<std::shared_ptr<pf::AssistantDomainObject>> domainObjects;
    domainObjects.reserve(objects.size());
    for (auto& object : objects) {
        if (auto domainObject = object->SAMPCollection())
            domainObjects.push_back(std::move(domainObject));
    }
    return domainObjects;
}
