#pragma once

#include <cstdint>
#include <string>

// A small deterministic generator (splitmix64). The standard library's distributions differ between
// implementations, so every draw here is computed by this class and a seed gives the same library everywhere.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed)
        : m_state(seed)
    {
    }
    // An independent stream for one part of the library, so that adding a show does not shift its neighbours.
    SeededRandom(uint64_t seed, uint64_t stream)
        : m_state(seed ^ (stream * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull))
    {
        next();
    }

    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound); 0 when bound is 0.
    uint64_t below(uint64_t bound) { return bound ? next() % bound : 0; }
    // Uniform in [low, high].
    int64_t between(int64_t low, int64_t high) { return low + int64_t(below(uint64_t(high - low) + 1)); }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    bool chance(double probability) { return unit() < probability; }

    template <typename T, size_t N> const T& pick(const T (&list)[N]) { return list[below(N)]; }

    // A version-4 style UUID string, upper case as the platform writes them.
    std::string uuid()
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        uint64_t high = next();
        uint64_t low = next();
        high = (high & ~0xF000ull) | 0x4000ull;
        low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
        std::string text;
        text.reserve(36);
        for (int i = 0; i < 32; ++i) {
            uint64_t word = i < 16 ? high : low;
            int shift = 60 - 4 * (i % 16);
            text += digits[(word >> shift) & 0xF];
            if (i == 7 || i == 11 || i == 15 || i == 19)
                text += '-';
        }
        return text;
    }

private:
    uint64_t m_state;
};
