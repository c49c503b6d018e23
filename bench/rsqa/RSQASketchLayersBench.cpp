// RSQA's meter layers on the raster path: one frame of each with data flowing (the frame's
// payloads, animate, the redraw of its due draw layers into a raster layer canvas as the
// sketch host makes it) at 1x and 2x, as BM_SketchFrameRaster/<layer>/<scale>/<case>; and
// the DSP's pushes of one 512-sample stereo block on the keys these layers take (3, 4, 6,
// 7 and 7 position 1) with the render thread's dispatch to them, as
// BM_MeterDispatch512/RSQA-meter-layers. <scale> is 1 or 2.
//
// The soft-clip plot's <case>: 0 a level that moves by a few dB a frame (music), 1 a sweep
// over the whole plot within every frame (its worst: the glow is filtered over the layer).
// Its counter glow_ms is the trace's redraw alone (the glow passes with the trail).

#include "dsp/library/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/CVNLevelIndicator.h"
#include "plugins/rsqa/CVNVUMeter.h"
#include "plugins/rsqa/LevelMeterWithIndicator.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "tests/plugins/rsqa/RSQALayerFrame.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // Only the dispatch benchmark works in blocks of this size. The frame benchmarks of the VU
    // meter and the sidechain pair feed 800 samples instead, the 48000 / 60 that fall within one
    // frame at 60 Hz.
    constexpr uint32_t block = 512;
    constexpr double twoPi = 6.283185307179586;
    const XQSketchAudioParams audio { block, block, rate, rate, 2, 2, 0, 1, 1 };

    using corvane::test::LayerCanvas;

    // Pairs the buffer a benchmark writes with the payload that the layers' callbacks take. The
    // order is to write source, publish, then hand over payload; n must stay within the size given
    // at construction.
    template <typename T>
    struct Block
    {
        Block (uint32_t channels, uint32_t n) : source (channels, n), payload (channels, n) {}
        void publish (uint32_t n) { payload.fill (source, n); }
        CVNAudioBuffer<T> source;
        SharedMeterTypes::CVNAudioBufferMeter<T> payload;
    };

    /** One frame's 800 samples of a 1 kHz tone whose level wanders between -40 and -6 dBFS. */
    void tone (CVNAudioBuffer<float>& out, uint32_t n, double& phase, int frame)
    {
        // The level is worked out once per call, so it steps between frames and holds within one.
        // Frame 0 gives -23 dB, an amplitude of about 0.071, and the wander repeats about every 30
        // frames (2 pi / 0.21).
        const auto level = std::pow (10.0, (-23.0 + 17.0 * std::sin (0.21 * frame)) / 20.0);
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto v = (float) (level * std::sin (phase));
            // One cycle takes 48 samples, so neither 800 nor 512 samples end on a whole cycle. The
            // caller keeps the phase between calls; starting from zero each time would put a click
            // at every boundary.
            phase += twoPi * 1000.0 / rate;
            for (uint32_t c = 0; c < out.numChannels; ++c)
                out.channels[c][i] = v;
        }
    }

    // Making the tone and publishing it happen inside the timed loop, so the figure covers them as
    // well as the meter's own work and drawing.
    void BM_VUMeterFrame (benchmark::State& state)
    {
        auto meter = std::make_shared<CVNVUMeter> (rsqa::product(), 6, audio);
        meter->setMode (0);
        meter->setReferenceLevel (-21.0f);
        meter->setDarkMode (false);
        LayerCanvas canvas (*meter, (float) state.range (0));
        Block<float> samples (2, 800);
        double phase = 0.0;
        int frame = 0;
        for (auto _ : state)
        {
            tone (samples.source, 800, phase, frame++);
            samples.publish (800);
            meter->onMeterData (samples.payload);
            canvas.frame (*meter);
        }
    }

    void BM_LevelMeterWithIndicatorFrame (benchmark::State& state)
    {
        auto meter = std::make_shared<CVNLevelMeter> (rsqa::product(), 3);
        auto indicator = std::make_shared<CVNLevelIndicator> (rsqa::product(), 3, audio, 0.0f);
        indicator->markerSize = 9.0f;
        // The samples enter through record alone, while the meter and the indicator are each drawn
        // on a canvas of their own. One iteration is therefore one payload and two layer frames.
        LevelMeterWithIndicator record (meter, indicator);
        LayerCanvas meterCanvas (*meter, (float) state.range (0)), indicatorCanvas (*indicator, (float) state.range (0));
        Block<double> samples (2, 800);
        CVNAudioBuffer<float> scratch (2, 800);
        double phase = 0.0;
        int frame = 0;
        for (auto _ : state)
        {
            tone (scratch, 800, phase, frame++);
            // The sidechain payload is double but tone() writes float, so the tone is made in
            // scratch and widened here, which loses nothing.
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < 800; ++i)
                    samples.source.channels[c][i] = scratch.channels[c][i];
            samples.publish (800);
            record.onMeterData (samples.payload);
            meterCanvas.frame (*meter);
            indicatorCanvas.frame (*indicator);
        }
    }

    void BM_SoftRuveCurveFrame (benchmark::State& state)
    {
        auto curve = std::make_shared<CVN0347SoftRuveCurve> (rsqa::product(), 7, audio);
        curve->setDarkMode (false);
        LayerCanvas canvas (*curve, (float) state.range (0));
        const bool sweep = state.range (1) != 0;
        const auto c = curve->getPointsPerFrame();
        Block<float> envelopes (2, c);
        SharedMeterTypes::DataArray<float> peaks (2);
        int frame = 0;
        double glowSeconds = 0.0;
        // This has to be a copy taken before the replacement below: the wrapper calls it, and a
        // reference to the layer's own function would make the wrapper call itself without end.
        const auto traceFunction = curve->drawLayers[1].drawFunction;
        // The wrapper captures locals by reference, so the curve must not be drawn after this
        // function returns.
        curve->drawLayers[1].drawFunction = [&] (SkCanvas* canvasIn)
        {
            const auto start = std::chrono::steady_clock::now();
            traceFunction (canvasIn);
            glowSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        };
        for (auto _ : state)
        {
            // Input and output levels (dB) of a soft ceiling at -6 dB.
            for (unsigned i = 0; i < c; ++i)
            {
                // Points lie 5 samples apart, 9600 to the second, so point 9600 falls at t = 1 s.
                // Counting the points of earlier frames makes the level run on smoothly from one
                // frame to the next.
                const double t = (frame * (double) c + i) / (rate / 5.0);
                // The sweep climbs from -58 dB to just under +8 dB and is the same every frame, as
                // it ignores t. The other case swings between -40 and -8 dB at 1.3 Hz, at most
                // about 2 dB in a sixtieth of a second.
                const double in = sweep ? -58.0 + 66.0 * (double) i / c : -24.0 + 16.0 * std::sin (twoPi * 1.3 * t);
                // Up to -12 dB the output equals the input; above, tanh bends it towards -6 dB.
                // The two parts meet with the same value and slope. An input of -6 dB gives -12 +
                // 6 * tanh (1), about -7.4 dB.
                const double out = in < -12.0 ? in : -12.0 + 6.0 * std::tanh ((in + 12.0) / 6.0);
                // The curve is fed linear amplitudes, input on channel 0 and output on channel 1;
                // -20 dB becomes 0.1.
                envelopes.source.channels[0][i] = (float) std::pow (10.0, in / 20.0);
                envelopes.source.channels[1][i] = (float) std::pow (10.0, out / 20.0);
            }
            envelopes.publish (c);
            curve->onEnvelopeData (envelopes.payload);
            // The pair is the frame's last point, not a search for its maximum. It needs c to be
            // at least 1, since c - 1 is unsigned and would wrap.
            const float p[2] { envelopes.source.channels[0][c - 1], envelopes.source.channels[1][c - 1] };
            peaks.fill (p, 2);
            curve->onPeakData (peaks);
            ++frame;
            canvas.frame (*curve);
        }
        // The total is divided by the iterations, so a frame in which the trace was not redrawn
        // counts as zero.
        state.counters["glow_ms"] = benchmark::Counter (glowSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    }

    /** The DSP's pushes of one block (its envelopes decimated by 5) and the dispatch. */
    void BM_MeterDispatchRSQALayers (benchmark::State& state)
    {
        MeterMessaging hub (rsqa::product().meterCount, 46);
        auto vu = std::make_shared<CVNVUMeter> (rsqa::product(), 6, audio);
        vu->setMode (0);
        auto meter = std::make_shared<CVNLevelMeter> (rsqa::product(), 3);
        auto sidechain = std::make_shared<CVNLevelIndicator> (rsqa::product(), 3, audio, 0.0f);
        auto makeup = std::make_shared<CVNLevelIndicator> (rsqa::product(), 4, audio, 0.0f);
        makeup->setMode (CVNLevelIndicator::meanMode);
        auto curve = std::make_shared<CVN0347SoftRuveCurve> (rsqa::product(), 7, audio);
        LevelMeterWithIndicator record (meter, sidechain);

        using namespace SharedMeterTypes;
        // This callback holds record by reference, whereas the others share ownership of their
        // layers. The sizes at the end match the two channels and at most 512 samples pushed
        // below.
        hub.subscribe<CVNAudioBufferMeter<double>> (rsqa::SidechainMeter, 0, [&record] (const MeterData& d) { record.onMeterData (d); }, 2u, block);
        hub.subscribe<DataArray<float>> (rsqa::GainDeltaMeter, 0, [makeup] (const MeterData& d) { makeup->onMeterData (d); }, 2u);
        hub.subscribeMember<CVNAudioBufferMeter<float>> (rsqa::VUMeter, &CVNVUMeter::onMeterData, vu, 2u, block);
        hub.subscribe<CVNAudioBufferMeter<float>> (rsqa::SoftRuveMeter, 0, [curve] (const MeterData& d) { curve->onEnvelopeData (d); }, 2u, block);
        hub.subscribe<DataArray<float>> (rsqa::SoftRuveMeter, 1, [curve] (const MeterData& d) { curve->onPeakData (d); }, 2u);
        hub.setDisabled (false);

        // Sixteen blocks made beforehand, pushed in turn.
        constexpr int rounds = 16;
        std::vector<CVNAudioBuffer<double>> detector;
        std::vector<CVNAudioBuffer<float>> output, envelopes;
        double phase = 0.0;
        for (int r = 0; r < rounds; ++r)
        {
            output.emplace_back (2, block);
            // Using r as the frame number takes the sixteen blocks from -23 dB up to about -6 dB
            // near r = 7 and back to about -23 dB.
            tone (output.back(), block, phase, r);
            detector.emplace_back (2, block);
            envelopes.emplace_back (2, block);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < block; ++i)
                {
                    detector.back().channels[c][i] = output.back().channels[c][i];
                    // The offset keeps the envelope above zero where the tone crosses it, so its
                    // level never falls below -60 dB and a logarithm stays finite.
                    envelopes.back().channels[c][i] = std::abs (output.back().channels[c][i]) + 1e-3f;
                }
        }
        int r = 0;
        for (auto _ : state)
        {
            hub.push (rsqa::SidechainMeter, 0, detector[(size_t) r], block);
            hub.push (rsqa::GainDeltaMeter, 0, std::array<float, 2> { 3.0f, (float) block });
            hub.push (rsqa::VUMeter, 0, output[(size_t) r], block);
            // The count is 512 / 5 rounded up: (512 + 4) / 5 = 103 points, taken from the start of
            // the 512 filled.
            hub.push (rsqa::SoftRuveMeter, 0, envelopes[(size_t) r], (block + 4) / 5);
            hub.push (rsqa::SoftRuveMeter, 1, std::array<float, 2> { 0.5f, 0.4f });
            // Pushes and dispatch take turns on one thread here, so the time includes no waiting
            // between an audio and a render thread.
            hub.dispatch();
            benchmark::DoNotOptimize (meter->targetLevel);
            r = (r + 1) % rounds;
        }
        // The hub was declared first and is destroyed last, after record. Dropping the
        // subscriptions here keeps it from holding a callback to an object that is gone.
        hub.unsubscribeAll();
    }

    // Initialising this constant runs the lambda at static initialisation, which registers the
    // benchmarks before main starts; the value itself carries nothing.
    const int registered = []
    {
        for (const int scale : { 1, 2 })
        {
            benchmark::RegisterBenchmark ("BM_SketchFrameRaster/VUMeter", BM_VUMeterFrame)->Arg (scale)->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark ("BM_SketchFrameRaster/SidechainMeterAndIndicator", BM_LevelMeterWithIndicatorFrame)
                ->Arg (scale)
                ->Unit (benchmark::kMicrosecond);
            // The arguments are read back by position: scale as range (0) and sweep as range (1).
            for (const int sweep : { 0, 1 })
                benchmark::RegisterBenchmark ("BM_SketchFrameRaster/SoftRuveCurve", BM_SoftRuveCurveFrame)
                    ->Args ({ scale, sweep })
                    ->Unit (benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark ("BM_MeterDispatch512/RSQA-meter-layers", BM_MeterDispatchRSQALayers)->Unit (benchmark::kMicrosecond);
        return 0;
    }();
}
