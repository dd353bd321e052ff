#include "core/dsp/RealFft.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::RealFft;

namespace {

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

std::complex<double> plainDft(const std::vector<float>& x, int k)
{
    const int n = static_cast<int>(x.size());
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) {
        const double phase = -2.0 * M_PI * double((int64_t(j) * k) % n) / n;
        sum += double(x[j]) * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return sum;
}

} // namespace

TEST(RealFft, SizeIsNextPowerOfTwo)
{
    struct Case {
        int n, size, log2;
    } cases[] = { { 512, 512, 9 }, { 8192, 8192, 13 }, { 500, 512, 9 }, { 513, 1024, 10 }, { 2, 2, 1 }, { 1, 2, 1 } };
    for (const Case& c : cases) {
        RealFft fft(c.n);
        EXPECT_EQ(fft.size(), c.size) << c.n;
        EXPECT_EQ(fft.log2Size(), c.log2) << c.n;
        for (int k = 0; k <= fft.size() / 2; ++k) {
            ASSERT_EQ(fft.real()[k], 0.0f);
            ASSERT_EQ(fft.imag()[k], 0.0f);
        }
    }
}

// Magnitudes are twice the plain DFT at both sizes the analysis uses; the
// packed halves carry DC in real[0] and Nyquist in imag[0] until
// magnitudes() moves the Nyquist term to real[n/2].
TEST(RealFft, MagnitudesAreTwiceThePlainDft)
{
    for (int n : { 512, 8192 }) {
        const std::vector<float> x = noise(n, static_cast<unsigned>(n));
        RealFft fft(n);
        fft.pack(x.data());
        EXPECT_EQ(fft.real()[1], x[2]);
        EXPECT_EQ(fft.imag()[1], x[3]);
        fft.forward();

        double dc = 0.0, nyquist = 0.0;
        for (int j = 0; j < n; ++j) {
            dc += x[j];
            nyquist += (j % 2 ? -1.0 : 1.0) * x[j];
        }
        const double tol = 1e-4 * std::sqrt(double(n));
        EXPECT_NEAR(fft.real()[0], 2.0 * dc, tol) << n;
        EXPECT_NEAR(fft.imag()[0], 2.0 * nyquist, tol) << n;

        std::vector<float> mags(n / 2);
        fft.magnitudes(mags.data());
        EXPECT_NEAR(fft.real()[n / 2], 2.0 * nyquist, tol) << n;
        EXPECT_EQ(fft.imag()[0], 0.0f);

        const int step = n == 512 ? 1 : 61; // a spread of bins at 8192
        for (int k = 0; k < n / 2; k += step)
            ASSERT_NEAR(mags[k], 2.0 * std::abs(plainDft(x, k)), tol) << "n " << n << " bin " << k;
        ASSERT_NEAR(mags[n / 2 - 1], 2.0 * std::abs(plainDft(x, n / 2 - 1)), tol) << n;
    }
}

// The one-call path, which the analysis runs for every hop, leaves the same
// magnitudes and halves, bit for bit, as pack, forward and magnitudes.
TEST(RealFft, OneCallMatchesTheThreeSteps)
{
    for (int n : { 2, 512, 8192 }) {
        const std::vector<float> x = noise(n, static_cast<unsigned>(n) + 1);
        RealFft steps(n), oneCall(n);
        std::vector<float> stepMags(n / 2), oneCallMags(n / 2, -1.0f);
        steps.pack(x.data());
        steps.forward();
        steps.magnitudes(stepMags.data());
        oneCall.magnitudes(x.data(), oneCallMags.data());
        for (int k = 0; k < n / 2; ++k)
            ASSERT_EQ(oneCallMags[k], stepMags[k]) << "n " << n << " bin " << k;
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_EQ(oneCall.real()[k], steps.real()[k]) << "n " << n << " bin " << k;
            ASSERT_EQ(oneCall.imag()[k], steps.imag()[k]) << "n " << n << " bin " << k;
        }
    }
}

// A unit sine centred on bin 10 through the half-amplitude Hann window of the
// onset detector gives |X10| = 128 (the plain DFT under the full window).
TEST(RealFft, HannCalibration)
{
    std::vector<float> frame(512);
    for (int j = 0; j < 512; ++j) {
        const float w = 0.25f - 0.25f * float(std::cos(2.0 * M_PI * j / 511.0));
        frame[j] = w * float(std::sin(2.0 * M_PI * 10.0 * j / 512.0));
    }
    RealFft fft(512);
    std::vector<float> mags(256);
    fft.magnitudes(frame.data(), mags.data());
    EXPECT_NEAR(mags[10], 128.0f, 1.28f);
    for (int k = 0; k < 256; ++k) {
        if (k < 9 || k > 11) {
            EXPECT_LT(mags[k], 1.0f) << k;
        }
    }
}

// Workspaces built and run on several threads at once neither crash nor
// disturb each other.
TEST(RealFft, ConcurrentConstruction)
{
    const std::vector<float> x512 = noise(512, 7), x8192 = noise(8192, 8);
    std::vector<float> ref512(256), ref8192(4096);
    RealFft(512).magnitudes(x512.data(), ref512.data());
    RealFft(8192).magnitudes(x8192.data(), ref8192.data());

    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<float> m512(256), m8192(4096);
            for (int round = 0; round < 10; ++round) {
                RealFft a(512);
                RealFft b(8192);
                a.magnitudes(x512.data(), m512.data());
                b.magnitudes(x8192.data(), m8192.data());
                mismatches[t] += m512 != ref512;
                mismatches[t] += m8192 != ref8192;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}
