#pragma once

#include "tools/podcast-library/SeededRandom.h"

#include <string>

// Made-up names for a generated library, drawn from word lists: they read like podcasts without naming any.
class ShowNames {
public:
    static std::string showTitle(SeededRandom&);
    static std::string personName(SeededRandom&);
    static std::string showAuthor(SeededRandom&);
    static std::string network(SeededRandom&);
    static std::string showDescription(SeededRandom&, const std::string& title);
    // episodeNumber counts from 1 within the show (or the season, for serial shows).
    static std::string episodeTitle(SeededRandom&, bool serial, int64_t episodeNumber);
    static std::string trailerTitle(const std::string& showTitle, int64_t season);
    static std::string bonusTitle(SeededRandom&);
    static std::string episodeSummary(SeededRandom&);
    // A station title; index counts the stations, so that titles repeat only after the list runs out.
    static std::string stationTitle(size_t index);
    // Lower case letters and digits joined by '-', for URLs.
    static std::string slug(const std::string& text);
};
