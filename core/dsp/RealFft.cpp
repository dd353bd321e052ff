#include "core/dsp/RealFft.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <fftw3.h>

#include "core/dsp/FftPlannerLock.h"

namespace daz::dsp {

namespace {

int bitCount(unsigned value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

} // namespace

struct RealFft::Plan {
    float* in = nullptr; // size() real samples
    fftwf_complex* out = nullptr; // size()/2 + 1 bins
    fftwf_plan plan = nullptr;
};

RealFft::RealFft(int n)
{
    m_log2Size = bitCount(n > 2 ? static_cast<unsigned>(n - 1) : 1u);
    m_size = 1 << m_log2Size;
    const int half = m_size / 2 + 1;

    m_real = static_cast<float*>(fftwf_malloc(sizeof(float) * half));
    m_imag = static_cast<float*>(fftwf_malloc(sizeof(float) * half));
    std::memset(m_real, 0, sizeof(float) * half);
    std::memset(m_imag, 0, sizeof(float) * half);

    m_plan = std::make_unique<Plan>();
    m_plan->in = static_cast<float*>(fftwf_malloc(sizeof(float) * m_size));
    m_plan->out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * half));
    std::memset(m_plan->in, 0, sizeof(float) * m_size);
    std::lock_guard<std::mutex> lock(fftPlannerMutex());
    m_plan->plan = fftwf_plan_dft_r2c_1d(m_size, m_plan->in, m_plan->out, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    {
        std::lock_guard<std::mutex> lock(fftPlannerMutex());
        fftwf_destroy_plan(m_plan->plan);
    }
    fftwf_free(m_plan->out);
    fftwf_free(m_plan->in);
    fftwf_free(m_imag);
    fftwf_free(m_real);
}

void RealFft::pack(const float* input)
{
    const int pairs = m_size / 2;
    for (int j = 0; j < pairs; ++j) {
        m_real[j] = input[2 * j];
        m_imag[j] = input[2 * j + 1];
    }
}

void RealFft::forward()
{
    const int pairs = m_size / 2;
    float* in = m_plan->in;
    for (int j = 0; j < pairs; ++j) {
        in[2 * j] = m_real[j];
        in[2 * j + 1] = m_imag[j];
    }
    fftwf_execute(m_plan->plan);
    const fftwf_complex* out = m_plan->out;
    for (int k = 0; k < pairs; ++k) {
        m_real[k] = 2.0f * out[k][0];
        m_imag[k] = 2.0f * out[k][1];
    }
    // DC and Nyquist are both real; the Nyquist term rides in the DC slot.
    m_imag[0] = 2.0f * out[pairs][0];
    m_real[pairs] = 0.0f;
    m_imag[pairs] = 0.0f;
}

void RealFft::magnitudes(float* out)
{
    const int pairs = m_size / 2;
    m_real[pairs] = m_imag[0];
    m_imag[0] = 0.0f;
    for (int k = 0; k < pairs; ++k)
        out[k] = std::sqrt(m_real[k] * m_real[k] + m_imag[k] * m_imag[k]);
}

void RealFft::magnitudes(const float* input, float* out)
{
    // pack, forward and magnitudes(out) in two passes instead of five: the
    // input already is the transform's interleaved real input, and the
    // halves, the Nyquist slot and the magnitudes are written as the bins
    // are read, with the same arithmetic, so the results are the same bits.
    const int pairs = m_size / 2;
    std::memcpy(m_plan->in, input, sizeof(float) * m_size);
    fftwf_execute(m_plan->plan);
    const fftwf_complex* bins = m_plan->out;
    m_real[0] = 2.0f * bins[0][0];
    m_imag[0] = 0.0f;
    out[0] = std::sqrt(m_real[0] * m_real[0]);
    for (int k = 1; k < pairs; ++k) {
        const float re = 2.0f * bins[k][0];
        const float im = 2.0f * bins[k][1];
        m_real[k] = re;
        m_imag[k] = im;
        out[k] = std::sqrt(re * re + im * im);
    }
    m_real[pairs] = 2.0f * bins[pairs][0];
    m_imag[pairs] = 0.0f;
}

} // namespace daz::dsp
