#pragma once

#include <cstdint>
#include <string_view>

namespace pf {

// What a binary property list ("bplist00") holds, judged on its raw bytes before the library underneath reads it.
// That library walks a list by recursion, copies a shared container at every reference to it and aborts on some
// strings, so a list is only handed to it once it is known to be shallow, acyclic, within its own object table and
// of a size its bytes can honestly describe. Every walk here keeps its own stack and visits each object once: time
// and memory are linear in the list's size whatever the input.
class BinaryListStructure {
public:
    enum class Verdict {
        Readable,
        Malformed, // the trailer, an object's header or a dictionary key cannot be followed
        ReferenceOutOfRange, // a reference names an object the table does not hold
        Cycle, // a container holds itself, directly or further down
        TooDeep, // values lie more than the maximum depth below the top
        ExpandsTooFar, // shared containers would read into far more values than the list describes
        StringWithNul, // the library would abort on it
    };

    static Verdict check(std::string_view bytes, unsigned maximumDepth);

    // The most values a list holding `references` references (each container's, counted once) may read into. A
    // list whose containers are each referred to once reads into exactly one value per reference, plus its top;
    // sharing strings, numbers or dates, as writers that unique their values do, keeps that count. Only a shared
    // container adds more, which no writer here or in the library does: twice the references leaves room for a
    // writer that shares some small containers, and the constant for tiny lists, while a hostile list still reads
    // into at most about two values per byte.
    static uint64_t expansionLimit(uint64_t references) { return 2 * references + 1024; }

    static const char* description(Verdict);
};

} // namespace pf
