#include "plugin/Imaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// The correlation's sums as they are defined: each in double, one frame after another.
Imaging::CorrelationSums plainSums (const float* left, const float* right, int numSamples)
{
    Imaging::CorrelationSums sums;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = static_cast<double> (left[i]);
        const auto r = static_cast<double> (right[i]);
        sums.leftLeft += l * l;
        sums.rightRight += r * r;
        sums.leftRight += l * r;
    }
    return sums;
}

// The same bits, or both NaN: which NaN an operation returns is not part of the arithmetic.
bool sameSum (double a, double b)
{
    return std::isnan (a) ? std::isnan (b) : std::memcmp (&a, &b, sizeof (double)) == 0;
}

enum class Content
{
    noise,
    wideRange,
    subnormal,
    huge,
    nonFinite
};

float sample (Content content, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> roll (0, 99);
    const auto v = unit (rng);

    switch (content)
    {
        case Content::noise:
            return 1.5f * v;
        case Content::wideRange:
            // Magnitudes from 2^-40 to 2^40: rounded sums then depend on the order of the additions.
            return std::ldexp (v, roll (rng) % 81 - 40);
        case Content::subnormal:
            return roll (rng) < 70 ? v * 1.0e-39f : v * 1.0e-30f;
        case Content::huge:
            return roll (rng) < 40 ? v * 3.4e38f : v;
        case Content::nonFinite:
        {
            const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };
            return roll (rng) < 3 ? odd[roll (rng) % 3] : v;
        }
    }
    return v;
}

using Measure = std::function<Imaging::CorrelationSums (float* left, float* right, int numSamples)>;
}

// The sums that feed the correlation meter are worked out four frames at a time wherever the
// block is long enough, and the rest one by one. Whatever the block's length, start, content and
// the denormal mode, each sum must be the plain loop's over the processed samples, bit for bit:
// an addition out of sample order, a product added twice or a frame left out changes the bits
// (the wide-range content makes any reordering show).
TEST (Imaging, CorrelationSumsEqualThePlainLoopBitForBit)
{
    const auto hp = Imaging::designSideHighPass (120.0f, 48000.0);
    const Imaging::StereoGains gains { 1.3f, 0.8f, 1.0f };

    struct Path
    {
        const char* name;
        Measure measure;
    };

    const Path paths[] = {
        { "imaging, mono-maker off", [&] (float* l, float* r, int n) { return Imaging::image (l, r, n, gains).sums; } },
        { "imaging, mono-maker on", [&] (float* l, float* r, int n)
          {
              double z1 = 0.0, z2 = 0.0;
              return Imaging::imageWithSideHighPass (l, r, n, gains, hp, z1, z2).sums;
          } },
    };

    const struct
    {
        const char* name;
        Content content;
    } contents[] = {
        { "noise", Content::noise },
        { "magnitudes 2^-40 to 2^40", Content::wideRange },
        { "mostly subnormal", Content::subnormal },
        { "near the float limit", Content::huge },
        { "NaN and infinity among them", Content::nonFinite },
    };
    const int sizes[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 31, 32, 33, 63, 64, 65, 511, 512, 513, 4093, 4094, 4095, 4096, 4097 };

    std::mt19937 rng (2718);

    for (const bool flushDenormals : { true, false })
    {
        for (const auto& path : paths)
        {
            for (const auto& content : contents)
            {
                for (const auto n : sizes)
                {
                    for (const int start : { 0, 1 })
                    {
                        std::vector<float> left (static_cast<size_t> (n + start)), right (left.size());
                        for (size_t i = 0; i < left.size(); ++i)
                        {
                            left[i] = sample (content.content, rng);
                            right[i] = sample (content.content, rng);
                        }

                        const auto where = std::string (path.name) + ", " + content.name + ", "
                                         + std::to_string (n) + " frames from " + std::to_string (start)
                                         + (flushDenormals ? ", denormals flushed" : "");

                        Imaging::CorrelationSums sums, expected;
                        float direct = 0.0f;
                        const auto measure = [&]
                        {
                            sums = path.measure (left.data() + start, right.data() + start, n);
                            expected = plainSums (left.data() + start, right.data() + start, n);
                            // The same samples measured without processing them, as bypass does.
                            direct = Imaging::correlation (left.data() + start, right.data() + start, n);
                        };

                        if (flushDenormals)
                        {
                            const juce::ScopedNoDenormals noDenormals;
                            measure();
                        }
                        else
                        {
                            measure();
                        }

                        const auto plain = Imaging::correlation (expected);
                        ASSERT_EQ (std::memcmp (&direct, &plain, sizeof (float)), 0) << where << ": correlation " << direct << " vs " << plain;
                        ASSERT_TRUE (sameSum (sums.leftLeft, expected.leftLeft)) << where << ": left-left " << sums.leftLeft << " vs " << expected.leftLeft;
                        ASSERT_TRUE (sameSum (sums.rightRight, expected.rightRight)) << where << ": right-right " << sums.rightRight << " vs " << expected.rightRight;
                        ASSERT_TRUE (sameSum (sums.leftRight, expected.leftRight)) << where << ": left-right " << sums.leftRight << " vs " << expected.leftRight;
                    }
                }
            }
        }
    }
}
