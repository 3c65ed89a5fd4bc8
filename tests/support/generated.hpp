// SPDX-License-Identifier: MIT
// Reproducible generated inputs for the property tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tagweft::test {

// `count` texts of 0 to `max_length` bytes drawn from `alphabet`, the same
// for the same seed.
inline std::vector<std::string> generated_texts(std::string_view alphabet, int count, int max_length,
                                                unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, max_length);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n) {
        std::string s(static_cast<std::size_t>(length(rng)), ' ');
        for (char &c : s)
            c = alphabet[pick(rng)];
        texts.push_back(s);
    }
    return texts;
}

// `count` texts of `min_length` to `max_length` bytes, mostly drawn from
// `common`, with bytes drawn from `rare` sprinkled in: text k takes a rare
// byte with a chance of one in 2, 16, 256 or 4096 (by k modulo 4), so that
// one set of texts holds rare bytes that stand close together as well as
// runs of several KB without one. The same for the same seed.
inline std::vector<std::string> sprinkled_texts(std::string_view common, std::string_view rare, int count,
                                                int min_length, int max_length, unsigned seed)
{
    static constexpr unsigned kSpacings[] = {2, 16, 256, 4096};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(min_length, max_length);
    std::uniform_int_distribution<std::size_t> pick_common(0, common.size() - 1), pick_rare(0, rare.size() - 1);
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n) {
        const unsigned spacing = kSpacings[n % 4];
        std::string s(static_cast<std::size_t>(length(rng)), ' ');
        for (char &c : s)
            c = rng() % spacing == 0 ? rare[pick_rare(rng)] : common[pick_common(rng)];
        texts.push_back(s);
    }
    return texts;
}

// Every position from -2 to length + 3 and the two extremes of 16 bits.
inline std::vector<int16_t> positions_around(const std::string &s)
{
    std::vector<int16_t> out{INT16_MIN, INT16_MAX};
    for (int p = -2; p <= static_cast<int>(s.size()) + 3; ++p)
        out.push_back(static_cast<int16_t>(p));
    return out;
}

// For a long text, where sweeping every position would take too long: the
// positions around both ends of the text, the two extremes of 16 bits, and
// `count` positions drawn from 1 to length + 1, the same for the same seed.
inline std::vector<int16_t> sampled_positions(const std::string &s, int count, unsigned seed)
{
    const int n = static_cast<int>(s.size());
    std::vector<int16_t> out{INT16_MIN, -1, 0, 1, 2, static_cast<int16_t>(n), static_cast<int16_t>(n + 1),
                             static_cast<int16_t>(n + 2), INT16_MAX};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> position(1, n + 1);
    for (int k = 0; k < count; ++k)
        out.push_back(static_cast<int16_t>(position(rng)));
    return out;
}

} // namespace tagweft::test
