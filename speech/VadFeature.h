#pragma once

// Spectral features of one analysis frame for the voice-activity network:
// 20 band cepstra with their first and second differences over the last hops
// and a spectral-variability value, 33 values in all.

namespace rnnvad {

constexpr int kFrameSize = 512;      // samples under analysis (two hops)
constexpr int kHopSize = 256;        // new samples per analysed hop
constexpr int kFftOrder = 9;         // 2^9 = 512 points
constexpr int kBandCount = 20;
constexpr int kCepstrumRingRows = 8;
constexpr int kDeltaCount = 6;       // cepstra that get differences
constexpr int kFeatureCount = 33;
constexpr int kSpectrumBins = kFrameSize / 2 + 1;  // 0 Hz to half the rate

struct Complex {
    float re;
    float im;
};

// Bins 0..kFrameSize / 2 of a real signal's spectrum, as a row of real parts
// and one of imaginary parts.
struct Spectrum {
    float re[kSpectrumBins];
    float im[kSpectrumBins];
};

struct FeatureState {
    Spectrum spectrum;
    int initialised;
    float window[kFrameSize];
    float dct[kBandCount][kBandCount];  // [band][coefficient]
    int ringIndex;
    float cepstrumRing[kCepstrumRingRows][kBandCount];
    // Squared distances between the ring's rows; only the newest row's change.
    float ringDistance[kCepstrumRingRows][kCepstrumRingRows];
};

// Bin edges of the bands, in units of 4 FFT bins (31.25 Hz each at 16 kHz).
extern const int kBandEdges[kBandCount];

int InitFeature(FeatureState* state);
int FreeFeature(FeatureState* state);

// One 512-value frame of raw sample numbers to 33 features. *voiced becomes 0
// when the band energy is too small to say anything; then the features are all
// 0 and the cepstral ring keeps its rows.
int CalcFeature(FeatureState* state, const float* frame, float* features, int* voiced);

// In-place forward complex FFT of 2^order points (order 1..kFftOrder).
int CalcFft(Complex* buffer, int order);

// Forward FFT of kFrameSize real values: bins 0..kFrameSize / 2 of the
// spectrum, the same as CalcFft gives for them (the others mirror these). It
// takes a transform of half the size and allocates nothing.
int CalcRealFft(const float* input, Spectrum* spectrum);

}  // namespace rnnvad
