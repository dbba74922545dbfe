#pragma once

namespace pf {

// Where the assistant asks for items to go in the up-next queue. Plain character constants, so that nothing runs
// at load time.
inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationHeadValue[] = "Head";
inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationTailValue[] = "Tail";
inline constexpr char AssistantAddMediaItemsToUpNextQueueInsertLocationLaterValue[] = "Later";

} // namespace pf
