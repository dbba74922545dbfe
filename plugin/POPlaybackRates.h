#pragma once

// Speeds a set request may ask for, and the two rates that are not speeds: sent as the rate, they ask the podcast
// app to play one step faster or slower.
inline constexpr float MIN_PLAYBACK_RATE = 0.5f;
inline constexpr float MAX_PLAYBACK_RATE = 2.0f;
inline constexpr float PLAY_FASTER = -1.0f;
inline constexpr float PLAY_SLOWER = -2.0f;
