/*
 * Evaluates a three-layer network (a dense input layer, a GRU and a one-neuron dense output) whose
 * int8 weights and biases come from RnnVadWeights.h. InitRnnoise checks that the layer shapes
 * chain, copies every weight matrix into floats inside the state once and zeroes the GRU state.
 * CalcRnnoise then runs the three layers once per call, with the GRU state carrying over between
 * calls. Every weighted sum is taken in raw int8 units and scaled by 1/256 just before its
 * activation. CalcDense and CalcGru run single layers straight on the int8 weights.
 */
#include "speech/RnnoiseNet.h"

#include <array>
#include <cmath>
#include <cstring>

#include "speech/RnnVadWeights.h"

namespace rnnvad {

namespace {

constexpr float kWeightScale = 1.0f / 256.0f;
constexpr int kTanhTableSize = 201;  // tanh(0.04 * i), i = 0..200
constexpr float kTanhStep = 0.04f;

// Built when the program loads, so the activations need no guard per call.
const std::array<float, kTanhTableSize> kTanhTable = [] {
    std::array<float, kTanhTableSize> t{};
    for (int i = 0; i < kTanhTableSize; ++i) t[i] = static_cast<float>(std::tanh(kTanhStep * i));
    return t;
}();

float Activate(int activation, float x) {
    switch (activation) {
        case kActivationSigmoid: return SigmoidApprox(x);
        case kActivationRelu: return Relu(x);
        default: return TanhApprox(x);
    }
}

// neurons is capped because the sums live in stack arrays of kMaxNeurons floats.
bool IsUsable(const DenseLayer* layer) {
    return layer != nullptr && layer->bias != nullptr && layer->inputWeights != nullptr && layer->inputs > 0 &&
           layer->neurons > 0 && layer->neurons <= kMaxNeurons;
}

bool IsUsable(const GruLayer* layer) {
    return layer != nullptr && layer->bias != nullptr && layer->inputWeights != nullptr &&
           layer->recurrentWeights != nullptr && layer->inputs > 0 && layer->neurons > 0 &&
           layer->neurons <= kMaxNeurons;
}

// acc(c) += Σ_j W(j, first + c) · input(j) for c < columns, rows of `stride`
// values; walking each row in order keeps the loop on contiguous memory.
template <typename Weight>
void AccumulateRows(const Weight* weights, int stride, int first, int columns, const float* input, int count,
                    float* acc) {
    for (int j = 0; j < count; ++j) {
        const Weight* row = weights + j * stride + first;
        const float x = input[j];
        for (int c = 0; c < columns; ++c) acc[c] += row[c] * x;
    }
}

using Float4 = float __attribute__((vector_size(16)));  // GCC's and Clang's vectors
constexpr int kColumnBlock = 8;

// The same sums over widened weights, a block of eight columns held in
// registers while the rows go by; each sum still takes its terms in the order
// of j.
void AccumulateRows(const float* weights, int stride, int first, int columns, const float* input, int count,
                    float* acc) {
    // Being a non-template, this overload wins for float weights, so only the widened copies take
    // the vector path; int8 weights use the template.
    int c = 0;
    // Example: 20 columns give blocks at 0 and 8 and leave columns 16 to 19 to the scalar loop
    // below.
    for (; c + kColumnBlock <= columns; c += kColumnBlock) {
        Float4 low;
        Float4 high;
        // memcpy moves the floats in and out of the vectors with no alignment requirement on acc
        // or the weights.
        std::memcpy(&low, acc + c, sizeof low);
        std::memcpy(&high, acc + c + 4, sizeof high);
        const float* row = weights + first + c;
        for (int j = 0; j < count; ++j, row += stride) {
            Float4 lowWeights;
            Float4 highWeights;
            std::memcpy(&lowWeights, row, sizeof lowWeights);
            std::memcpy(&highWeights, row + 4, sizeof highWeights);
            low += lowWeights * input[j];
            high += highWeights * input[j];
        }
        std::memcpy(acc + c, &low, sizeof low);
        std::memcpy(acc + c + 4, &high, sizeof high);
    }
    for (; c < columns; ++c) {
        for (int j = 0; j < count; ++j) acc[c] += weights[j * stride + first + c] * input[j];
    }
}

void LoadBias(const int8_t* bias, int count, float* acc) {
    for (int c = 0; c < count; ++c) acc[c] = bias[c];
}

}  // namespace

float TanhApprox(float x) {
    // Beyond ±8 the result is ±1; a NaN fails both tests and gives 1.
    if (!(x < 8.0f)) return 1.0f;
    if (!(x > -8.0f)) return -1.0f;
    float sign = x < 0.0f ? -1.0f : 1.0f;
    float a = std::fabs(x);
    // Truncation is the floor here: the value is never negative.
    int i = static_cast<int>(25.0f * a + 0.5f);
    // i rounds 25·|x| to the nearest table point (at most 200, since |x| < 8), and d is the
    // leftover, within ±0.02. The return is the second-order Taylor step from that point, y + d(1
    // − y²)(1 − y·d). Example: x = 0.5 gives i = 13, y = tanh(0.52) and d = −0.02.
    float y = kTanhTable[i];
    float d = a - kTanhStep * i;
    return sign * (y + d * (1.0f - y * y) * (1.0f - y * d));
}

// Uses sigmoid(x) = (1 + tanh(x/2)) / 2.
float SigmoidApprox(float x) { return 0.5f + 0.5f * TanhApprox(0.5f * x); }

float Relu(float x) { return x >= 0.0f ? x : 0.0f; }

namespace {

template <typename Weight>
void Dense(const DenseLayer& layer, const Weight* weights, float* output, const float* input) {
    const int n = layer.neurons;
    float sum[kMaxNeurons];
    // The bias is loaded before the products, so it too is scaled by 1/256.
    LoadBias(layer.bias, n, sum);
    AccumulateRows(weights, n, 0, n, input, layer.inputs, sum);
    for (int i = 0; i < n; ++i) output[i] = Activate(layer.activation, sum[i] * kWeightScale);
}

template <typename Weight>
void Gru(const GruLayer& layer, const Weight* inputWeights, const Weight* recurrentWeights, float* state,
         const float* input) {
    const int n = layer.neurons;
    const int stride = 3 * n;
    float sum[3 * kMaxNeurons];  // update, reset, candidate
    float z[kMaxNeurons];
    float resetState[kMaxNeurons] = {};
    // sum holds three blocks of n: update [0, n), reset [n, 2n) and candidate [2n, 3n). The input
    // weights feed all 3n, but the raw state feeds only the first 2n.
    LoadBias(layer.bias, stride, sum);
    AccumulateRows(inputWeights, stride, 0, stride, input, layer.inputs, sum);
    AccumulateRows(recurrentWeights, stride, 0, 2 * n, state, n, sum);
    for (int i = 0; i < n; ++i) {
        z[i] = SigmoidApprox(sum[i] * kWeightScale);
        resetState[i] = state[i] * SigmoidApprox(sum[n + i] * kWeightScale);
    }
    // The reset gate scales the old state before the recurrent weights of the
    // candidate see it.
    AccumulateRows(recurrentWeights, stride, 2 * n, n, resetState, n, sum + 2 * n);
    // The new state is written only after every sum has read the old one, so the in-place update
    // needs no copy.
    for (int i = 0; i < n; ++i) {
        float h = Activate(layer.activation, sum[2 * n + i] * kWeightScale);
        state[i] = z[i] * state[i] + (1.0f - z[i]) * h;
    }
}

void Widen(const int8_t* weights, int count, float* wide) {
    for (int i = 0; i < count; ++i) wide[i] = weights[i];
}

// The layers fit the widened copies and feed each other.
bool IsUsable(const RnnoiseModel& model) {
    if (!IsUsable(model.gru) || !IsUsable(model.inputDense) || !IsUsable(model.outputDense)) return false;
    // The output layer must have one neuron because CalcRnnoise writes it into a single float.
    return model.inputDense->inputs <= kMaxInputs && model.gru->inputs == model.inputDense->neurons &&
           model.outputDense->inputs == model.gru->neurons && model.outputDense->neurons == 1;
}

}  // namespace

int CalcDense(const DenseLayer* layer, float* output, const float* input) {
    if (!IsUsable(layer) || output == nullptr || input == nullptr) return 0;
    Dense(*layer, layer->inputWeights, output, input);
    return 1;
}

int CalcGru(const GruLayer* layer, float* state, const float* input) {
    if (!IsUsable(layer) || state == nullptr || input == nullptr) return 0;
    Gru(*layer, layer->inputWeights, layer->recurrentWeights, state, input);
    return 1;
}

int InitRnnoise(RnnoiseState* state) {
    if (state == nullptr) return 0;
    const RnnoiseModel model = {&kVadInputDense, &kVadGru, &kVadOutputDense};
    if (!IsUsable(model)) return 0;
    state->model = model;
    // The GRU matrices have 3 × neurons columns, one block per gate.
    const int gruValues = model.gru->inputs * 3 * model.gru->neurons;
    const int recurrentValues = model.gru->neurons * 3 * model.gru->neurons;
    Widen(model.inputDense->inputWeights, model.inputDense->inputs * model.inputDense->neurons, state->wide.inputDense);
    Widen(model.gru->inputWeights, gruValues, state->wide.gruInput);
    Widen(model.gru->recurrentWeights, recurrentValues, state->wide.gruRecurrent);
    Widen(model.outputDense->inputWeights, model.outputDense->inputs * model.outputDense->neurons,
          state->wide.outputDense);
    // A zero GRU state means the first hop starts the recurrence from rest.
    std::memset(state->gruState, 0, sizeof(state->gruState));
    return 1;
}

// Nothing to release: the widened weights live inside the state.
int FreeRnnoise(RnnoiseState*) { return 1; }

int CalcRnnoise(RnnoiseState* state, const float* features, float* probability) {
    if (state == nullptr || features == nullptr || probability == nullptr) return 0;
    const RnnoiseModel& model = state->model;
    // The model is checked again on each call, so a state whose model pointers are null returns 0.
    if (!IsUsable(model)) return 0;
    const WideWeights& wide = state->wide;
    float dense[kMaxNeurons];
    Dense(*model.inputDense, wide.inputDense, dense, features);
    // The GRU state is updated in place here and is what the output layer reads.
    Gru(*model.gru, wide.gruInput, wide.gruRecurrent, state->gruState, dense);
    Dense(*model.outputDense, wide.outputDense, probability, state->gruState);
    return 1;
}

}  // namespace rnnvad
