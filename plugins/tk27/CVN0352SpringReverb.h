#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBase.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "plugins/tk27/CVNVBConv.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

/** TK27's spring reverb: each voice input is convolved with a short and a long
    spring response (four partitioned convolvers: short left, short right, long left,
    long right) and blended into the voice inputs that feed the delay engine and,
    optionally, into the dry signal.

    The responses are compiled in; a loader thread started by the constructor decodes
    them, converts them to the running rate where needed and builds the convolvers.
    The audio thread never waits for it: until loading has finished (or if it failed)
    the spring is silent and the signal passes unchanged, and a spring that was already
    turned up fades in once its responses are in. The loader is joined off the audio
    thread: by joinLoaderThread or the destructor.

    Construction starts a thread (std::system_error when it cannot); updateParameters
    and process run on the audio thread. */
class CVN0352SpringReverb : public CVNAudioBase
{
public:
    enum class LoadState : int
    {
        loading,
        loaded,
        failed
    };

    using LoadHook = std::function<void()>;

    explicit CVN0352SpringReverb (const CVNAudioBase::Config& config);
    ~CVN0352SpringReverb() override;

    /** Not on the audio thread. Joins the loader thread when it is joinable, so loading
        has ended (loaded or failed) on return. From the loader thread itself this throws
        std::system_error (it would deadlock). */
    void joinLoaderThread();

    LoadState getLoadState() const noexcept { return loadState.load (std::memory_order_acquire); }

    /** Why loading failed, for diagnostics; read it only once the state is failed. */
    const std::string& getFailure() const noexcept { return failure; }

    /** Audio thread, once per block: decides from the spring parameters (and their
        block change flags) whether to hold, update or leave the ramps. */
    void updateParameters (const CVNAbstractDSP::ParameterEntry* parameters) noexcept;

    /** Audio thread. voices: the two voice inputs, dry: the two dry channels, both
        n <= maxBlockSize samples, changed in place. */
    void process (float* const* voices, float* const* dry, unsigned n) noexcept;

    void reset() noexcept override;

    /** Tests: runs before each response is looked up on the loader thread, so a test
        can make loading fail. Set before construction through the static below. */
    static void setLoadHookForTesting (LoadHook hook);

    /** The convolvers' base FFT size for a largest block: twice the block, at least
        1024 (the tails run in levels of longer partitions, so a small base size costs
        the audio thread less without multiplying the tail's products). */
    static unsigned convolverSize (unsigned maxBlockSize) noexcept;

    /** How long a spring that was heard without its responses takes to fade in. */
    static constexpr float loadFadeMs = 50.0f;

private:
    void loadImpulseResponses (double rate);
    void createConvolver (unsigned position, const float* samples, unsigned length, double rate);

    CVNAudioBuffer<float> spring;
    std::array<std::unique_ptr<CVNVBConv<float>>, 4> convolvers;
    // 0 until the responses are in, then 1; wet and dry-add are read times it.
    CVNEasingFloat<float> presence;
    bool presenceStarted = false, ranWithoutResponses = false;
    CVNEasingFloat<float> wet, dryAdd;
    std::array<CVNEasingFloat<float>, 2> levels;
    CVNAudioBuffer<float> scratch;
    std::atomic<LoadState> loadState { LoadState::loading };
    std::string failure;
    std::thread loader;

    CVN0352SpringReverb (const CVN0352SpringReverb&) = delete;
    CVN0352SpringReverb& operator= (const CVN0352SpringReverb&) = delete;
};
