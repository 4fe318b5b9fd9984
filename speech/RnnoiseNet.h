#pragma once

#include <cstdint>

// The small recurrent network that turns the 33 features of a hop into a
// speech probability: a dense layer, a GRU and a dense output with a sigmoid.
// Weights and biases are int8 and scaled by 1/256 after the sums.

namespace rnnvad {

constexpr int kActivationTanh = 0;
constexpr int kActivationSigmoid = 1;
constexpr int kActivationRelu = 2;

constexpr int kInputDenseNeurons = 24;
constexpr int kGruNeurons = 24;
constexpr int kMaxNeurons = 24;

struct DenseLayer {
    const int8_t* bias;          // one per neuron
    const int8_t* inputWeights;  // input-major: weight of input j for neuron i at j * neurons + i
    int inputs;
    int neurons;
    int activation;
};

// Rows of 3 * neurons values: update gate, reset gate, candidate.
struct GruLayer {
    const int8_t* bias;
    const int8_t* inputWeights;
    const int8_t* recurrentWeights;
    int inputs;
    int neurons;
    int activation;
};

struct RnnoiseModel {
    const DenseLayer* inputDense;
    const GruLayer* gru;
    const DenseLayer* outputDense;
};

constexpr int kMaxInputs = 48;

// The bound layers' int8 weights as floats, widened once by InitRnnoise so the
// sums of every hop convert nothing; each sum is the same as over the int8
// values.
struct WideWeights {
    float inputDense[kMaxInputs * kMaxNeurons];
    float gruInput[kMaxNeurons * 3 * kMaxNeurons];
    float gruRecurrent[kMaxNeurons * 3 * kMaxNeurons];
    float outputDense[kMaxNeurons * kMaxNeurons];
};

struct RnnoiseState {
    RnnoiseModel model;
    float gruState[kGruNeurons];
    WideWeights wide;
};

float TanhApprox(float x);
float SigmoidApprox(float x);
float Relu(float x);

int CalcDense(const DenseLayer* layer, float* output, const float* input);
int CalcGru(const GruLayer* layer, float* state, const float* input);

// Binds the trained layers, widens their weights and clears the GRU state.
int InitRnnoise(RnnoiseState* state);
int FreeRnnoise(RnnoiseState* state);
int CalcRnnoise(RnnoiseState* state, const float* features, float* probability);

}  // namespace rnnvad
