#pragma once

// Uniform type identifiers the framework names.
extern const char* const kGVUTITypePDF;
extern const char* const kGVUTITypeEpub;
extern const char* const kGVUTITypeMovie;
extern const char* const kGVUTITypeAudio;
