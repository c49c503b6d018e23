#pragma once

#include <array>

namespace rsqa
{

/** The compressor's tables, indexed by the ratio index 0 .. 20 (rows) and, for the weights,
    by the input level 3k - 66 dB (columns k = 0 .. 22; columns 0 to 6 repeat column 7).
    Rows 1 to 19 of the weight tables come from tools/make_comp_weights.py. */
inline constexpr unsigned compRatioRows = 21;
inline constexpr unsigned compLevelColumns = 23;

using CompRatioTable = std::array<double, compRatioRows>;
using CompWeightTable = std::array<std::array<double, compLevelColumns>, compRatioRows>;

/** The static curve's soft ceiling A (dB) and curve scale B per ratio index. */
extern const CompRatioTable compRatioCeilings;
extern const CompRatioTable compRatioCurveScales;

/** The smoother's weights: e (overshoot of the target per dB of delta), d (time constant
    per dB of delta) and c (time constant per dB of target). */
extern const CompWeightTable compTargetDeltaWeights;
extern const CompWeightTable compTimeDeltaWeights;
extern const CompWeightTable compTimeTargetWeights;

} // namespace rsqa
