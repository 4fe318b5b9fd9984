#include "speech/VadFeature.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rnnvad {

const int kBandEdges[kBandCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 34, 40, 48, 60};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBinsPerEdge = 4;
constexpr float kCepstrumScale = 0.30151135f;
constexpr float kSilentBandTotal = 0.04f;

// The twiddle factors of every butterfly stage laid out one stage after the
// other (stage with half-size h at h - 1 .. 2h - 2: exp(-πi·k/h)), and the
// bit-reversed order of 512 points; built once, then shared read-only.
struct FftTables {
    Complex twiddles[kFrameSize - 1];
    int bitReversed[kFrameSize];

    FftTables() {
        for (int half = 1; half < kFrameSize; half <<= 1) {
            for (int k = 0; k < half; ++k) {
                double angle = -kPi * k / half;
                twiddles[half - 1 + k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
            }
        }
        for (int i = 0; i < kFrameSize; ++i) {
            int r = 0;
            for (int bit = 0; bit < kFftOrder; ++bit) r |= ((i >> bit) & 1) << (kFftOrder - 1 - bit);
            bitReversed[i] = r;
        }
    }
};

const FftTables& Tables() {
    static const FftTables tables;
    return tables;
}

void BitReverse(const FftTables& tables, Complex* buffer, int order) {
    const int points = 1 << order;
    const int shift = kFftOrder - order;
    for (int i = 1; i < points; ++i) {
        int j = tables.bitReversed[i] >> shift;
        if (i < j) std::swap(buffer[i], buffer[j]);
    }
}

void BandEnergies(const Complex* fft, float* energy) {
    std::fill(energy, energy + kBandCount, 0.0f);
    for (int b = 0; b < kBandCount - 1; ++b) {
        int size = kBinsPerEdge * (kBandEdges[b + 1] - kBandEdges[b]);
        int first = kBinsPerEdge * kBandEdges[b];
        for (int j = 0; j < size; ++j) {
            const Complex& bin = fft[first + j];
            float power = bin.re * bin.re + bin.im * bin.im;
            float frac = static_cast<float>(j) / size;
            energy[b] += (1.0f - frac) * power;
            energy[b + 1] += frac * power;
        }
    }
    energy[0] *= 2.0f;
    energy[kBandCount - 1] *= 2.0f;
}

// Log band energies with the floor that follows the spectrum downwards, so a
// steep roll-off never produces huge negative values. Returns the plain sum.
float LogSpectrum(const float* energy, float* logEnergy) {
    float logMax = -2.0f;
    float follow = -2.0f;
    float total = 0.0f;
    for (int b = 0; b < kBandCount; ++b) {
        follow -= 1.5f;
        float l = std::log10(energy[b] + 0.01f);
        l = std::max(follow, l);
        l = std::max(logMax - 7.0f, l);
        logMax = std::max(logMax, l);
        follow = std::max(follow, l);
        total += energy[b];
        logEnergy[b] = l;
    }
    return total;
}

float SpectralVariability(const FeatureState& state) {
    float sum = 0.0f;
    for (int i = 0; i < kCepstrumRingRows; ++i) {
        float minDistance = 1e15f;
        for (int j = 0; j < kCepstrumRingRows; ++j) {
            if (i == j) continue;
            float distance = 0.0f;
            for (int k = 0; k < kBandCount; ++k) {
                float d = state.cepstrumRing[i][k] - state.cepstrumRing[j][k];
                distance += d * d;
            }
            minDistance = std::min(minDistance, distance);
        }
        sum += minDistance;
    }
    return sum / kCepstrumRingRows - 2.1f;
}

void Cepstrum(const FeatureState& state, const float* logEnergy, float* cepstrum) {
    for (int k = 0; k < kBandCount; ++k) {
        float sum = 0.0f;
        for (int b = 0; b < kBandCount; ++b) sum += logEnergy[b] * state.dct[b][k];
        cepstrum[k] = kCepstrumScale * sum;
    }
    cepstrum[0] -= 12.0f;
    cepstrum[1] -= 4.0f;
}

}  // namespace

int InitFeature(FeatureState* state) {
    if (state == nullptr) return 0;
    std::memset(state->fft, 0, sizeof(state->fft));
    for (int i = 0; i < kFrameSize / 2; ++i) {
        double s = std::sin(0.5 * kPi * (i + 0.5) / (kFrameSize / 2));
        float w = static_cast<float>(std::sin(0.5 * kPi * s * s));
        state->window[i] = w;
        state->window[kFrameSize - 1 - i] = w;
    }
    for (int b = 0; b < kBandCount; ++b) {
        for (int k = 0; k < kBandCount; ++k) {
            double c = std::cos((b + 0.5) * k * kPi / kBandCount);
            if (k == 0) c *= std::sqrt(0.5);
            state->dct[b][k] = static_cast<float>(c);
        }
    }
    state->ringIndex = 0;
    std::memset(state->cepstrumRing, 0, sizeof(state->cepstrumRing));
    state->initialised = 1;
    return 1;
}

int FreeFeature(FeatureState*) { return 1; }

int CalcFft(Complex* buffer, int order) {
    if (buffer == nullptr || order < 1 || order > kFftOrder) return 0;
    const int points = 1 << order;
    const FftTables& tables = Tables();
    BitReverse(tables, buffer, order);
    for (int start = 0; start < points; start += 2) {
        Complex a = buffer[start];
        Complex b = buffer[start + 1];
        buffer[start] = {a.re + b.re, a.im + b.im};
        buffer[start + 1] = {a.re - b.re, a.im - b.im};
    }
    for (int half = 2; half < points; half <<= 1) {
        const Complex* w = tables.twiddles + half - 1;
        for (int start = 0; start < points; start += 2 * half) {
            Complex* a = buffer + start;
            Complex* b = a + half;
            for (int k = 0; k < half; ++k) {
                float tr = b[k].re * w[k].re - b[k].im * w[k].im;
                float ti = b[k].re * w[k].im + b[k].im * w[k].re;
                b[k] = {a[k].re - tr, a[k].im - ti};
                a[k] = {a[k].re + tr, a[k].im + ti};
            }
        }
    }
    return 1;
}

int CalcFeature(FeatureState* state, const float* frame, float* features, int* voiced) {
    if (state == nullptr || !state->initialised || frame == nullptr || features == nullptr || voiced == nullptr) return 0;
    *voiced = 1;
    for (int i = 0; i < kFrameSize; ++i) state->fft[i] = {frame[i] * state->window[i] / kFrameSize, 0.0f};
    CalcFft(state->fft, kFftOrder);

    float energy[kBandCount];
    float logEnergy[kBandCount];
    BandEnergies(state->fft, energy);
    if (LogSpectrum(energy, logEnergy) < kSilentBandTotal) {
        *voiced = 0;
        std::fill(features, features + kFeatureCount, 0.0f);
        return 1;
    }

    float* c = state->cepstrumRing[state->ringIndex];
    Cepstrum(*state, logEnergy, c);
    const float* c1 = state->cepstrumRing[(state->ringIndex + kCepstrumRingRows - 1) % kCepstrumRingRows];
    const float* c2 = state->cepstrumRing[(state->ringIndex + kCepstrumRingRows - 2) % kCepstrumRingRows];
    state->ringIndex = (state->ringIndex + 1) % kCepstrumRingRows;

    for (int k = 0; k < kBandCount; ++k) features[k] = c[k];
    for (int k = 0; k < kDeltaCount; ++k) {
        features[k] = c[k] + c1[k] + c2[k];
        features[kBandCount + k] = c[k] - c2[k];
        features[kBandCount + kDeltaCount + k] = c[k] - 2.0f * c1[k] + c2[k];
    }
    features[kFeatureCount - 1] = SpectralVariability(*state);
    return 1;
}

}  // namespace rnnvad
