/*
 * Hands known frames straight to the forward transform and compares the bins with values worked
 * out by hand: constants, whole-cycle sines, an alternating signal and an impulse. The fifos are
 * examined separately, for their priming, capacity and reset. Windows and overlap-add gains are
 * read from the bands once the transform is constructed, and refused configurations must throw
 * from the constructor. The last tests go through CVNSingleSTFT and turn its spectrum into
 * magnitudes and phases.
 */
#include "plugins/rsqa/CVNMultirateSTFT.h"
#include "plugins/rsqa/CVNSingleSTFT.h"
#include "plugins/rsqa/CVNSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using STFT = CVNMultirateSTFT<float>;

    // A whole number of cycles in n samples puts the sine on the bin of that number: 200 cycles in
    // 2048 samples is bin 200. A fractional count would spread over the neighbouring bins and the
    // expected magnitudes would no longer hold.
    std::vector<float> sine (unsigned n, double cycles, double amplitude = 1.0)
    {
        std::vector<float> x (n);
        for (unsigned i = 0; i < n; ++i)
            x[i] = float (amplitude * std::sin (2.0 * M_PI * cycles * double (i) / double (n)));
        return x;
    }

    double magnitude (const CVNSpectrum::Cartesian<float>& s, unsigned bin)
    {
        return std::hypot (double (s.real (0)[bin]), double (s.imaginary (0)[bin]));
    }
} // namespace

TEST (CVNMultirateSTFT, ConfigurationRoundsTheSizeUpToAPowerOfTwo)
{
    for (const auto& [size, expected] : { std::pair { 3000u, 4096u }, std::pair { 4096u, 4096u }, std::pair { 4097u, 8192u },
                                          std::pair { 1u, 2u }, std::pair { 513u, 1024u } })
    {
        // The smallest result is 2, not 1: a size of 1 is rounded up as well, while an exact power
        // such as 4096 stays.
        const STFT::Config c (size, 64);
        EXPECT_EQ (c.frameSize, expected) << size;
        EXPECT_EQ (c.sizes, std::vector<unsigned> { expected });
        EXPECT_EQ (c.numBands, 1u);
        EXPECT_EQ (c.scalingMode, 1u);
        EXPECT_FALSE (c.kaiser);
        EXPECT_EQ (c.hop, 64u);
    }
}

TEST (CVNMultirateSTFT, OnesGiveTheWindowsOwnSpectrum)
{
    // The raised cosine of mean 1 is 1 - cos: its transform, over n / 2, is 2 at bin 0, -1 at
    // bin 1 and nothing above.
    STFT stft (512, STFT::Config (3000, 1024));
    const std::vector<float> ones (4096, 1.0f);
    stft.forward (ones.data());
    const auto& s = stft.getSpectrum();
    ASSERT_EQ (s.getNumBins(), 2049u);
    EXPECT_NEAR (s.real (0)[0], 2.0f, 1.0e-5f);
    EXPECT_NEAR (s.real (0)[1], -1.0f, 1.0e-5f);
    for (unsigned k = 2; k <= 2048; ++k)
        ASSERT_NEAR (magnitude (s, k), 0.0, 1.0e-5) << k;
    // Compared exactly: bins 0 and n / 2 of a real signal's transform have no imaginary part, so
    // no rounding is allowed for.
    EXPECT_EQ (s.imaginary (0)[0], 0.0f);
    EXPECT_EQ (s.imaginary (0)[2048], 0.0f);
}

TEST (CVNMultirateSTFT, ABinCentredFullScaleSineReadsOne)
{
    for (const bool kaiser : { false, true })
        for (const unsigned mode : { 0u, 1u, 2u, 3u })
        {
            SCOPED_TRACE (std::string (kaiser ? "Kaiser" : "raised cosine") + ", mode " + std::to_string (mode));
            STFT::Config c (2048, 512);
            c.kaiser = kaiser;
            c.scalingMode = mode;
            STFT stft (256, c);
            const auto x = sine (2048, 200.0);
            stft.forward (x.data());
            const auto& s = stft.getSpectrum();
            EXPECT_NEAR (magnitude (s, 200), 1.0, 2.0e-4);
            // The window keeps the sine within a few bins (unwindowed: in its own).
            for (unsigned k : { 0u, 150u, 190u, 210u, 250u, 1024u })
                EXPECT_LT (magnitude (s, k), mode >= 2 ? 1.0e-4 : 1.0e-3) << k;
        }
}

TEST (CVNMultirateSTFT, NyquistMovesToTheLastBin)
{
    STFT stft (128, STFT::Config (1024, 256));
    std::vector<float> x (1024);
    // Alternating signs are a cosine at half the sample rate, so the window's peak of 2 moves from
    // bin 0 to bin 1024 / 2 = 512.
    for (unsigned i = 0; i < 1024; ++i)
        x[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    stft.forward (x.data());
    const auto& s = stft.getSpectrum();
    EXPECT_NEAR (s.real (0)[512], 2.0f, 1.0e-5f);
    EXPECT_EQ (s.imaginary (0)[512], 0.0f);
    EXPECT_NEAR (s.real (0)[0], 0.0f, 1.0e-5f);
    EXPECT_EQ (s.imaginary (0)[0], 0.0f);
}

TEST (CVNMultirateSTFT, WindowsHaveMeanOneAndTheKaiserIsTheBesselForm)
{
    constexpr unsigned n = 1024;
    STFT::Config c (n, n / 4);
    c.kaiser = true;
    STFT kaiser (64, c);
    const auto& w = *kaiser.getBands()[0].window;

    // The reference in double precision, from the standard library's Bessel function,
    // normalised to mean 1.
    constexpr double beta = 8.168141;
    std::vector<double> reference (n);
    double sum = 0.0;
    for (unsigned i = 0; i < n; ++i)
    {
        // Dividing by n - 1 makes r run from -1 to 1, so both end samples take the window's lowest
        // value. The max with 0 below keeps rounding from putting a negative number under the
        // root, which would give NaN.
        const double r = 2.0 * double (i) / double (n - 1) - 1.0;
        reference[i] = std::cyl_bessel_i (0.0, beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / std::cyl_bessel_i (0.0, beta);
        sum += reference[i];
    }
    const double mean = sum / n;
    double windowSum = 0.0;
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_NEAR (w[i], reference[i] / mean, 2.0e-4 * reference[i] / mean + 1.0e-6) << i;
        windowSum += double (w[i]);
    }
    EXPECT_NEAR (windowSum / n, 1.0, 1.0e-5);
    // Overlap-add gain: hop / c in mode 1, c = 1 / the mean before normalising.
    EXPECT_NEAR (kaiser.getBands()[0].overlapAddGain, float (n / 4 * mean), 1.0e-3f * float (n / 4 * mean));

    // The mean square of 1 - cos is 1 + 1 / 2 = 1.5, hence 256 / 1.5 = 170.67 in mode 0. Modes 1
    // to 3 give the plain hop and mode 4 gives 0.
    for (const auto& [mode, gain] : { std::pair { 0u, 256.0f / 1.5f }, std::pair { 1u, 256.0f }, std::pair { 2u, 256.0f },
                                      std::pair { 3u, 256.0f }, std::pair { 4u, 0.0f } })
    {
        STFT::Config h (n, 256);
        h.scalingMode = mode;
        EXPECT_NEAR (STFT (64, h).getBands()[0].overlapAddGain, gain, 1.0e-3f) << mode;
    }
}

TEST (CVNMultirateSTFT, BandsAreCentredInTheFrame)
{
    STFT::Config c (4096, 1024);
    c.numBands = 2;
    c.sizes = { 4096, 1024 };
    STFT stft (512, c);
    ASSERT_EQ (stft.getBands().size(), 2u);
    // (4096 - 1024) / 2 = 1536, so sample 2048 of the frame is sample 512 of the short window, its
    // middle.
    EXPECT_EQ (stft.getBands()[1].frameOffset, 1536);
    EXPECT_EQ (stft.getBands()[1].spectrum->getNumBins(), 513u);

    // An impulse at the frame's centre is at the centre of both windows (value 2): a flat
    // spectrum of 2 x 2 / n in each band.
    std::vector<float> frame (4096, 0.0f);
    frame[2048] = 1.0f;
    stft.forward (frame.data());
    for (unsigned k : { 0u, 1u, 100u, 511u })
    {
        EXPECT_NEAR (magnitude (stft.getSpectrum (1), k), 4.0 / 1024.0, 1.0e-6) << k;
        EXPECT_NEAR (magnitude (stft.getSpectrum (0), k), 4.0 / 4096.0, 1.0e-6) << k;
    }
}

TEST (CVNMultirateSTFT, FifosArePrimedAndInvalidConfigurationsRefused)
{
    STFT stft (6000, STFT::Config (4096, 1024));
    // Primed with the frame less the hop, 4096 - 1024 = 3072 samples, so the first hop of input
    // completes a frame. The capacity leaves room for a block of 6000 on top: 3072 + 6000 = 9072.
    EXPECT_EQ (stft.inputFifo.getCount(), 3072u);
    EXPECT_EQ (stft.inputFifo.getCapacity(), 4096u + 6000u - 1024u);
    EXPECT_EQ (stft.outputFifo.getCount(), 0u);
    stft.inputFifo.writeValue (1.0f, 100);
    stft.resetFifos();
    EXPECT_EQ (stft.inputFifo.getCount(), 3072u);

    STFT::Config badHop (1024, 0);
    EXPECT_THROW (STFT (64, badHop), std::invalid_argument);
    STFT::Config badBands (1024, 256);
    // Two bands with still only one size listed. The later cases list two, so there the size
    // itself is refused: 300 is no power of two and 2048 exceeds the frame of 1024.
    badBands.numBands = 2;
    EXPECT_THROW (STFT (64, badBands), std::invalid_argument);
    badBands.sizes = { 1024, 300 };
    EXPECT_THROW (STFT (64, badBands), std::invalid_argument);
    badBands.sizes = { 1024, 2048 };
    EXPECT_THROW (STFT (64, badBands), std::invalid_argument);
}

TEST (CVNSingleSTFT, SizeDoublesWithTheRateAboveFortyEightKilohertz)
{
    // The frame's duration stays about the same as the rate rises: 4096 samples at 48 kHz, 8192 at
    // 96 kHz and 16384 at 192 kHz are each 85.3 ms.
    for (const auto& [rate, size] : { std::pair { 44100.0, 4096u }, std::pair { 48000.0, 4096u }, std::pair { 88200.0, 8192u },
                                      std::pair { 96000.0, 8192u }, std::pair { 176400.0, 16384u }, std::pair { 192000.0, 16384u } })
    {
        CVNSingleSTFT<float> stft (512, rate);
        EXPECT_EQ (stft.getSize(), size) << rate;
        EXPECT_EQ (stft.getConfig().hop, size / 4) << rate;
        EXPECT_EQ (stft.spectrum().getNumBins(), size / 2 + 1);
    }
}

TEST (CVNSpectrum, PolarFormTakesMagnitudesAndPhasesFromABin)
{
    CVNSingleSTFT<float> stft (512, 48000.0);
    const auto x = sine (4096, 300.0, 0.5);
    stft.forward (x.data());
    // Eleven bins from 295 end at 305, which puts the sine's bin 300 at index 5.
    CVNSpectrum::Polar<float> polar (1, 11);
    polar.fromCartesian (stft.spectrum(), 295);
    EXPECT_NEAR (polar.magnitude (0)[5], 0.5f, 1.0e-4f);
    // A sine's transform at its own bin points along -i.
    EXPECT_NEAR (polar.phase (0)[5], float (-M_PI / 2), 1.0e-3f);
    EXPECT_LT (polar.magnitude (0)[0], 1.0e-4f);
    CVNSpectrum::Polar<float> beyond (1, 4);
    // Four bins from 2047 reach 2050, but the spectrum ends at 2048, so index 3 lies past its end
    // and must read 0.
    beyond.fromCartesian (stft.spectrum(), 2047);
    EXPECT_EQ (beyond.magnitude (0)[3], 0.0f);
}
