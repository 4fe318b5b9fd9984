/*
 * Tests the small int8 voice-activity network. The approximate tanh and sigmoid are checked
 * against the library functions. The dense and GRU layers' weight layout and 1/256 scale are
 * checked against sums traced by hand. The full CalcRnnoise step is checked against chaining
 * CalcDense, CalcGru and CalcDense over the same layers. Each Calc function returns 1 on success
 * and 0 when a layer pointer is missing, and the GRU step updates its state array in place, so the
 * reference test carries its own state across hops.
 */
#include "speech/RnnoiseNet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "speech/RnnVadWeights.h"

namespace rnnvad {
namespace {

// Double-precision reference that SigmoidApprox is measured against.
double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

TEST(RnnoiseNetTest, TanhApproxFollowsTanhAndSaturates) {
    EXPECT_EQ(TanhApprox(0.0f), 0.0f);
    EXPECT_EQ(TanhApprox(8.0f), 1.0f);
    EXPECT_EQ(TanhApprox(-8.0f), -1.0f);
    EXPECT_EQ(TanhApprox(100.0f), 1.0f);
    EXPECT_EQ(SigmoidApprox(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Relu(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Relu(0.75f), 0.75f);

    double worst = 0.0;
    // Sweeps x from -10 to 10 in steps of 0.001, which is 20001 points, and keeps the largest
    // absolute error of either approximation; exact saturation to ±1 is checked separately above.
    for (int step = -10000; step <= 10000; ++step) {
        float x = step * 0.001f;
        worst = std::max(worst, std::fabs(TanhApprox(x) - std::tanh(static_cast<double>(x))));
        worst = std::max(worst, std::fabs(SigmoidApprox(x) - Sigmoid(x)));
    }
    EXPECT_LT(worst, 2e-5);
}

TEST(RnnoiseNetTest, DenseWeightsAreInputMajorAndScaledBy256) {
    // Two inputs, two neurons: element j * 2 + i is input j's weight for neuron i.
    const int8_t bias[] = {0, 64};
    const int8_t weights[] = {64, 0, 32, -128};
    DenseLayer relu = {bias, weights, 2, 2, kActivationRelu};
    const float input[] = {2.0f, 1.0f};
    float out[2] = {};
    // Worked: neuron 0 sums bias 0 + 64*2 + 32*1 = 160, and 160/256 = 0.625, which ReLU passes
    // unchanged.
    ASSERT_EQ(CalcDense(&relu, out, input), 1);
    EXPECT_FLOAT_EQ(out[0], (64 * 2 + 32 * 1) / 256.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);  // (64 - 128) / 256 is negative

    DenseLayer sigmoid = {bias, weights, 2, 2, kActivationSigmoid};
    ASSERT_EQ(CalcDense(&sigmoid, out, input), 1);
    // The same sums under sigmoid: neuron 1's -64/256 = -0.25 gives about 0.438 instead of ReLU's
    // 0.
    EXPECT_NEAR(out[1], Sigmoid(-64 / 256.0), 1e-5);

    // A null bias pointer makes CalcDense refuse the layer and return 0.
    DenseLayer broken = {nullptr, weights, 2, 2, kActivationTanh};
    EXPECT_EQ(CalcDense(&broken, out, input), 0);
}

TEST(RnnoiseNetTest, GruGatesUpdateResetAndCandidateInOrder) {
    // Two neurons, one input. Rows hold update, reset, candidate (2 each).
    const int8_t bias[] = {0, 0, /*reset*/ 100, -100, /*candidate*/ 10, 20};
    const int8_t inputWeights[] = {/*update*/ 50, -50, /*reset*/ 0, 0, /*candidate*/ 60, 30};
    const int8_t recurrentWeights[] = {
        /*state 0*/ 20, 0, 0, 0, 40, -80,
        /*state 1*/ 0, 20, 0, 0, 10, 70,
    };
    GruLayer layer = {bias, inputWeights, recurrentWeights, 1, 2, kActivationTanh};
    float state[] = {0.5f, -0.25f};
    const float input[] = {1.0f};

    const double s0 = 0.5, s1 = -0.25, x = 1.0;
    double z0 = Sigmoid((0 + 50 * x + 20 * s0) / 256), z1 = Sigmoid((0 - 50 * x + 20 * s1) / 256);
    // The reset gates see only their bias, since their input weights are zero and their recurrent
    // weights are zero for both states. For example, 100/256 ≈ 0.39 gives r0 ≈ 0.596, which scales
    // s0 before the candidate's recurrent weights.
    double r0 = Sigmoid(100 / 256.0), r1 = Sigmoid(-100 / 256.0);
    double h0 = std::tanh((10 + 60 * x + 40 * s0 * r0 + 10 * s1 * r1) / 256);
    double h1 = std::tanh((20 + 30 * x - 80 * s0 * r0 + 70 * s1 * r1) / 256);

    ASSERT_EQ(CalcGru(&layer, state, input), 1);
    EXPECT_NEAR(state[0], z0 * s0 + (1 - z0) * h0, 1e-5);
    EXPECT_NEAR(state[1], z1 * s1 + (1 - z1) * h1, 1e-5);
}

// The network runs on weights widened once to floats; its sums must be the
// ones over the int8 layers, hop after hop of GRU state.
TEST(RnnoiseNetTest, WidenedWeightsGiveTheSameProbabilitiesAsTheInt8Layers) {
    RnnoiseState state;
    ASSERT_EQ(InitRnnoise(&state), 1);
    float gru[kGruNeurons] = {};
    std::mt19937 random(9);
    std::normal_distribution<float> feature(0.0f, 3.0f);
    // 200 hops of random features with spread 3 keep the GRU state moving, so any drift between
    // the widened floats and the int8 sums would build up and show; the comparison is exact.
    for (int hop = 0; hop < 200; ++hop) {
        float features[33];
        for (float& f : features) f = feature(random);
        float probability = -1.0f;
        ASSERT_EQ(CalcRnnoise(&state, features, &probability), 1);
        float dense[kInputDenseNeurons];
        float expected = -1.0f;
        ASSERT_EQ(CalcDense(&kVadInputDense, dense, features), 1);
        ASSERT_EQ(CalcGru(&kVadGru, gru, dense), 1);
        ASSERT_EQ(CalcDense(&kVadOutputDense, &expected, gru), 1);
        ASSERT_EQ(probability, expected) << "hop " << hop;
        for (int i = 0; i < kGruNeurons; ++i) ASSERT_EQ(state.gruState[i], gru[i]) << "hop " << hop;
    }
}

TEST(RnnoiseNetTest, TrainedModelHasTheShapeTheDetectorExpects) {
    RnnoiseState state;
    ASSERT_EQ(InitRnnoise(&state), 1);
    EXPECT_EQ(state.model.inputDense->inputs, 33);
    EXPECT_EQ(state.model.inputDense->neurons, 24);
    EXPECT_EQ(state.model.gru->inputs, 24);
    EXPECT_EQ(state.model.gru->neurons, 24);
    EXPECT_EQ(state.model.outputDense->neurons, 1);
    EXPECT_EQ(state.model.outputDense->activation, kActivationSigmoid);

    float features[33] = {};
    float probability = -1.0f;
    ASSERT_EQ(CalcRnnoise(&state, features, &probability), 1);
    EXPECT_GE(probability, 0.0f);
    EXPECT_LE(probability, 1.0f);

    // With the GRU pointer cleared, CalcRnnoise returns 0 instead of running the model.
    state.model.gru = nullptr;
    EXPECT_EQ(CalcRnnoise(&state, features, &probability), 0);
}

}  // namespace
}  // namespace rnnvad
