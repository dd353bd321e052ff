#pragma once

#include <memory>

namespace daz::dsp {

// Forward real FFT workspace of the analysis code, for one transform size.
//
// It follows the packed split-complex convention of the analysis code:
// the n real input samples are packed as n/2 complex pairs (even samples
// into real(), odd samples into imag()), forward() transforms them in
// place, and the result is scaled to twice the plain DFT
// X_k = sum x[j] e^(-2 pi i jk/n): real()[k], imag()[k] hold 2 X_k for
// k = 1..n/2-1, real()[0] holds 2 X_0 (DC) and imag()[0] holds 2 X_(n/2)
// (Nyquist). magnitudes() moves the Nyquist term out to real()[n/2],
// zeroes imag()[0] and writes |2 X_k| for k = 0..n/2-1.
//
// One transform plan is made per workspace, at construction; the planner
// is shared process-wide and guarded, so workspaces may be built and
// destroyed on several threads at once. A single workspace is not shared
// between threads. Buffers are 32-byte aligned.
class RealFft {
public:
    // n is rounded up to a power of two, at least 2: the transform size is
    // 2^log2Size() with log2Size() = the number of bits of n - 1.
    explicit RealFft(int n);
    ~RealFft();

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return m_size; }
    int log2Size() const { return m_log2Size; }

    // The packed halves, size()/2 + 1 floats each, zero at construction.
    float* real() { return m_real; }
    float* imag() { return m_imag; }
    const float* real() const { return m_real; }
    const float* imag() const { return m_imag; }

    // Packs size() samples: input[2j] into real()[j], input[2j+1] into imag()[j].
    void pack(const float* input);
    // In-place forward transform of the packed halves (scaling as above).
    void forward();
    // Moves the Nyquist term out, zeroes the DC imaginary part and writes
    // the magnitudes of bins 0..size()/2-1 into out.
    void magnitudes(float* out);
    // pack, forward and magnitudes in one call.
    void magnitudes(const float* input, float* out);

private:
    struct Plan;

    int m_size = 0;
    int m_log2Size = 0;
    float* m_real = nullptr;
    float* m_imag = nullptr;
    std::unique_ptr<Plan> m_plan;
};

// The name the tempo and key code use for the same workspace.
using FFTSetup = RealFft;

} // namespace daz::dsp
