#pragma once

// Episode playback orders as the voice assistant writes them into a request. Plain character constants so that
// nothing runs at load time; they convert to pf::String where a text is needed.
inline constexpr char AssistantEpisodePlaybackOrderNewestFirst[] = "NewestFirst";
inline constexpr char AssistantEpisodePlaybackOrderOldestFirst[] = "OldestFirst";
