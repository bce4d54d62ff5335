// The vector types of the signal path, each against the scalar IEEE operation of its
// type on every lane: the promise that lets code written for one lane width give the
// numbers of the same code written for another. The same file is also built with the
// portable lanes (orvane_portable_simd_tests), so both implementations keep it.

#include <gtest/gtest.h>

#include "dsp/SimdQuad.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
    template <typename V>
    class SimdLanesTest : public ::testing::Test
    {
    };

    // The scalar type of a vector type: what broadcast() takes.
    template <typename V>
    using ScalarOf = std::remove_cv_t<std::remove_reference_t<decltype (std::declval<V>().lane (0))>>;

    template <typename V>
    V fromValues (const std::vector<ScalarOf<V>>& values, size_t offset)
    {
        ScalarOf<V> lanes[V::size];
        for (int i = 0; i < V::size; ++i)
            lanes[i] = values[(offset + static_cast<size_t> (i)) % values.size()];
        return V::loadFrame (lanes);
    }

    template <typename T>
    bool sameBits (T a, T b)
    {
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    }

    // Values that reach every case of the operations: signs, zeros of both signs,
    // tiny and huge magnitudes, integers and halves (for rounding), infinity and NaN.
    template <typename T>
    std::vector<T> awkwardValues()
    {
        const auto inf = std::numeric_limits<T>::infinity();
        const auto nan = std::numeric_limits<T>::quiet_NaN();
        return { T (1.5), T (-2.25), T (0), -T (0), T (3), T (-7.5), T (2.5), T (-0.5), T (1e-3), T (-1e3),
                 T (123.456), T (0.1), inf, -inf, nan, T (6), T (-6), T (1e10), T (-3.5), T (0.75) };
    }
}

using VectorTypes = ::testing::Types<SimdPair<float>, SimdPair<double>, SimdQuad<float>, SimdQuad<double>>;
TYPED_TEST_SUITE (SimdLanesTest, VectorTypes);

TYPED_TEST (SimdLanesTest, EveryOperationIsTheScalarOperationOnEveryLane)
{
    using V = TypeParam;
    using T = ScalarOf<V>;
    const auto values = awkwardValues<T>();

    // Lanes of a and b from the table at two offsets, so that every pair of values
    // meets in some lane.
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); j += 3)
        {
            const auto a = fromValues<V> (values, i), b = fromValues<V> (values, j);

            struct Case
            {
                const char* name;
                V result;
                T (*scalar)
                (T, T);
            };

            const Case cases[] = {
                { "+", a + b, [] (T x, T y) { return x + y; } },
                { "-", a - b, [] (T x, T y) { return x - y; } },
                { "*", a * b, [] (T x, T y) { return x * y; } },
                { "/", a / b, [] (T x, T y) { return x / y; } },
                // SSE2's rule: the second operand when the comparison fails, NaN included.
                { "min", V::min (a, b), [] (T x, T y) { return x < y ? x : y; } },
                { "max", V::max (a, b), [] (T x, T y) { return x > y ? x : y; } },
                { "sqrt", V::sqrt (a), [] (T x, T) { return std::sqrt (x); } },
                { "abs", V::abs (a), [] (T x, T) { return std::abs (x); } },
                { "copySign", V::copySign (a, b), [] (T x, T y) { return std::copysign (x, y); } },
                { "select (a > b)", V::select (V::greaterThan (a, b), a, b), [] (T x, T y) { return x > y ? x : y; } },
            };

            for (const auto& c : cases)
                for (int lane = 0; lane < V::size; ++lane)
                {
                    const auto x = a.lane (lane), y = b.lane (lane);
                    const auto expected = c.scalar (x, y);
                    const auto got = c.result.lane (lane);
                    ASSERT_TRUE (sameBits (got, expected) || (std::isnan (got) && std::isnan (expected)))
                        << c.name << " of " << x << " and " << y << " in lane " << lane << ": " << got << " instead of " << expected;
                }

            // The mask summaries see exactly the lanes there are.
            const auto mask = V::greaterThan (a, b);
            bool any = false, all = true;
            for (int lane = 0; lane < V::size; ++lane)
            {
                const bool greater = a.lane (lane) > b.lane (lane);
                any = any || greater;
                all = all && greater;
            }
            ASSERT_EQ (V::anyTrue (mask), any);
            ASSERT_EQ (V::allTrue (mask), all);
        }
}

TYPED_TEST (SimdLanesTest, FramesAndLanesKeepTheirOrder)
{
    using V = TypeParam;
    using T = ScalarOf<V>;
    T in[V::size], out[V::size];
    for (int i = 0; i < V::size; ++i)
        in[i] = static_cast<T> (10 * (i + 1));

    const auto v = V::loadFrame (in);
    v.storeFrame (out);
    for (int i = 0; i < V::size; ++i)
    {
        EXPECT_EQ (v.lane (i), in[i]);
        EXPECT_EQ (out[i], in[i]);
        EXPECT_EQ (V::broadcast (T (4)).lane (i), T (4));
    }

    // A broadcast's comparison masks only the lanes there are (SimdPair<float> keeps
    // its two lanes in a four-lane register).
    EXPECT_TRUE (V::allTrue (V::greaterThan (V::broadcast (T (2)), V::broadcast (T (1)))));
    EXPECT_FALSE (V::anyTrue (V::greaterThan (V::broadcast (T (1)), V::broadcast (T (2)))));
    EXPECT_FALSE (V::anyTrue (V::greaterThan (V::broadcast (T (2)), fromValues<V> ({ T (3) }, 0))));
}

TYPED_TEST (SimdLanesTest, DoublesBitStepsAreExact)
{
    using V = TypeParam;
    using T = ScalarOf<V>;

    if constexpr (std::is_same_v<T, double>)
    {
        // roundToInteger: ties to even; exp2OfInteger: exact powers of two over the
        // range FastMath uses; exponentOf and mantissaOf: x = 2^e m with 1 <= m < 2.
        const std::vector<double> rounding { 0.5, 1.5, 2.5, -0.5, -1.5, 3.49, -3.51, 1.0e6 + 0.5, 0.0, -7.0 };
        const std::vector<double> powers { -1022, -60, -1, 0, 1, 10, 52, 1023, -3, 7 };
        const std::vector<double> positive { 1.0, 0.75, 3.0, 1.0e-300, 1.0e300, 0.1, 1.9999999999, 2.0, 1024.5, 6.0e-5 };

        for (size_t i = 0; i < rounding.size(); ++i)
        {
            const auto r = V::roundToInteger (fromValues<V> (rounding, i));
            const auto p = V::exp2OfInteger (fromValues<V> (powers, i));
            const auto x = fromValues<V> (positive, i);
            const auto e = V::exponentOf (x), m = V::mantissaOf (x);

            for (int lane = 0; lane < V::size; ++lane)
            {
                const auto k = (i + static_cast<size_t> (lane)) % rounding.size();
                EXPECT_EQ (r.lane (lane), std::nearbyint (rounding[k])) << rounding[k];
                EXPECT_EQ (p.lane (lane), std::ldexp (1.0, static_cast<int> (powers[k]))) << powers[k];

                int exponent = 0;
                const auto fraction = std::frexp (positive[k], &exponent); // 0.5 <= fraction < 1
                EXPECT_EQ (e.lane (lane), static_cast<double> (exponent - 1)) << positive[k];
                EXPECT_EQ (m.lane (lane), 2.0 * fraction) << positive[k];
            }
        }
    }
}

TEST (SimdLanes, PairsTakeAndGiveStereoFrames)
{
    const float left = 1.25f, right = -3.5f;
    const auto p = SimdPair<float>::load (&left, &right);
    EXPECT_EQ (p.lane0(), left);
    EXPECT_EQ (p.lane1(), right);

    // Stored to one address (a mono block), the left lane stays.
    float mono = 0.0f;
    p.store (&mono, &mono);
    EXPECT_EQ (mono, left);

    const auto d = p.toDouble();
    EXPECT_EQ (d.lane0(), 1.25);
    EXPECT_EQ (d.lane1(), -3.5);
    const auto back = SimdPair<float>::fromDouble (SimdPair<double>::make (0.1, -0.2));
    EXPECT_EQ (back.lane0(), 0.1f);
    EXPECT_EQ (back.lane1(), -0.2f);
}

TEST (SimdLanes, QuadsSplitIntoTheirHalves)
{
    const float frame[] = { 2.0f, -4.0f };
    const auto twice = SimdQuad<float>::twice (frame);
    const auto fromChannels = SimdQuad<float>::twice (&frame[0], &frame[1]);
    const float expected[] = { 2.0f, -4.0f, 2.0f, -4.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (twice.lane (i), expected[i]);
        EXPECT_EQ (fromChannels.lane (i), expected[i]);
    }

    const float lanes[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    const auto q = SimdQuad<float>::loadFrame (lanes);
    EXPECT_EQ (q.low().lane0(), 1.0f);
    EXPECT_EQ (q.low().lane1(), 2.0f);
    EXPECT_EQ (q.high().lane0(), 3.0f);
    EXPECT_EQ (q.high().lane1(), 4.0f);

    const auto replaced = q.withLow (SimdPair<float>::make (-1.0f, -2.0f));
    const float afterReplace[] = { -1.0f, -2.0f, 3.0f, 4.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (replaced.lane (i), afterReplace[i]);

    const double doubles[] = { 5.0, 6.0, 7.0, 8.0 };
    const auto dq = SimdQuad<double>::loadFrame (doubles);
    EXPECT_EQ (dq.low().lane1(), 6.0);
    EXPECT_EQ (dq.high().lane0(), 7.0);
}
