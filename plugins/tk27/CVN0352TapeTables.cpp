/*
 * Turns short lists of anchor points into full look-up arrays and hands out references to them.
 * Each maker function feeds its anchors to Pchip, whose constructor fixes one slope per anchor,
 * and then evaluates the cubic once per table entry. The public accessors keep the finished arrays
 * in function-local statics, so the vectors and the cubic are needed only during the first call
 * and later calls just return a reference.
 */
#include "plugins/tk27/CVN0352TapeTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Fritsch-Carlson monotone cubic (PCHIP) through (x, y), evaluated at t.
    struct Pchip
    {
        // Needs at least two points, xs strictly increasing and ys of the same length: the
        // interval arrays hold n - 1 entries and each slope divides by a spacing.
        Pchip (std::vector<double> xs, std::vector<double> ys) : x (std::move (xs)), y (std::move (ys)), m (x.size())
        {
            const size_t n = x.size();
            std::vector<double> h (n - 1), delta (n - 1);
            for (size_t i = 0; i + 1 < n; ++i)
            {
                h[i] = x[i + 1] - x[i];
                delta[i] = (y[i + 1] - y[i]) / h[i];
            }
            for (size_t i = 1; i + 1 < n; ++i)
            {
                // A flat interval or a change of direction gets slope 0, which keeps the curve
                // from bulging past the anchor and keeps zero slopes out of the divisions below.
                // In the saturation data the slope turns from about -0.0058 to +0.00095 at x = 0,
                // so the curve is level there.
                if (delta[i - 1] * delta[i] <= 0.0)
                    m[i] = 0.0;
                else
                {
                    const double w1 = 2.0 * h[i] + h[i - 1], w2 = h[i] + 2.0 * h[i - 1];
                    // Weighted harmonic mean, which leans towards the gentler neighbour: with
                    // equal spacing, slopes 1 and 3 give 1.5 rather than 2.
                    m[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
                }
            }
            // With only two points the single interval stands in for its missing neighbour, and
            // endSlope then returns that interval's own slope, a straight line.
            m[0] = endSlope (h[0], h.size() > 1 ? h[1] : h[0], delta[0], delta.size() > 1 ? delta[1] : delta[0]);
            m[n - 1] = endSlope (h[n - 2], n > 2 ? h[n - 3] : h[n - 2], delta[n - 2], n > 2 ? delta[n - 3] : delta[n - 2]);
        }

        static double endSlope (double h0, double h1, double d0, double d1)
        {
            // One-sided three-point estimate, then limited to stay monotone. With equal spacing,
            // slopes 1 and 4 give -0.5, which becomes 0; slopes 1 and -5 give 4, which is cut to
            // 3.
            double s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
            if (s * d0 <= 0.0)
                s = 0.0;
            else if (d0 * d1 <= 0.0 && std::abs (s) > std::abs (3.0 * d0))
                s = 3.0 * d0;
            return s;
        }

        double operator() (double t) const
        {
            // Holding the end values also guarantees that the search below finds an interval with
            // a right-hand neighbour.
            if (t <= x.front())
                return y.front();
            if (t >= x.back())
                return y.back();
            const size_t i = static_cast<size_t> (std::upper_bound (x.begin(), x.end(), t) - x.begin()) - 1;
            const double h = x[i + 1] - x[i];
            const double s = (t - x[i]) / h;
            const double s2 = s * s, s3 = s2 * s;
            // Cubic Hermite form. The slopes are multiplied by h because s runs from 0 to 1 across
            // the interval; at s = 0 the sum is exactly y[i].
            return (2.0 * s3 - 3.0 * s2 + 1.0) * y[i] + (s3 - 2.0 * s2 + s) * h * m[i]
                 + (-2.0 * s3 + 3.0 * s2) * y[i + 1] + (s3 - s2) * h * m[i + 1];
        }

        // Keep x declared before m: the constructor sizes m from x after xs has been moved away.
        std::vector<double> x, y, m;
    };

    std::array<double, CVN0352TapeTables::saturationSize> makeSaturation()
    {
        const std::vector<double> xs { -2.0, -1.75, -1.5, -1.25, -1.0, -0.75, -0.5, -0.25, -0.125, 0.0,
                                       0.125, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0 };
        const std::vector<double> ys { 0.9628850280856175, 0.7267530412999755, 0.5183570809430496, 0.3376971470148397,
                                       0.18477323951534594, 0.07940012566309615, 0.02561063212878724, 0.00407066093353959,
                                       0.00072247973866182, 0.0, 0.00011884865192988, -0.00075958242950706,
                                       -0.01329134578793854, -0.05533209713569035, -0.14997825195314965, -0.2942083641157814,
                                       -0.4686584442319469, -0.6733284923016463, -0.9082185083248794 };
        const Pchip shape (xs, ys);
        std::array<double, CVN0352TapeTables::saturationSize> table {};
        for (int k = 0; k < CVN0352TapeTables::saturationSize; ++k)
            table[static_cast<size_t> (k)] = shape (-2.0 + 4.0 * k / 4096.0);
        return table;
    }

    // Anchor rows at their entries (Hz at 48 kHz / 5.859375): 0, 11.7, 23.4, 46.9, 99.6, 199,
    // 498, 1002, 3000, 6000, 10002, 12000, 16002, 19998, 24000, 31998, 47994 Hz.
    constexpr double curveEntries[] = { 0, 2, 4, 8, 17, 34, 85, 171, 512, 1024, 1707, 2048, 2731, 3413, 4096, 5461, 8191 };
    // Columns pair with curveEntries by position, so a new anchor needs a value in all three rows.
    // The last entry must stay at curveSize - 1, or the tail would be flat or written out of
    // range.
    constexpr double curveRows[3][17] = {
        { -2.197, -2.307, -0.528, 1.425, 0.930, 0.570, 0.244, -0.047, 0.292, 0.776, -0.446, -1.581, -3.392, -5.113, -9.730, -38.027, -58.211 },
        { -1.561, -1.626, -0.952, 1.484, 2.303, 2.223, 1.768, 1.390, 0.165, -0.583, -1.495, -2.261, -5.192, -11.632, -21.197, -45.824, -61.138 },
        { -6.515, -6.594, -5.806, -1.930, 0.670, 1.203, 1.124, 0.739, 0.299, -0.264, -3.766, -9.466, -24.218, -42.654, -49.486, -53.677, -59.506 },
    };

    std::array<double, CVN0352TapeTables::curveSize> makeCurve (int index)
    {
        // Interpolated over log2 (entry + 1): the rows are spaced roughly by octaves.
        std::vector<double> xs, ys;
        for (size_t i = 0; i < std::size (curveEntries); ++i)
        {
            // Adding 1 keeps entry 0 finite: entries 0 to 8191 map to 0 to 13.
            xs.push_back (std::log2 (curveEntries[i] + 1.0));
            ys.push_back (curveRows[index][i]);
        }
        const Pchip shape (xs, ys);
        std::array<double, CVN0352TapeTables::curveSize> table {};
        for (int k = 0; k < CVN0352TapeTables::curveSize; ++k)
            table[static_cast<size_t> (k)] = shape (std::log2 (k + 1.0));
        for (size_t i = 0; i < std::size (curveEntries); ++i)
            table[static_cast<size_t> (curveEntries[i])] = curveRows[index][i];
        return table;
    }
}

const std::array<double, CVN0352TapeTables::saturationSize>& CVN0352TapeTables::saturation()
{
    static const auto table = makeSaturation();
    return table;
}

const std::array<double, CVN0352TapeTables::curveSize>& CVN0352TapeTables::curve (int index)
{
    static const std::array<std::array<double, curveSize>, 3> curves { makeCurve (0), makeCurve (1), makeCurve (2) };
    // An index outside 0 .. 2 takes the nearest curve, so -1 gives curve 0 and 7 gives curve 2.
    return curves[static_cast<size_t> (std::clamp (index, 0, 2))];
}

double CVN0352TapeTables::curveAt (int index, double position) noexcept
{
    return curveAt (curve (index), position);
}
