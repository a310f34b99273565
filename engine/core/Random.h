#pragma once

#include <cstdint>
#include <random>

namespace engine {

// One random source per device, seedable so tests are repeatable.
// Ranges follow the game's conventions: floats are inclusive at both ends,
// integer ranges exclude their top.
class Random {
public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : m_gen(seed) {}

    void seed(std::uint64_t s) { m_gen.seed(s); }

    // Uniform in [0, 1], both ends reachable.
    float value()
    {
        constexpr std::uint32_t steps = 1u << 24;
        std::uniform_int_distribution<std::uint32_t> d(0, steps);
        return static_cast<float>(d(m_gen)) / static_cast<float>(steps);
    }

    // Uniform in [min, max].
    float range(float min, float max) { return min + (max - min) * value(); }

    // Uniform in [min, max); min when the range is empty.
    int range(int min, int max)
    {
        if (max <= min) {
            return min;
        }
        std::uniform_int_distribution<int> d(min, max - 1);
        return d(m_gen);
    }

    std::mt19937_64 &generator() { return m_gen; }

private:
    std::mt19937_64 m_gen;
};

} // namespace engine
