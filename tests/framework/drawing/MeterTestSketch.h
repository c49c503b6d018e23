/*
 * Runs a whole audio-to-picture path for tests. A feeder thread pushes a sine through a TK27
 * processor, while the frame function on the GL thread picks up the processor's newest
 * configuration record, has the host rebuild its sketch from it, delivers the meter data and
 * draws. The product built here carries its own layer table and sketch factory, which is how the
 * host comes to create this sketch. The processor and host are taken by reference throughout, so
 * both must outlive the feeder and the last frame.
 */
#pragma once

// A small sketch of our own on TK27's tables: a panel background and TK27's two output
// meters (layers 6 and 7, inside the output-gain controls 37 and 38 of the advanced
// pane), fed by a running TK27 DSP through the meter channel. Used by the sketch tests,
// the ThreadSanitizer stress test and the benchmarks.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/CVNLevelMeter.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkRRect.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <time.h>

namespace corvane::test
{
    // Serves as both the map key and the definition's id in meterTestProduct(), so it must stay
    // clear of the meter ids 6 and 7.
    constexpr int32_t backgroundLayerId = 100;

    /** The panel behind the meters: both sections of the editor, the meters' wells and
        their dB scales on the gain parameters' own normalisation. Drawn once, again on a
        theme change. */
    class MeterTestBackground final : public CVNSketch
    {
    public:
        MeterTestBackground (const juce::XQVProduct& p) : CVNSketch (p, backgroundLayerId, {})
        {
            // The callback captures this, so it relies on the layer staying at one address.
            defineSkiaDrawLayer ([this] (SkCanvas* c) { paint (c); });
            // Must follow the definition above, since index 0 is the draw layer just added. The
            // mark requests the first paint.
            drawLayers[0].redrawState = 1;
        }

    private:
        // Fills in an opaque alpha: 0x2b2d33 becomes 0xff2b2d33. Colours that need translucency
        // are written as full ARGB instead.
        static SkColor rgb (uint32_t v) { return 0xff000000u | v; }

        void paint (SkCanvas* c)
        {
            // The draw callback can be handed no canvas; there is then nothing to paint on.
            if (c == nullptr)
                return;
            // The test product gives this layer 902 × 360, so the split at x = 562 leaves 340 for
            // the pane on the right.
            const auto& b = definition->bounds;
            const float w = b.getWidth(), h = b.getHeight();

            // Main panel and advanced pane.
            const SkPoint vertical[2] { { 0, 0 }, { 0, h } };
            const SkColor main[2] { rgb (dark ? 0x2b2d33 : 0xe4dfd5), rgb (dark ? 0x1f2125 : 0xcfc8bb) };
            SkPaint fill;
            fill.setAntiAlias (true);
            // Null positions spread the two colours evenly, from the top edge to the bottom edge.
            fill.setShader (SkGradientShader::MakeLinear (vertical, main, nullptr, 2, SkTileMode::kClamp));
            c->drawRect (SkRect::MakeWH (562, h), fill);
            const SkColor pane[2] { rgb (dark ? 0x23252a : 0xd3cdc2), rgb (dark ? 0x18191c : 0xbdb5a7) };
            fill.setShader (SkGradientShader::MakeLinear (vertical, pane, nullptr, 2, SkTileMode::kClamp));
            c->drawRect (SkRect::MakeLTRB (562, 0, w, h), fill);
            // A shader takes the place of the paint's colour. Left in place, it would fill the
            // screens below with the pane gradient whatever setColor says.
            fill.setShader (nullptr);

            SkPaint line;
            line.setAntiAlias (true);
            line.setStyle (SkPaint::kStroke_Style);
            line.setStrokeWidth (1);
            line.setColor (rgb (dark ? 0x3a3d44 : 0xa9a193));
            // The half-pixel x centres the 1-wide stroke on a pixel column, so at scale 1 it
            // covers exactly 562 to 563 rather than blurring over two columns.
            c->drawLine (562.5f, 8, 562.5f, h - 8, line);

            // Screens of the two delay lines, where the product's views would be.
            for (float y : { 22.0f, 166.0f })
            {
                fill.setColor (rgb (dark ? 0x16171a : 0x3b3e45));
                c->drawRoundRect (SkRect::MakeXYWH (64, y, 262, 76), 6, 6, fill);
                // Copying the divider's paint keeps its stroke style, width and anti-aliasing;
                // only the colour changes, to a translucent white.
                SkPaint grid = line;
                grid.setColor (dark ? 0x18ffffff : 0x22ffffff);
                // Draws the seven inner lines of eight equal columns, 32.75 apart: the first at x
                // = 96.75, the last at 293.25. The screen's own edges get none.
                for (int i = 1; i < 8; ++i)
                    c->drawLine (64 + 262.0f * (float) i / 8, y + 6, 64 + 262.0f * (float) i / 8, y + 70, grid);
                // y + 38 is half of the screen's height of 76.
                c->drawLine (70, y + 38, 320, y + 38, grid);
            }

            for (int meterId : { 6, 7 })
                paintMeterWell (c, meterId);

            const juce::XQVTextStyle title (juce::XQVTextBold, 13, dark ? 0xffc9ccd3 : 0xff3a3630, 1);
            drawSketchText (c, SkRect::MakeXYWH (562, 16, w - 562, 20), "OUTPUT", title);
        }

        void paintMeterWell (SkCanvas* c, int meterId)
        {
            // Both the well and its scale derive from the parameter that the meter's definition
            // points at, so moving that control in the tables moves them too. The lookup throws if
            // the id has no definition.
            const auto& m = product.sketchDefinitions->at (meterId);
            const auto& pd = product.definition ((unsigned) m.parameterIndex);
            const auto box = pd.bounds;
            // contentBounds is relative to the control's box, so the box's position is added to
            // bring it into the coordinates this layer draws in.
            const auto content = pd.contentBounds + box.getPosition();
            const float cx = content.getCentreX();

            SkPaint well;
            well.setAntiAlias (true);
            well.setColor (rgb (dark ? 0xa4a8b0 : 0x34373d));
            // The well is 14 wide around the content's centre line and reaches 3 past the content
            // at top and bottom, leaving a rim around the meter.
            c->drawRoundRect (SkRect::MakeLTRB (cx - 7, content.getY() - 3, cx + 7, content.getBottom() + 3), 4, 4, well);

            const juce::XQVTextStyle labels (juce::XQVNumbers, 8, dark ? 0xff9da1a9 : 0xff5a554c, 0);
            SkPaint tick;
            tick.setAntiAlias (true);
            tick.setStyle (SkPaint::kStroke_Style);
            tick.setStrokeWidth (1);
            tick.setColor (dark ? 0xff6d717a : 0xff8a8273);
            for (float db : { 12.0f, 6.0f, 0.0f, -12.0f, -24.0f, -48.0f, -96.0f })
            {
                // y grows downwards, so the normalised value is measured up from the bottom: 0
                // lands on the bottom edge, 0.5 at mid-height and 1 on the top edge. Using the
                // parameter's own mapping keeps the ticks in step with the control even where that
                // mapping isn't linear.
                const auto y = content.getBottom() - content.getHeight() * product.toNormalised ((unsigned) m.parameterIndex, db);
                c->drawLine (cx + 9, y, cx + 13, y, tick);
                // Only positive values need a sign added: 12 gives "+12", 0 gives "0", and -12
                // brings its own minus.
                const auto text = (db > 0 ? "+" : "") + std::to_string ((int) db);
                // The text box is 10 high and starts 5 above the tick, so it is centred on it.
                drawSketchText (c, SkRect::MakeXYWH (cx + 15, y - 5, 24, 10), text.c_str(), labels);
            }

            const juce::XQVTextStyle name (juce::XQVTextBold, 9, dark ? 0xffc9ccd3 : 0xff3a3630, 1);
            drawSketchText (c, SkRect::MakeXYWH (box.getX(), content.getBottom() + 8, box.getWidth(), 12), meterId == 6 ? "A" : "B", name);
        }
    };

    /** The sketch: background, then the two meters, subscribed when there is a channel. */
    class MeterTestSketch final : public XQVSketchAbstract
    {
    public:
        // The host parameters go to the base class, while the audio parameters are needed only for
        // the block size of the subscriptions. A null meters pointer is allowed: the layers are
        // still created, but receive no levels.
        MeterTestSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio, MeterMessaging* meters)
            : XQVSketchAbstract (p, host)
        {
            auto background = std::make_shared<MeterTestBackground> (p);
            // Far below the meters' 10, so that the panel can't cover them.
            background->zOrder = -10000;
            addLayer (background);

            for (int id : { 6, 7 })
            {
                auto meter = std::make_shared<CVNLevelMeter> (p, id);
                const auto& d = meter->getDefinition();
                // Low and high get the same colour, which makes the bar one plain hue. The
                // definition supplies red, green and blue, and the alpha is set to opaque here.
                meter->lowColour = meter->highColour = { d.colour.red, d.colour.green, d.colour.blue, 1.0f };
                meter->lowColourDark = meter->highColourDark = { d.darkColour.red, d.darkColour.green, d.darkColour.blue, 1.0f };
                meter->zOrder = 10;
                addLayer (meter);
                (id == 6 ? meterA : meterB) = meter;
                // The layer id doubles as the channel id, so meter 6 receives only what is
                // published under 6, and meter 7 what is published under 7.
                if (meters != nullptr)
                    meters->subscribeMember<SharedMeterTypes::DataArray<float>> ((unsigned) id, &CVNLevelMeter::receiveLevel, meter,
                                                                                 audio.dspBlockSize);
            }
        }

        // Typed handles to the same objects that the layer list holds, so a caller can reach a
        // meter without searching and casting.
        std::shared_ptr<CVNLevelMeter> meterA, meterB;
    };

    // A free function with the signature of the product's createSketch, so that its address can be
    // stored there.
    inline std::unique_ptr<XQVSketchAbstract> makeMeterTestSketch (const juce::XQVProduct& p, const XQSketchHostParams& host,
                                                                   const XQSketchAudioParams& audio, MeterMessaging* meters)
    {
        return std::make_unique<MeterTestSketch> (p, host, audio, meters);
    }

    /** TK27's tables with the test sketch's layers and factory. */
    inline const juce::XQVProduct& meterTestProduct()
    {
        // The product keeps a pointer to this map, so the map needs static lifetime. It is
        // declared before the product and therefore also outlives it at exit.
        static const std::map<int32_t, SketchDefinition> definitions = []
        {
            std::map<int32_t, SketchDefinition> d;
            // at() throws if TK27's tables lose one of the meters, which shows up here rather than
            // as an empty picture.
            d[6] = tk27::sketchDefinitions.at (6);
            d[7] = tk27::sketchDefinitions.at (7);
            SketchDefinition bg;
            bg.id = backgroundLayerId;
            bg.displayName = "Meter Test Panel";
            bg.identifier = "MeterTestPanel";
            bg.bounds = { 0, 0, 902, 360 };
            d[backgroundLayerId] = bg;
            return d;
        }();
        static const juce::XQVProduct product = []
        {
            auto p = tk27::product();
            // Only the layers and the factory are replaced; parameters and all other tables stay
            // TK27's, so the indices used below remain valid.
            p.sketchDefinitions = &definitions;
            p.createSketch = &makeMeterTestSketch;
            return p;
        }();
        return product;
    }

    /** A TK27 processor on the test product, set to a plain echo of line A and B: no
        feedback, spring, tape, filter or glide, so a steady input comes out at its level. */
    inline std::unique_ptr<juce::XQVAudioProcessor> makeMeterTestProcessor (double rate = 48000.0, int block = 512)
    {
        // The product is a function-level static, so a reference to it stays good for any
        // processor's lifetime.
        auto processor = std::make_unique<juce::XQVAudioProcessor> (meterTestProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        { return std::make_shared<CVN0352DSP> (c, os); });
        const auto& product = processor->getProduct();
        // Takes values in the parameter's plain units and normalises them, as setValue expects 0
        // to 1. An index without a parameter is skipped.
        const auto set = [&] (unsigned index, float plain)
        {
            if (auto* p = processor->getParameterPointer (index))
                p->setValue (product.toNormalised (index, plain));
        };
        set (tk27::TempoMode, 1);
        set (tk27::TempoBPM, 120);
        set (tk27::ATime, 250);
        set (tk27::BTime, 250);
        set (tk27::AQuantization, 0);
        set (tk27::BQuantization, 0);
        set (tk27::Feedback, 0);
        set (tk27::Mix, 100);
        set (tk27::SpringOnOff, 0);
        set (tk27::SpringAmount, 0);
        set (tk27::TapeOnOff, 0);
        set (tk27::TapeWobble, 0);
        set (tk27::FilterOnOff, 0);
        set (tk27::GlideOnOff, 0);
        // Comes after the settings, so that the processor is prepared with them already in place.
        processor->prepareToPlay (rate, block);
        return processor;
    }

    /** Runs the processor on its own thread at the pace of real time with a sine on both
        input channels, like a host's audio thread. */
    class RealtimeFeeder
    {
    public:
        RealtimeFeeder (juce::XQVAudioProcessor& p, float amplitudeIn, double rateIn = 48000.0, int blockIn = 512)
            : processor (p), rate (rateIn), block (blockIn)
        {
            // Stored before the thread starts, so that even the first block has the requested
            // level instead of the initial 0.
            amplitude.store (amplitudeIn);
            thread = std::thread ([this] { run(); });
        }

        // Destroying a thread that is still joinable would end the program, so the destructor has
        // to join.
        ~RealtimeFeeder() { stop(); }

        void stop()
        {
            running.store (false);
            // The check makes stop() repeatable, for example an explicit call followed by the
            // destructor. The join can wait for the block in progress and the sleep after it.
            if (thread.joinable())
                thread.join();
        }

        // May be changed while the feeder runs. It is read once per block, so a new level begins
        // at a block boundary.
        std::atomic<float> amplitude { 0.0f };
        std::atomic<int> blocks { 0 };
        /** CPU time the feeding thread has used so far (the processing, as a host's audio thread). */
        std::atomic<double> cpuSeconds { 0.0 };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            double phase = 0.0;
            // Phase advance per sample for a 1 kHz sine: at 48000 Hz about 0.131 radians, or 48
            // samples per cycle.
            const double step = 2.0 * 3.14159265358979 * 1000.0 / rate;
            auto next = std::chrono::steady_clock::now();
            // The time one block lasts: 512 samples at 48000 Hz give about 10.67 ms.
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            while (running.load())
            {
                const auto a = amplitude.load();
                for (int i = 0; i < block; ++i)
                {
                    const auto v = (float) (a * std::sin (phase));
                    phase += step;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                // Wrapping keeps the phase small and precise over long runs without a jump in the
                // sine. A block of 512 samples at 48 per cycle is 10.67 cycles, so about 4.19
                // radians remain.
                phase = std::fmod (phase, 2.0 * 3.14159265358979);
                // Processing is in place: the output overwrites the sine, which is why both
                // channels are filled anew for each block.
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
                timespec t {};
                // This clock counts only the calling thread and not its sleep, so it must be read
                // here. It is already a running total, hence store rather than add.
                clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
                cpuSeconds.store ((double) t.tv_sec + (double) t.tv_nsec * 1e-9);
                // The deadline moves by a fixed period instead of starting from the current time,
                // so delays don't add up. After a late block sleep_until returns at once, and the
                // loop catches up.
                next += period;
                std::this_thread::sleep_until (next);
            }
        }

        juce::XQVAudioProcessor& processor;
        const double rate;
        const int block;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** What the editor's render callback does for the sketch in one frame, into the
        bound framebuffer of width × height pixels: a new configuration (or the fallback
        after 7 frames without a sketch), meters, pending state, drawing. GL thread. */
    inline void runEditorFrame (juce::XQVSketchPublic& host, juce::XQVAudioProcessor& processor, juce::OpenGLContext& context,
                                int width, int height, float scale, int& framesWithoutSketch)
    {
        using namespace juce::gl;
        auto& record = processor.uiParams[1];
        // Must be taken before read(), which can move the last-read pointer; a changed pointer is
        // what marks a new configuration.
        const auto* before = record.getLastRead();
        const auto& latest = record.read();
        if (record.getLastRead() != before && record.getLastRead() != nullptr)
        {
            host.updateSketch (XQSketchAudioParams::from (latest), latest.meters);
            framesWithoutSketch = 0;
        }
        else if (host.getSketch() == nullptr && ++framesWithoutSketch >= 7)
        {
            // The counter advances only while there is no sketch, because the null test comes
            // first. Six such frames pass, and the seventh builds one from fallback values with no
            // meter channel. The reset means another attempt needs seven more frames.
            host.updateSketch (XQSketchAudioParams::fallback(), {});
            framesWithoutSketch = 0;
        }
        // After a possible rebuild and before drawing, so that waiting levels reach the meters
        // this frame shows.
        host.dispatchMeters();

        glViewport (0, 0, width, height);
        // glClear respects the scissor box, so a box left enabled would keep part of the old
        // picture.
        glDisable (GL_SCISSOR_TEST);
        glClearColor (0, 0, 0, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);

        host.storePaneOffset (0.0f);
        host.prepareFrame (&context, scale);
        host.composeFrame();
        // Leaves ordinary source-alpha blending set for whatever draws next in this context.
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    /** Sets the host up as the editor's constructor does, with the advanced pane open. */
    inline void setUpLikeTheEditor (juce::XQVSketchPublic& host, juce::XQVAudioProcessor& processor, int theme)
    {
        host.setAdvancedPane (true);
        host.setLanguage (0);
        host.setTheme (theme);
        host.setMetersVisible (true);
        host.setHighlightedParameter (-1);
        // Copies the processor's current values into the host, so the first frame already matches
        // them. Indices without a parameter are skipped.
        for (unsigned i = 0; i < host.getNumParameterValues(); ++i)
            if (auto* p = processor.getParameterPointer (i))
                host.writeParameterValue (i, p->getValue(), p->getValue());
    }
}
