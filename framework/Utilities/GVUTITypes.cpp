/*
 * Defines the type identifier constants once, as plain C strings.
 */
#include "framework/Utilities/GVUTITypes.h"

const char* const kGVUTITypePDF = "com.adobe.pdf";
const char* const kGVUTITypeEpub = "public.epub";
const char* const kGVUTITypeMovie = "public.movie";
const char* const kGVUTITypeAudio = "public.audio";
