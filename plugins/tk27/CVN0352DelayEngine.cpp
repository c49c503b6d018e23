/*
 * Holds the echo loop: two delay lines, tape, filter, limiter and routing, run in short frames.
 * processBlock cuts a host block into frames, and process takes each one through the loop: the
 * limited feedback of earlier frames joins the input, passes the lines, the tape and the filter,
 * and is both output and stored as later feedback. In HQ Mode the loop runs at twice the host rate
 * between two converters, whose delay counts among the latencies. Scratch buffers are shared
 * between steps, so a step may only be moved if its buffer is free at the new place.
 */
#include "plugins/tk27/CVN0352DelayEngine.h"

#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace
{
    constexpr double shortestDelayMs = 3.125;
    constexpr double longestDelayMs = 8000.0;
    constexpr int converterQuality = 1;

    // Rounds down, in float like the range given to the lines in the constructor, so both agree:
    // 150 samples at 48000, 137 at 44100.
    int shortestFor (double internalRate) noexcept
    {
        return static_cast<int> (std::floor (static_cast<float> (internalRate) / 1000.0f * static_cast<float> (shortestDelayMs)));
    }

    std::unique_ptr<CVNSRC<float>> makeConverter (bool hq, double from, unsigned block, double to) noexcept
    {
        if (! hq)
            return nullptr;
        try
        {
            auto converter = std::make_unique<CVNSRC<float>>();
            converter->setSilenceShortcut (false);
            converter->setup (from, block, to, 2, converterQuality);
            return converter;
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // The converter pair's round trip in internal samples: up in internal samples, down in host samples.
    int converterLatency (const CVNSRC<float>* up, const CVNSRC<float>* down, int factor) noexcept
    {
        if (up == nullptr || down == nullptr)
            return 0;
        return static_cast<int> (std::lround (up->getLatency())) + static_cast<int> (std::lround (down->getLatency())) * factor;
    }

    // The longest multiple of 8 that stays at least 4 samples below the shortest delay less the
    // latency: 150 and 0 give 146, cut to 144. Little or no room left gives 0 or less, which the
    // constructor treats as failure.
    int frameFor (int shortest, int lineLatency) noexcept
    {
        return (shortest - lineLatency - 4) / 8 * 8;
    }

    void consume (CVNAbstractDSP::ParameterEntry (&entries)[5]) noexcept
    {
        for (auto& e : entries)
        {
            e.previous = e.value;
            e.changed = e.wentUp = e.wentDown = false;
        }
    }

    constexpr double levelFloor = 0.0002511886431509583;   // -72 dB
    // Both lie a quarter octave inside the range they are named after: log2 (20) + 0.25 = 4.5719
    // and log2 (20000) - 0.25 = 14.0377. filterCorners adds the quarter back when it places the
    // corners.
    constexpr double log2Of20Hz = 4.571927547454834;
    constexpr double log2Of20kHz = 14.037712097167969;
}

// Sizes everything from the internal rate: it fixes the shortest delay, which less the latencies
// fixes the frame length, which in turn fixes the buffers. Host-rate latencies are multiplied by
// factor to become internal samples. The frame length is never below 8, even when construction
// fails, so that the buffers below can still be made. The limiter's two coefficients leave a tenth
// of a difference after 1.75 ms and after 37 ms.
CVN0352DelayEngine::CVN0352DelayEngine (const std::vector<CVNAbstractDSP::ParameterEntry>& entries, unsigned maxBlockSize,
                                        double hostRate, unsigned channels, std::shared_ptr<CVNResetter> resetter, bool hq,
                                        int panPotLatency)
    : numChannels (channels),
      hqFlag (hq),
      factor (hq ? 2 : 1),
      internalRate (hostRate * (hq ? 2 : 1)),
      shortestDelayLength (std::max (shortestFor (internalRate), 1)),
      tapeStage (static_cast<unsigned> (shortestDelayLength), internalRate, 2, resetter, hq),
      upConverter (makeConverter (hq, hostRate, static_cast<unsigned> (shortestDelayLength), internalRate)),
      downConverter (makeConverter (hq && upConverter != nullptr, internalRate,
                                    upConverter != nullptr ? upConverter->getMaxDestLength() : 1u, hostRate)),
      lineLatency (hq ? panPotLatency * factor + converterLatency (upConverter.get(), downConverter.get(), factor)
                            + tapeStage.getOversamplerLatency()
                      : panPotLatency),
      feedbackLatency (hq ? panPotLatency * factor + converterLatency (upConverter.get(), downConverter.get(), factor) : panPotLatency),
      frameLength (std::max (frameFor (shortestDelayLength, lineLatency), 8)),
      config (2, static_cast<unsigned> (frameLength), internalRate, resetter),
      feedbackGain (static_cast<unsigned> (frameLength), internalRate, resetter),
      pingPong (static_cast<unsigned> (frameLength), internalRate, resetter),
      levelMatcher { internalRate, static_cast<int> (std::round (internalRate * 0.5)), internalRate * 10000.0 / 1000.0,
                     internalRate * 50.0 / 1000.0, 0.0, 0.0, {}, nullptr, nullptr, 0.0 },
      limiter { internalRate, 2, CVNArray<double> (static_cast<size_t> (frameLength)), std::vector<double> (2, 1.0),
                static_cast<double> (std::pow (0.100000024f, 1.0f / static_cast<float> (internalRate * 0.00175))),
                static_cast<double> (std::pow (0.100000024f, 1.0f / static_cast<float> (internalRate * 0.037))) }
{
    // Frames must stay shorter than the shortest delay less every latency taken off it, or an
    // echo would be read before its frame was stored. Reported rather than thrown: the DSP
    // is built on the host's thread and keeps its previous instance.
    if (frameFor (shortestDelayLength, lineLatency) <= 0)
        fail ("Delay frames too small");
    else if (hq && (upConverter == nullptr || downConverter == nullptr))
        fail ("CVN0352: HQ Mode converters unavailable");
    // Only failures up to this point silence the engine; a later one in process is recorded and
    // the audio goes on.
    unusable = failure != nullptr;

    const auto frame = static_cast<unsigned> (frameLength);
    const std::pair<float, float> range { std::floor (static_cast<float> (internalRate) / 1000.0f * static_cast<float> (shortestDelayMs)),
                                          std::ceil (static_cast<float> (internalRate) / 1000.0f * static_cast<float> (longestDelayMs)) };
    lineA = std::make_unique<CVN0352DelayLine> (range, frameLength, maxBlockSize, static_cast<float> (internalRate), factor, resetter, lineLatency);
    lineB = std::make_unique<CVN0352DelayLine> (range, frameLength, maxBlockSize, static_cast<float> (internalRate), factor, resetter, lineLatency);

    hqStaging = CVNAudioBuffer<float> (2, frame);
    hqInput = CVNAudioBuffer<float> (2, std::max (frame, maxBlockSize));
    hqUp = CVNAudioBuffer<float> (2, std::max (frame, upConverter != nullptr ? upConverter->getMaxDestLength() : 1u));
    hqOutput = CVNAudioBuffer<float> (2, std::max (frame, downConverter != nullptr ? downConverter->getMaxDestLength() : 1u));
    work = CVNAudioBuffer<double> (2, frame);
    filterScratch = CVNAudioBuffer<double> (2, frame);
    feedback = CVNAudioBuffer<double> (2, frame);
    inputFifo = std::make_unique<CVNCircularBuffer<float>> (2, frame, true);
    // Longer than the input ring by feedbackLatency: each frame takes the oldest samples, so the
    // feedback waits that much longer than the input.
    feedbackFifo = std::make_unique<CVNCircularBuffer<double>> (2, static_cast<unsigned> (feedbackLatency) + frame, true);
    // Each frame reads its oldest frame at most: only that much of the ring needs a second copy.
    feedbackFifo->setMirroredSpan (frame);
    lowPass = std::make_unique<CVNBiquadS> (config);
    highPass = std::make_unique<CVNBiquadS> (config);
    crossfadeBuffer = CVNAudioBuffer<double> (2, frame);
    highPassEnable = std::make_unique<CVNEasingFloat<double>> (frame, internalRate, resetter);
    lowPassEnable = std::make_unique<CVNEasingFloat<double>> (frame, internalRate, resetter);
    filterOn = std::make_unique<CVNEasingFloat<double>> (frame, internalRate, resetter);

    // 90 % settling from 10 s (no level difference) down to 50 ms (6 dB and more).
    levelMatcher.slope = (levelMatcher.fastSamples - levelMatcher.slowSamples) / 36.0;
    // base is the settling time in samples for no difference, and the squared difference shortens
    // it in a straight line. At 3 dB that is 10 - 9.95 * 9 / 36 = 7.51 s.
    levelMatcher.base = levelMatcher.slowSamples;
    // Both detectors' channels side by side, for their joint pass.
    levelMatcher.scratch = CVNAudioBuffer<double> (2 * std::max (2u, channels), frame);
    levelMatcher.ratioDb = CVNArray<double> (frame);
    // 36 * slope + base is fastSamples again, and 2.3026 is ln 10, so a tenth of the difference is
    // left after 50 ms. At 48000 that means exp (-2.3026 / 2400), about 0.99904 per sample.
    levelMatcher.largeDifferenceCoefficient = std::exp (-2.302585092994046 / (36.0 * levelMatcher.slope + levelMatcher.base));
    // The smoothing's largest exp argument is at just under 6 dB of difference (some
    // 46 / rate); rates of about 12 kHz and up keep it where smoothingStep holds.
    levelMatcher.smallArguments = 2.302585092994046 / (36.0 * levelMatcher.slope + levelMatcher.base) < 0.9 * smoothingStepLimit;
    limiter.scaled = CVNArray<double> (frame);
    limiter.secondGain = CVNArray<double> (frame);
    levelMatcher.inputLevel = std::make_unique<CVN0352RmsDetector> (2, frame, levelMatcher.window, internalRate);
    levelMatcher.filteredLevel = std::make_unique<CVN0352RmsDetector> (2, frame, levelMatcher.window, internalRate);

    wobble = std::make_unique<CVN0352TapeWobble> (2, frame, internalRate, resetter);

    feedbackGain.setRampTime (1.0, 500.0);
    feedbackGain.jumpTo (1.0);
    pingPong.setRampTime (1.0, 150.0);
    pingPong.jumpTo (0.0);

    updateParameters (entries);
}

void CVN0352DelayEngine::fail (const char* what) noexcept
{
    // Only the pointer is kept, and only the latest one, so the text must outlive the engine;
    // string literals do.
    failure = what;
    ++failureCount;
}

// Takes value and flags of the five parameters the engine needs. The DSP calls it once per block,
// and process lowers the flags again after its first frame. An index beyond the table leaves the
// former copy in place.
void CVN0352DelayEngine::updateParameters (const std::vector<CVNAbstractDSP::ParameterEntry>& entries)
{
    for (int k = 0; k < 5; ++k)
        if (const auto index = static_cast<size_t> (EntryCopies::indices[k]); index < entries.size())
            parameters.entries[k] = entries[index];
}

CVNAbstractDSP::ParameterEntry& CVN0352DelayEngine::parameterValue (int index)
{
    return parameters[index];
}

std::pair<double, double> CVN0352DelayEngine::filterCorners (double onOff, double frequency, double amount) noexcept
{
    // These corners mean an open filter, and processFilters compares with exactly these numbers.
    // The negated test also catches a NaN frequency.
    if (onOff != 1.0 || amount == 0.0 || ! (frequency > 0.0))
        return { 20.0, 20000.0 };
    // log2 F mapped from 20 .. 20000 Hz onto a quarter octave inside each end.
    const double g = (std::log (frequency) - 2.995732307434082) * 0.14476482570171356 * 9.465784072875977 + log2Of20Hz;
    // h shrinks from 1 to 0 as amount grows to 100, pulling both corners towards g. At 632.46 Hz,
    // the middle of the scale, and amount 100 the corners are a quarter octave to each side, 531.8
    // and 752.1 Hz; near amount 0 they approach 20 and 20000.
    const double h = 1.0 - amount * 0.01;
    const double low = std::exp2 (g - (g - log2Of20Hz) * h - 0.25);
    const double high = std::exp2 ((log2Of20kHz - g) * h + g + 0.25);
    // Rounding to 0.1 Hz also lets a corner at the end of its range come out as exactly 20 or
    // 20000, which processFilters needs to leave that filter out.
    return { std::round (low * 10.0) / 10.0, std::round (high * 10.0) / 10.0 };
}

// Empties the loop's audio memory and returns the smoothed gains to rest: 0 dB for the level
// match, 1 for the limiter. msSinceFilterMoved and filterRunning are not touched here, so the
// DSP's reset sets them itself.
void CVN0352DelayEngine::clear() noexcept
{
    inputFifo->reset();
    feedbackFifo->reset();
    lowPass->reset();
    highPass->reset();
    levelMatcher.inputLevel->reset();
    levelMatcher.filteredLevel->reset();
    levelMatcher.smoothedDb = 0.0;
    std::fill (limiter.state.begin(), limiter.state.end(), 1.0);
    lineA->clear();
    lineB->clear();
    tapeStage.reset();
    tapeStage.compander.reset();
    if (upConverter != nullptr)
        upConverter->reset();
    if (downConverter != nullptr)
        downConverter->reset();
}

// Cuts the block into frames short enough for the loop. With a step of 144, a block of 512 runs as
// 144, 144, 144 and 80.
void CVN0352DelayEngine::processBlock (CVNAudioBuffer<float>& view, unsigned n) noexcept
{
    const unsigned step = std::max (1u, getMaxHostSamplesPerFrame());
    for (unsigned start = 0; start < n; start += step)
    {
        const unsigned m = std::min (step, n - start);
        float* pointers[2] = { nullptr, nullptr };
        const unsigned channels = std::min (2u, view.getNumChannels());
        for (unsigned c = 0; c < channels; ++c)
            pointers[c] = view.getChannel (c) + start;
        // The caller's view is pointed at each frame in turn and restored (no allocation).
        CVNAudioBuffer<float>& sub = view;
        for (unsigned c = 0; c < channels; ++c)
            sub.channels[c] = pointers[c];
        process (sub, m);
        // The view belongs to the caller and lives on between blocks, so its pointers go back to
        // the start after each frame.
        for (unsigned c = 0; c < channels; ++c)
            sub.channels[c] = pointers[c] - start;
    }
}

void CVN0352DelayEngine::limitFeedback (unsigned d) noexcept
{
    double* const x[2] = { feedback.getChannel (0), feedback.getChannel (1) };
    limitFeedbackInto (x, nullptr, nullptr, x, d);
}

// Limits each channel as x * atan (k |x|) / (k |x|), with the gain smoothed over time, and writes
// it to out plus an optional addition. A steady magnitude settles below (pi / 2) / k, about 0.708,
// however large it is; 1.0 gets a gain of 0.517. Null for gain or add leaves that step out. out
// may be the same buffers as stored, since each sample is read before it is written.
void CVN0352DelayEngine::limitFeedbackInto (const double* const* stored, const double* const* gain, const double* const* add,
                                            double* const* out, unsigned d) noexcept
{
    constexpr double k = 2.218808650970459;
    // Silence would otherwise divide 0 by 0; at this magnitude the quotient is practically 1.
    constexpr double smallest = 1.0000002248489182e-06;
    const int count = static_cast<int> (d);
    double* scaled = limiter.scaled.data();
    double* atans[2] = { limiter.gain.data(), limiter.secondGain.data() };
    for (unsigned c = 0; c < 2; ++c)
    {
        // atan (k a) over the frame first; the division by k a and the smoothing follow
        // in one loop, which forms x and k a again (the same values).
        const double* s = stored[c];
        if (gain != nullptr)
        {
            const double* g = gain[c];
            for (unsigned i = 0; i < d; ++i)
                scaled[i] = k * std::max (std::abs (s[i] * g[i]), smallest);
        }
        else
            for (unsigned i = 0; i < d; ++i)
                scaled[i] = k * std::max (std::abs (s[i]), smallest);
        ippsAtan_64f_A53 (scaled, atans[c], count);
    }

    // Both channels' smoothing in the lanes of one vector: their chains overlap, and the
    // coefficient is selected rather than branched on (the direction follows the signal).
    // max (smallest, |x|) keeps std::max's operand order, so a NaN passes as it would there.
    const double* s0 = stored[0];
    const double* s1 = stored[1];
    const double* a0 = atans[0];
    const double* a1 = atans[1];
    double* y0 = out[0];
    double* y1 = out[1];
    __m128d s = _mm_setr_pd (limiter.state[0], limiter.state[1]);
    const __m128d fall = _mm_set1_pd (limiter.fall), rise = _mm_set1_pd (limiter.rise);
    const __m128d kk = _mm_set1_pd (k), floor = _mm_set1_pd (smallest), sign = _mm_set1_pd (-0.0);
    const auto run = [&] (auto withGain, auto withAdd) noexcept
    {
        for (unsigned i = 0; i < d; ++i)
        {
            __m128d x = _mm_setr_pd (s0[i], s1[i]);
            if constexpr (decltype (withGain)::value)
                x = _mm_mul_pd (x, _mm_setr_pd (gain[0][i], gain[1][i]));
            const __m128d scaledX = _mm_mul_pd (kk, _mm_max_pd (floor, _mm_andnot_pd (sign, x)));
            const __m128d g = _mm_div_pd (_mm_setr_pd (a0[i], a1[i]), scaledX);
            const __m128d falling = _mm_cmpgt_pd (s, g);
            // A gain that has to come down takes the fast coefficient, a recovering one the slow.
            // At 48000 a drop from 1 towards a steady 0.5 reaches 0.55 after 84 samples; the way
            // back takes 1776 for the same share.
            const __m128d coefficient = _mm_or_pd (_mm_and_pd (falling, fall), _mm_andnot_pd (falling, rise));
            s = _mm_add_pd (g, _mm_mul_pd (_mm_sub_pd (s, g), coefficient));
            __m128d y = _mm_mul_pd (x, s);
            // The addition comes after the gain, so the input itself is not limited and does not
            // drive the limiter in this pass.
            if constexpr (decltype (withAdd)::value)
                y = _mm_add_pd (y, _mm_setr_pd (add[0][i], add[1][i]));
            _mm_storel_pd (y0 + i, y);
            _mm_storeh_pd (y1 + i, y);
        }
    };
    if (gain != nullptr && add != nullptr)
        run (std::true_type{}, std::true_type{});
    else if (gain != nullptr)
        run (std::true_type{}, std::false_type{});
    else if (add != nullptr)
        run (std::false_type{}, std::true_type{});
    else
        run (std::false_type{}, std::false_type{});
    limiter.state[0] = _mm_cvtsd_f64 (s);
    limiter.state[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (s, s));
}

void CVN0352DelayEngine::process (CVNAudioBuffer<float>& view, unsigned n) noexcept
{
    const unsigned viewChannels = std::min (2u, view.getNumChannels());
    if (n == 0 || viewChannels == 0)
        return;
    n = std::min (n, getMaxHostSamplesPerFrame());
    if (unusable)
    {
        for (unsigned c = 0; c < viewChannels; ++c)
            std::memset (view.getChannel (c), 0, sizeof (float) * n);
        return;
    }
    const unsigned d = n * static_cast<unsigned> (factor);

    // 1.-3. The engine's input is one frame late: the gated inputs (into the filter scratch
    // until the filter needs it) come from the input FIFO before this frame's input goes in.
    CVN0352DelayLine::writePair (*lineA, inputFifo->getReadPointer (0), filterScratch.getChannel (0), *lineB,
                                 inputFifo->getReadPointer (1), filterScratch.getChannel (1), d);

    // A two-channel view goes to the up-converter as it is (it copies its input itself);
    // any other gets a two-channel copy, silent where the view has no channel.
    const bool staged = viewChannels < 2 || (hqFlag && view.getNumChannels() != 2);
    if (staged)
    {
        for (unsigned c = 0; c < 2; ++c)
        {
            if (c < viewChannels)
                std::memcpy (hqInput.getChannel (c), view.getChannel (c), sizeof (float) * n);
            else
                std::memset (hqInput.getChannel (c), 0, sizeof (float) * n);
        }
    }
    if (hqFlag)
    {
        unsigned produced = 0;
        if (upConverter != nullptr && upConverter->isSetUp() && n <= upConverter->getMaxSourceLength())
            upConverter->processSrc (staged ? hqInput : view, n, hqUp, produced);
        const unsigned capacity = inputFifo->getCapacity();
        for (unsigned offset = 0; offset < produced; offset += capacity)
            inputFifo->write (hqUp.getChannels(), offset, std::min (capacity, produced - offset));
    }
    else
    {
        inputFifo->write (staged ? hqInput.getChannels() : view.getChannels(), n);
    }

    // 4.-6. Feedback, limited, added to the gated input.
    {
        // These runs were stored by earlier frames; this frame's own feedback is written only
        // after the filter.
        const double* stored[2] = { feedbackFifo->getRun (0, 0, d), feedbackFifo->getRun (1, 0, d) };
        const double* gains[2] = { lineA->feedbackGain.getValues(), lineB->feedbackGain.getValues() };
        const double* gated[2] = { filterScratch.getChannel (0), filterScratch.getChannel (1) };
        // filterScratch still holds the gated input here and is spent after this call, which frees
        // it for processFilters.
        limitFeedbackInto (stored, gains, gated, work.getChannels(), d);
    }

    // 7.-8. Wobble, then the lines.
    wobble->advance (d);
    CVN0352DelayLine::processPair (*lineA, work.getChannel (0), wobble->output.getChannel (0), *lineB, work.getChannel (1),
                                   wobble->output.getChannel (1), d);

    // 9.-11. Tape.
    if (tapeStage.reseedPending)
    {
        tapeStage.compander.random.seed (tapeStage.seed);
        tapeStage.compander.walkState = 0.0;
        tapeStage.reseedPending = false;
    }
    tapeStage.process (work, d);
    tapeStage.consumeControls();

    // 12. Feedback filter.
    processFilters (work, d);

    // 13.-14. A cleared or switched storage silences the feedback until both kills are released.
    if (lineA->shadowReported || lineB->shadowReported)
    {
        feedbackFifo->reset();
        feedbackGain.jumpTo (0.0);
    }
    // clearState switches the storage with no kill parameter pressed; the gain is then released in
    // the same frame and ramps up from 0. With a kill held down, it stays at 0 until both
    // parameters read 0.
    if (feedbackGain.getTarget() != 1.0 && parameters[killFeedbackIndex].value == 0.0f && parameters[killAllIndex].value == 0.0f)
    {
        feedbackGain.setTarget (1.0);
        lineA->killGain.setTarget (1.0);
        lineB->killGain.setTarget (1.0);
    }

    // 15.-17. Routing, straight or crossed.
    feedbackGain.advance (d);
    pingPong.advance (d);
    const double* a = work.getChannel (0);
    const double* b = work.getChannel (1);
    double* f0 = feedback.getChannel (0);
    double* f1 = feedback.getChannel (1);
    const double* g = feedbackGain.getValues();
    if (pingPong.isRamping())
    {
        // While the routing moves, each side is a blend: at v = 0.25 the first ring channel gets
        // 0.75 a + 0.25 b. work is left alone, so the output changes only through later feedback.
        const double* v = pingPong.getValues();
        for (unsigned i = 0; i < d; ++i)
        {
            f0[i] = (a[i] * (1.0 - v[i]) + b[i] * v[i]) * g[i];
            f1[i] = (a[i] * v[i] + b[i] * (1.0 - v[i])) * g[i];
        }
        feedbackFifo->write (feedback.getChannels(), d);
    }
    else
    {
        const bool crossed = pingPong.getCurrent() != 0.0;
        const double* to[2] = { crossed ? b : a, crossed ? a : b };
        // The first value is tested too, because a ramp that ended within this frame may already
        // count as at rest while its earlier values still differ from 1.
        if (! feedbackGain.isRamping() && feedbackGain.getCurrent() == 1.0 && g[0] == 1.0)
        {
            // A resting gain of exactly 1 leaves every sample as it is.
            feedbackFifo->write (to, d);
        }
        else
        {
            for (unsigned i = 0; i < d; ++i)
            {
                f0[i] = to[0][i] * g[i];
                f1[i] = to[1][i] * g[i];
            }
            feedbackFifo->write (feedback.getChannels(), d);
        }
    }

    // 18. Output.
    if (hqFlag)
    {
        hqStaging.copyFrom (work, d);
        unsigned produced = 0;
        if (downConverter != nullptr && downConverter->isSetUp() && d <= downConverter->getMaxSourceLength())
            downConverter->processSrc (hqStaging, d, hqOutput, produced);
        // A wrong count is recorded as a failure, and samples that are short are filled with
        // silence, so no stale audio stays in the view.
        if (produced != n)
            fail ("CVN0352: HQ Mode delay frame mismatch");
        const unsigned valid = std::min (produced, n);
        for (unsigned c = 0; c < viewChannels; ++c)
        {
            std::memcpy (view.getChannel (c), hqOutput.getChannel (c), sizeof (float) * valid);
            std::memset (view.getChannel (c) + valid, 0, sizeof (float) * (n - valid));
        }
    }
    else
    {
        for (unsigned c = 0; c < viewChannels; ++c)
        {
            const double* src = work.getChannel (c);
            float* dst = view.getChannel (c);
            for (unsigned i = 0; i < n; ++i)
                dst[i] = static_cast<float> (src[i]);
        }
    }

    // 19. Parameter changes act on the first frame of a block only.
    consume (parameters.entries);
}

// Retunes the filters on a change and then takes one of three ways: a blend while anything moves
// and for 100 ms after, straight through the filters when on and settled, or not at all when off
// and settled.
void CVN0352DelayEngine::processFilters (CVNAudioBuffer<double>& buffer, unsigned d) noexcept
{
    const auto& on = parameters[filterOnIndex];
    const auto& amount = parameters[filterAmountIndex];
    const auto& freq = parameters[filterFreqIndex];
    if (filterPending || on.changed || amount.changed || freq.changed)
    {
        const auto corners = filterCorners (on.value, freq.value, amount.value);
        lowCorner = corners.first;
        highCorner = corners.second;
        // An open corner makes its filter unnecessary, so each one has an enable of its own; the
        // common switch is on if at least one is needed.
        const double onTarget = (lowCorner != 20.0 || highCorner != 20000.0) ? 1.0 : 0.0;
        const double hpTarget = lowCorner != 20.0 ? 1.0 : 0.0;
        const double lpTarget = highCorner != 20000.0 ? 1.0 : 0.0;
        if (filterPending)
        {
            filterOn->jumpTo (onTarget);
            highPassEnable->jumpTo (hpTarget);
            lowPassEnable->jumpTo (lpTarget);
            msSinceFilterMoved = 0.0;
        }
        else
        {
            filterOn->setTarget (onTarget);
            highPassEnable->setTarget (hpTarget);
            lowPassEnable->setTarget (lpTarget);
            if (filterOn->isRamping() || highPassEnable->isRamping() || lowPassEnable->isRamping())
                msSinceFilterMoved = 0.0;
        }
        highPass->setFilter (lowCorner, 0.0, 0.7071067811865476, 0.0, CVNBiquadHighPass);
        lowPass->setFilter (highCorner, 0.0, 0.7071067811865476, 0.0, CVNBiquadLowPass);
        filterPending = false;
    }

    highPassEnable->advance (d);
    lowPassEnable->advance (d);
    filterOn->advance (d);

    const bool moving = filterOn->isRamping() || highPassEnable->isRamping() || lowPassEnable->isRamping();
    if (! moving && msSinceFilterMoved >= 100.0)
    {
        if (filterOn->getCurrent() == 1.0)
        {
            filterWithLevelMatch (buffer, d);
            filterRunning = true;
        }
        else if (filterRunning)
        {
            // filterRunning makes this happen once, on entering the idle state; the next use then
            // starts without old audio.
            lowPass->reset();
            highPass->reset();
            levelMatcher.inputLevel->reset();
            levelMatcher.filteredLevel->reset();
            levelMatcher.smoothedDb = 0.0;
            filterRunning = false;
        }
        return;
    }

    filterRunning = true;
    const double* r = filterOn->getValues();
    for (unsigned c = 0; c < 2; ++c)
    {
        // Splits the signal by the ramp and filters only one share: at r = 0.25 three quarters
        // bypass it. After r has come to 0 the filters run on silence and fade out before they are
        // dropped.
        double* w = buffer.getChannel (c);
        double* x = crossfadeBuffer.getChannel (c);
        for (unsigned i = 0; i < d; ++i)
        {
            x[i] = w[i] * r[i];
            w[i] *= 1.0 - r[i];
        }
    }
    filterWithLevelMatch (crossfadeBuffer, d);
    for (unsigned c = 0; c < 2; ++c)
    {
        double* w = buffer.getChannel (c);
        const double* x = crossfadeBuffer.getChannel (c);
        for (unsigned i = 0; i < d; ++i)
            w[i] += x[i];
    }
    // A frame of 144 samples at 48000 adds 3 ms, so 34 frames pass before the settled paths open.
    msSinceFilterMoved += static_cast<double> (d) / internalRate * 1000.0;
}

void CVN0352DelayEngine::filterWithLevelMatch (CVNAudioBuffer<double>& buffer, unsigned d) noexcept
{
    // Both detectors measure after the filters, in one pass: the input detector's channels
    // of the scratch (0 and 1) keep the frame as it was before filtering, the filtered
    // detector's (2 and 3) take it afterwards.
    auto& m = levelMatcher;
    for (unsigned c = 0; c < 2; ++c)
        std::copy_n (buffer.getChannel (c), d, m.scratch.getChannel (c));

    std::pair<CVNBiquadS*, CVNEasingFloat<double>*> stages[2] = { { highPass.get(), highPassEnable.get() },
                                                                  { lowPass.get(), lowPassEnable.get() } };
    for (auto& [filter, enable] : stages)
    {
        // A filter that is partly or wholly disabled still runs on a copy, so its state follows
        // the signal and is ready when its enable rises.
        if (! enable->isRamping() && enable->getCurrent() == 1.0)
        {
            filter->process (buffer, d);
            continue;
        }
        filterScratch.copyFrom (buffer, d);
        filter->process (filterScratch, d);
        for (unsigned c = 0; c < 2; ++c)
            enable->crossfade (filterScratch.getChannel (c), buffer.getChannel (c), buffer.getChannel (c), d);
    }

    for (unsigned c = 0; c < 2; ++c)
        std::copy_n (buffer.getChannel (c), d, m.scratch.getChannel (2 + c));
    CVN0352RmsDetector::processPair (*m.inputLevel, *m.filteredLevel, m.scratch, d);
    applyLevelMatch (buffer, d);
}

// Measures the filtered side only; the input detector must already have measured the frame as it
// was before filtering.
void CVN0352DelayEngine::matchFilterLevel (CVNAudioBuffer<double>& buffer, unsigned d) noexcept
{
    levelMatcher.filteredLevel->process (buffer, levelMatcher.scratch, d);
    applyLevelMatch (buffer, d);
}

// Brings the filtered sound towards the level it had before, by one gain curve for both channels,
// which keeps their balance. The steps are ratio, log10, smoothing in dB and exp, each over the
// whole frame.
void CVN0352DelayEngine::applyLevelMatch (CVNAudioBuffer<double>& buffer, unsigned d) noexcept
{
    auto& m = levelMatcher;
    const int count = static_cast<int> (d);
    const double* in = m.inputLevel->output.data();
    const double* out = m.filteredLevel->output.data();
    double* ratioDb = m.ratioDb.data();
    // Borrows the limiter's array, which is free at this point because limitFeedbackInto fills it
    // anew on each call.
    double* gain = limiter.gain.data();
    // The floor on both sides makes the ratio 1 for silence, so the gain drifts to 0 dB, and it
    // also prevents a division by 0.
    for (unsigned i = 0; i < d; ++i)
        ratioDb[i] = std::max (in[i], levelFloor) / std::max (out[i], levelFloor);
    ippsLog10_64f_A53 (ratioDb, ratioDb, count);

    // The smoothing's exp depends on the state, so it stays in the recursion, except at
    // differences of 6 dB and more, where its argument is a constant. Its arguments are
    // tiny (under 1e-3 in magnitude at 48 kHz): the inline series there keeps the chain
    // far shorter than a call would.
    double state = m.smoothedDb;
    const double slope = m.slope, base = m.base, largeDifference = m.largeDifferenceCoefficient;
    const auto smooth = [&] (auto step) noexcept
    {
        for (unsigned i = 0; i < d; ++i)
        {
            // Levels of 0.2 before and 0.1 after ask for 6.02 dB; the correction never exceeds 12
            // dB either way.
            const double target = std::clamp (20.0 * ratioDb[i], -12.0, 12.0);
            const double c = target - state;
            const double squared = c * c;
            state = squared >= 36.0 ? largeDifference * (state - target) + target
                                    : step (state, target, -2.302585092994046 / (squared * slope + base));
            // 0.1151 is ln 10 / 20, so the exp further down turns dB into a factor: 6 dB gives
            // 1.995.
            gain[i] = state * 0.11512925464970228;
        }
    };
    // Chosen once per frame, outside the loop; the series is meant only for the small arguments
    // the constructor tested for.
    if (m.smallArguments)
        smooth ([] (double s, double target, double t) noexcept { return smoothingStep (s, target, t); });
    else
        smooth ([] (double s, double target, double t) noexcept { return std::exp (t) * (s - target) + target; });
    m.smoothedDb = state;
    ippsExp_64f_A53 (gain, gain, count);
    for (unsigned c = 0; c < 2; ++c)
    {
        double* w = buffer.getChannel (c);
        for (unsigned i = 0; i < d; ++i)
            w[i] *= gain[i];
    }
}
