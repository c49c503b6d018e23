// RSQA's panel across its threads while the host changes the processing under it: a
// host's audio thread plays in real time, the render thread runs the editor's frames (new
// configurations, meters, drawing, the pages sliding) and the message thread writes
// parameter values, HQ Mode goes on and off, and the processor is stopped and prepared at
// 44.1 kHz with another block size and back. Run under AddressSanitizer with the other
// tests and under ThreadSanitizer by tools/tsan.sh; on the GL context where there is a
// display, else drawing on the raster path.

#include "RSQASketchRig.h"
#include "framework/core/MessagePump.h"
#include "platform/skia/GLTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvane::test;

TEST (RSQASketchStress, HQAndPreparingAgainWhileTheEditorDrawsRebuildTheSketch)
{
    auto processor = makeRSQAProcessor (48000.0, 512);
    juce::XQVSketchPublic host (*processor, true);
    host.setBounds (0, 0, 946, 436);
    host.setAdvancedPane (true);
    host.setLanguage (0);
    host.setTheme (0);
    host.setMetersVisible (true);
    for (unsigned i = 0; i < host.getNumParameterValues(); ++i)
        if (auto* p = processor->getParameterPointer (i))
            host.writeParameterValue (i, p->getValue(), p->getValue());

    std::atomic<bool> running { true };
    std::atomic<int> frames { 0 };
    auto* gl = GLTestContext::get();
    const auto renderLoop = [&] (juce::OpenGLContext* context)
    {
        std::vector<uint8_t> pixels (946 * 436 * 4);
        int frame = 0;
        while (running.load())
        {
            auto& record = processor->uiParams[1];
            const auto* before = record.getLastRead();
            const auto& latest = record.read();
            if (record.getLastRead() != before && record.getLastRead() != nullptr)
                host.updateSketch (XQSketchAudioParams::from (latest), latest.meters);
            host.dispatchMeters();
            // The pages slide back and forth between the soft-clip page and the sidechain's.
            host.storePaneOffset (-388.0f * (float) ((frame / 40) % 2) * std::min (1.0f, (float) (frame % 40) / 20.0f));
            if (context != nullptr)
            {
                using namespace juce::gl;
                glViewport (0, 0, 128, 64);
                glClearColor (0, 0, 0, 1);
                glClear (GL_COLOR_BUFFER_BIT);
                host.prepareFrame (context, 1.0f);
                host.composeFrame();
            }
            else
            {
                auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (946, 436, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                            pixels.data(), 946 * 4);
                host.drawFrameInSoftware (surface->getCanvas(), 1.0f);
            }
            ++frame;
            frames.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
        host.openGLContextClosing();
    };
    std::thread render ([&]
    {
        if (gl != nullptr)
            gl->run ([&] { renderLoop (&gl->glContext()); });
        else
            renderLoop (nullptr);
    });

    /** Until the panel of this configuration exists and its meters were fed, writing
        parameter values as the editor's timer does meanwhile. */
    const auto waitForPanel = [&] (double rate, uint32_t block)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        int round = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto& product = rsqa::product();
            host.writeParameterValue (rsqa::SidechainFreqLow, (float) (round % 7) / 7.0f, (float) ((round + 3) % 7) / 7.0f);
            host.writeParameterValue (rsqa::GRMeterRange, product.toNormalised (rsqa::GRMeterRange, (float) (round % 3)), 0.0f);
            host.writeParameterValue (rsqa::VUMeterMode, product.toNormalised (rsqa::VUMeterMode, (float) (round % 4)), 0.0f);
            ++round;
            {
                const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
                const auto* panel = dynamic_cast<CVN0347XQVSketch*> (host.getSketch());
                if (panel != nullptr && host.getAudioParams().dspSampleRate == rate && host.getAudioParams().dspBlockSize == block
                    && panel->grHistory->history.size() > 2 && panel->softRuveCurve->getPointCount() > 0)
                    return true;
            }
            // The processor publishes a swapped instance through the message thread.
            pumpMessagesFor (std::chrono::milliseconds (5));
        }
        return false;
    };

    const struct
    {
        double rate;
        int block;
        bool hq;
    } steps[] { { 48000.0, 512, false }, { 48000.0, 512, true }, { 48000.0, 512, false }, { 44100.0, 333, false }, { 44100.0, 333, true },
                { 48000.0, 256, false } };

    auto& hq = *processor->getParameterPointer (rsqa::HQMode);
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        const bool prepare = i > 0 && (s.rate != steps[i - 1].rate || s.block != steps[i - 1].block);
        if (prepare)
            processor->prepareToPlay (s.rate, s.block); // a host prepares with its audio stopped
        ToneStepFeeder feeder (*processor, s.rate, s.block, true);
        hq.setValueNotifyingHost (s.hq ? 1.0f : 0.0f);
        const auto factor = s.hq ? rsqa::product().oversamplingFactor : 1u;
        ASSERT_TRUE (waitForPanel (s.rate * factor, (uint32_t) s.block * factor)) << s.rate << " Hz, block " << s.block << ", HQ " << s.hq;
        {
            const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
            const auto& panel = dynamic_cast<CVN0347XQVSketch&> (*host.getSketch());
            EXPECT_EQ (panel.colorBars->fftSize, CVNColorBars::fftSizeFor (s.rate * factor));
        }
        pumpMessagesFor (std::chrono::milliseconds (100));
        feeder.stop();
    }

    running.store (false);
    render.join();
    EXPECT_GE (frames.load(), 20);
}
