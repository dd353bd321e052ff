#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <dlib/svm/function.h>
#include <dlib/svm/kernel.h>

namespace daz::dsp {

// The trained two-class track classifier: a support-vector decision
// function with a radial-basis kernel over 11-component vectors in [0, 1],
// and the constant tables that chain 16 raw values into those components.
// Everything is built once before main and never changed; nothing in the
// application evaluates it yet.
class TrackClassifierModel {
public:
    static constexpr int kComponents = 11;
    static constexpr int kRawValues = 16;
    static constexpr int kSupportVectors = 289;

    using Sample = dlib::matrix<float, kComponents, 1>;
    using Kernel = dlib::radial_basis_kernel<Sample>;
    using DecisionFunction = dlib::decision_function<Kernel>;

    TrackClassifierModel();

    // f(x) = sum_i alpha_i exp(-gamma |x - basis_i|^2) - b; positive for the
    // first class, negative for the second.
    float decisionValue(const Sample& x) const { return m_decision(x); }

    int64_t componentCount() const { return m_componentCount; }
    const std::vector<float>& componentLows() const { return m_componentLows; }
    const std::vector<float>& componentHighs() const { return m_componentHighs; }
    const DecisionFunction& decisionFunction() const { return m_decision; }

private:
    int64_t m_componentCount = kComponents;
    std::vector<float> m_componentLows; // table B
    std::vector<float> m_componentHighs; // table C
    DecisionFunction m_decision;
};

// The one model, built by the start-up initialisation of its unit.
const TrackClassifierModel& trackClassifierModel();

// The model data as stored: 288 weights (a final -1 is appended when the
// model is built) and 289 x 11 basis-vector coordinates, row after row.
const std::vector<double>& trackClassifierStoredWeights();
const std::vector<double>& trackClassifierStoredBasis();

// Table A: the 11 x 16 projection with orthonormal rows, row after row.
const float* trackClassifierProjection();
// Tables D and E: 16 values each.
const float* trackClassifierTableD();
const float* trackClassifierTableE();

// Eight rhythm templates of 2 rows x 32 steps (row-major), each with its
// mean removed.
using RhythmTemplate = std::array<float, 64>;
const std::vector<RhythmTemplate>& trackClassifierRhythmTemplates();

} // namespace daz::dsp
