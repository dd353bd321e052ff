/*
 * Builds the classifier's constant data during static initialisation and hands it out through
 * read-only accessors. Seeded generators fill the projection, the weights and the basis vectors
 * around fixed entries, so every run yields the same values. The model's constructor then copies
 * the weights, basis vectors and component limits into a dlib decision function, which makes the
 * order of the definitions below significant. Code running in another unit's static initialisation
 * must not call the accessors, because these objects may not be constructed yet.
 */
#include "core/analysis/TrackClassifierModel.h"

#include <cmath>

namespace daz::dsp {

namespace {

// Placeholder model data of the right shape. No trained model ships with the
// application yet, so the bulk values (weights, basis vectors, projection
// rows) are generated deterministically here around the fixed entries,
// meeting every invariant of the trained data: weight signs, counts and
// zero sum, coordinates in [0, 1], orthonormal projection rows.

// Deterministic values in [0, 1).
class Sequence {
public:
    explicit Sequence(uint64_t seed)
        : m_state(seed)
    {
    }
    // One SplitMix64 step: the state advances by a fixed odd constant and a mixed copy of it is
    // returned. The order of calls therefore determines each value, and an extra call shifts all
    // later ones.
    double next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the divisor is
        // 2^53. The largest possible result is 1 - 2^-53, so 1.0 never occurs.
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    }

private:
    uint64_t m_state;
};

constexpr int kComponents = TrackClassifierModel::kComponents;
constexpr int kRaw = TrackClassifierModel::kRawValues;
constexpr int kVectors = TrackClassifierModel::kSupportVectors;

// A row of 16 floats takes 64 bytes, so with the table on a 32-byte boundary every row starts on
// one too.
struct alignas(32) AlignedTable16x11 {
    float values[kComponents * kRaw];
};
struct alignas(32) AlignedTable16 {
    float values[kRaw];
};

// Works in double and narrows to float only at the end, so the rows are orthonormal to about float
// precision. Row 0 is normalised first because row 1 and all later rows are made orthogonal to it.
AlignedTable16x11 buildProjection()
{
    const double row0[kRaw] = { 0.0119, -0.1153, 0.0439, -0.0099, -0.0870, -0.1179, -0.0905, -0.1112, 0.3754, 0.3092,
        0.3580, 0.3395, 0.3022, 0.3540, 0.3237, 0.3757 };
    const double row1Head[4] = { 0.3964, 0.2937, 0.3918, 0.3440 };

    double rows[kComponents][kRaw] = {};
    double norm = 0.0;
    for (int j = 0; j < kRaw; ++j)
        norm += row0[j] * row0[j];
    norm = std::sqrt(norm);
    for (int j = 0; j < kRaw; ++j)
        rows[0][j] = row0[j] / norm;

    // Row 1: its head as given, its tail orthogonal to row 0 and completing
    // unit length.
    Sequence sequence(0x5eed0001);
    double head = 0.0, headDot = 0.0;
    for (int j = 0; j < 4; ++j) {
        rows[1][j] = row1Head[j];
        head += row1Head[j] * row1Head[j];
        headDot += row1Head[j] * rows[0][j];
    }
    double tail0[kRaw] = {}, tail0Norm = 0.0;
    for (int j = 4; j < kRaw; ++j) {
        tail0[j] = rows[0][j];
        tail0Norm += tail0[j] * tail0[j];
    }
    tail0Norm = std::sqrt(tail0Norm);
    double free[kRaw] = {};
    for (int j = 4; j < kRaw; ++j)
        free[j] = sequence.next() - 0.5;
    // Removes from the random tail its part along row 0's tail. The two directions are then
    // perpendicular, so their squared lengths simply add in the formula for alpha.
    double along = 0.0;
    for (int j = 4; j < kRaw; ++j)
        along += free[j] * tail0[j] / tail0Norm;
    double freeNorm = 0.0;
    for (int j = 4; j < kRaw; ++j) {
        free[j] -= along * tail0[j] / tail0Norm;
        freeNorm += free[j] * free[j];
    }
    freeNorm = std::sqrt(freeNorm);
    // beta cancels the dot product that the fixed head has with row 0, and alpha supplies the
    // length still lacking: head + alpha^2 + beta^2 = 1. Here head is about 0.515 and beta about
    // 0.015, which leaves alpha near 0.696. Changed head values must keep head + beta^2 below 1,
    // or the square root has no real result.
    const double beta = -headDot / tail0Norm;
    const double alpha = std::sqrt(1.0 - head - beta * beta);
    for (int j = 4; j < kRaw; ++j)
        rows[1][j] = alpha * free[j] / freeNorm + beta * tail0[j] / tail0Norm;

    // Rows 2..10: Gram-Schmidt on generated vectors.
    for (int r = 2; r < kComponents; ++r) {
        for (int j = 0; j < kRaw; ++j)
            rows[r][j] = sequence.next() - 0.5;
        // The second pass removes the small remainders that rounding leaves after the first. Rows
        // q < r already have unit length, so the plain dot product is the amount to subtract.
        for (int pass = 0; pass < 2; ++pass) {
            for (int q = 0; q < r; ++q) {
                double dot = 0.0;
                for (int j = 0; j < kRaw; ++j)
                    dot += rows[r][j] * rows[q][j];
                for (int j = 0; j < kRaw; ++j)
                    rows[r][j] -= dot * rows[q][j];
            }
        }
        double length = 0.0;
        for (int j = 0; j < kRaw; ++j)
            length += rows[r][j] * rows[r][j];
        length = std::sqrt(length);
        for (int j = 0; j < kRaw; ++j)
            rows[r][j] /= length;
    }

    AlignedTable16x11 table {};
    for (int r = 0; r < kComponents; ++r) {
        for (int j = 0; j < kRaw; ++j)
            table.values[r * kRaw + j] = static_cast<float>(rows[r][j]);
    }
    return table;
}

std::vector<double> buildStoredWeights()
{
    // 144 positive then 144 negative stored weights (the built model appends
    // a final -1): 26 fractional ones on each side, all others exactly +-1.
    std::vector<double> weights(288);
    for (int i = 0; i < 144; ++i)
        weights[i] = 1.0;
    for (int i = 144; i < 288; ++i)
        weights[i] = -1.0;

    Sequence sequence(0x5eed0002);
    double positive = 0.0;
    weights[0] = 0.422537764451;
    positive += weights[0];
    for (int t = 0; t < 25; ++t) {
        // Values lie in [0.1, 0.9), so none can be mistaken for a full weight of 1. They go to
        // indices 3, 8, ..., 123, clear of the fixed entry at 0.
        const double value = 0.1 + 0.8 * sequence.next();
        weights[3 + 5 * t] = value;
        positive += value;
    }
    // 118 weights of +1 and 119 of -1 (with the appended one): the
    // negative fractions must add up to positive - 1.
    const double negativeTarget = positive - 1.0;
    double generated[25], generatedSum = 0.0;
    for (int t = 0; t < 25; ++t) {
        generated[t] = 0.1 + 0.8 * sequence.next();
        generatedSum += generated[t];
    }
    // Scales the 25 generated values to sum to the target less 0.5, which leaves about -0.5 for
    // the 26th weight at index 272. If positive were 13, the target would be 12, the scaled values
    // would sum to 11.5 and the last weight would close the gap, absorbing rounding as well.
    const double scale = (negativeTarget - 0.5) / generatedSum;
    double negative = 0.0;
    for (int t = 0; t < 25; ++t) {
        weights[147 + 5 * t] = -generated[t] * scale;
        negative += generated[t] * scale;
    }
    weights[147 + 5 * 25] = -(negativeTarget - negative);
    return weights;
}

std::vector<double> buildStoredBasis()
{
    const double fixed[3][kComponents] = {
        { 0.541076340699, 0.613895939604, 0.121541692283, 0.319348513307, 0.582188721065, 0.180671116993, 0.67806820139,
            0.751487005294, 0.539752256734, 0.460958638535, 0.284484689262 },
        { 0.502280895874, 0.690221126998, 0.679840990236, 0.668966369567, 0.570714649215, 0.510505849143,
            0.401587106655, 0.449087373882, 0.477961176016, 0.476242678717, 0.481648256462 },
        { 0.514659276303, 0.268255151119, 0.430220598294, 0.63497152584, 0.347154220042, 0.341548470795, 0.670060367839,
            0.564046258446, 0.46867542431, 0.409370754468, 0.161279321214 },
    };
    std::vector<double> basis(static_cast<size_t>(kVectors) * kComponents);
    Sequence sequence(0x5eed0003);
    for (int r = 0; r < kVectors; ++r) {
        for (int c = 0; c < kComponents; ++c)
            basis[r * kComponents + c] = sequence.next();
    }
    // Overwriting after the full fill keeps the generated rows independent of the fixed ones. Row
    // 288 is the last vector, the one paired with the appended weight of -1.
    for (int c = 0; c < kComponents; ++c) {
        basis[0 * kComponents + c] = fixed[0][c];
        basis[1 * kComponents + c] = fixed[1][c];
        basis[288 * kComponents + c] = fixed[2][c];
    }
    // Both ends of the range occur.
    basis[2 * kComponents + 0] = 0.0;
    basis[3 * kComponents + 5] = 1.0;
    return basis;
}

// Templates come in pairs, the second having every step of the first doubled: 0, 8 / 4, 12 becomes
// 0, 16 / 8, 24.
std::vector<RhythmTemplate> buildRhythmTemplates()
{
    struct Steps {
        std::vector<int> row0, row1;
    };
    const Steps steps[8] = {
        { { 0, 8 }, { 4, 12 } },
        { { 0, 16 }, { 8, 24 } },
        { { 0, 4, 8, 12 }, { 4, 12 } },
        { { 0, 8, 16, 24 }, { 8, 24 } },
        { { 0, 10 }, { 4, 12 } },
        { { 0, 20 }, { 8, 24 } },
        { { 0, 6 }, { 4, 12 } },
        { { 0, 12 }, { 8, 24 } },
    };
    std::vector<RhythmTemplate> templates;
    for (const Steps& s : steps) {
        RhythmTemplate t {};
        for (int step : s.row0)
            t[step] = 1.0f;
        for (int step : s.row1)
            t[32 + step] = 1.0f;
        // Four hits give a mean of 4 / 64 = 0.0625, so hits become 0.9375 and the other cells
        // -0.0625. This count is right only while no step is listed twice within a row.
        const float mean = static_cast<float>(s.row0.size() + s.row1.size()) / 64.0f;
        for (float& v : t)
            v -= mean;
        templates.push_back(t);
    }
    return templates;
}

// Built in this order before main and released in the reverse order at exit.
const AlignedTable16x11 tableA = buildProjection();
const AlignedTable16 tableD = { { 1.5441f, 1.6656f, 2.0593f, 2.1024f, 1.3754f, 1.8096f, 1.3557f, 1.7547f, 0.6037f,
    0.6416f, 0.8181f, 0.8471f, 0.5436f, 0.6974f, 0.5306f, 0.6699f } };
const AlignedTable16 tableE = { { 0.5143f, 0.4890f, 0.7095f, 0.6572f, 0.4438f, 0.4836f, 0.4379f, 0.4563f, 0.2489f,
    0.2365f, 0.3788f, 0.3441f, 0.2239f, 0.2348f, 0.2011f, 0.2269f } };
const std::vector<float> tableC = { 15.84512f, 14.16362f, 10.25031f, 6.34008f, 4.45121f, 4.13412f, 4.33517f, 3.52314f,
    3.35347f, 3.14486f, 2.12808f };
const std::vector<float> tableB = { -7.43605f, -8.4587f, -5.34116f, -3.33922f, -2.2111f, -2.07124f, -1.95827f,
    -1.70781f, -1.77355f, -1.62479f, -0.86857f };
const std::vector<double> storedWeights = buildStoredWeights();
const std::vector<double> storedBasis = buildStoredBasis();
// Must stay below tableB, tableC, storedWeights and storedBasis: the constructor reads all four,
// and objects in one unit are initialised in order of definition.
const TrackClassifierModel model;
const std::vector<RhythmTemplate> rhythmTemplates = buildRhythmTemplates();

} // namespace

TrackClassifierModel::TrackClassifierModel()
    : m_componentLows(tableB)
    , m_componentHighs(tableC)
{
    m_decision.alpha.set_size(kVectors);
    // Stops one short, since only 288 weights are stored for 289 vectors; the last alpha is set
    // separately.
    for (int i = 0; i < kVectors - 1; ++i)
        m_decision.alpha(i) = static_cast<float>(storedWeights[i]);
    m_decision.alpha(kVectors - 1) = -1.0f;
    m_decision.basis_vectors.set_size(kVectors);
    for (int r = 0; r < kVectors; ++r) {
        Sample& v = m_decision.basis_vectors(r);
        for (int c = 0; c < kComponents; ++c)
            v(c) = static_cast<float>(storedBasis[r * kComponents + c]);
    }
    // dlib subtracts b from the kernel sum, so a sample far from every basis vector scores about
    // -0.146 and falls in the second class.
    m_decision.b = 0.146206f;
    // The argument is gamma: a squared distance of 0.5 gives exp(-1), about 0.37.
    m_decision.kernel_function = Kernel(2.0f);
}

const TrackClassifierModel& trackClassifierModel()
{
    return model;
}

const std::vector<double>& trackClassifierStoredWeights()
{
    return storedWeights;
}

const std::vector<double>& trackClassifierStoredBasis()
{
    return storedBasis;
}

const float* trackClassifierProjection()
{
    return tableA.values;
}

const float* trackClassifierTableD()
{
    return tableD.values;
}

const float* trackClassifierTableE()
{
    return tableE.values;
}

const std::vector<RhythmTemplate>& trackClassifierRhythmTemplates()
{
    return rhythmTemplates;
}

} // namespace daz::dsp
