/*
 * Turns one frame of kFrameSize samples into the feature vector of a voice-activity model. The
 * frame is windowed, put through a real FFT that runs as a half-size complex one, pooled into
 * triangular bands, put on a floored log scale and turned into a cepstrum by a DCT. A
 * FeatureState, set up by InitFeature before any CalcFeature, carries the window, the DCT matrix
 * and a ring of recent cepstra with their pairwise distances, from which the deltas and the
 * variability feature come. The lookup tables are built on first use and only read after that.
 */
#include "speech/VadFeature.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rnnvad {

// Band edges in units of kBinsPerEdge bins: band b starts at bin 4·kBandEdges[b], so the last
// edge, 60, is bin 240, and no bin from 240 up feeds any band.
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
    // Halves 1 to 256 take 1 + 2 + … + 256 = 511 entries, hence kFrameSize - 1.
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

constexpr int kHalfSize = kFrameSize / 2;
constexpr int kHalfOrder = kFftOrder - 1;

// The real transform runs as a complex one of half the size on the even
// samples (real parts) and the odd ones (imaginary parts), kept as separate
// rows of real and imaginary parts so the butterflies run on whole vectors;
// the split step then parts the two spectra and joins them with the twiddles
// of the full size, exp(-2πi·k/512).
struct RealFftTables {
    float twiddleRe[kHalfSize - 1];  // stage with half-size h at h - 1 .. 2h - 2
    float twiddleIm[kHalfSize - 1];
    float splitRe[kHalfSize / 2 + 1];
    float splitIm[kHalfSize / 2 + 1];
    int bitReversed[kHalfSize];

    RealFftTables() {
        for (int half = 1; half < kHalfSize; half <<= 1) {
            for (int k = 0; k < half; ++k) {
                double angle = -kPi * k / half;
                twiddleRe[half - 1 + k] = static_cast<float>(std::cos(angle));
                twiddleIm[half - 1 + k] = static_cast<float>(std::sin(angle));
            }
        }
        for (int k = 0; k <= kHalfSize / 2; ++k) {
            double angle = -kPi * k / kHalfSize;
            splitRe[k] = static_cast<float>(std::cos(angle));
            splitIm[k] = static_cast<float>(std::sin(angle));
        }
        // Dropping the lowest bit of the 9-bit reversal gives the 8-bit one, because every i below
        // 256 has its top bit clear: 1 reverses to 256, and 256 >> 1 is 128. This line also builds
        // the full-size tables first.
        for (int i = 0; i < kHalfSize; ++i) bitReversed[i] = Tables().bitReversed[i] >> 1;
    }
};

const RealFftTables& RealTables() {
    static const RealFftTables tables;
    return tables;
}

// The first two stages at once: groups of four with the twiddles 1 and -i.
void FirstStages(float* re, float* im) {
    // The inputs already sit in bit-reversed order. Stage two joins pairs with the twiddles 1 and
    // -i, and -i·(r3 + i·i3) = i3 - i·r3, hence the crossed terms written to s + 1 and s + 3.
    for (int s = 0; s < kHalfSize; s += 4) {
        float r0 = re[s] + re[s + 1], i0 = im[s] + im[s + 1];
        float r1 = re[s] - re[s + 1], i1 = im[s] - im[s + 1];
        float r2 = re[s + 2] + re[s + 3], i2 = im[s + 2] + im[s + 3];
        float r3 = re[s + 2] - re[s + 3], i3 = im[s + 2] - im[s + 3];
        re[s] = r0 + r2;
        im[s] = i0 + i2;
        re[s + 2] = r0 - r2;
        im[s + 2] = i0 - i2;
        re[s + 1] = r1 + i3;
        im[s + 1] = i1 - r3;
        re[s + 3] = r1 - i3;
        im[s + 3] = i1 + r3;
    }
}

void Butterflies(const float* __restrict wr, const float* __restrict wi, float* __restrict ar, float* __restrict ai,
                 float* __restrict br, float* __restrict bi, int half) {
    // a and b are the lower and upper halves of one group and never overlap, which the restrict
    // qualifiers promise so that the loop can be vectorised.
    for (int k = 0; k < half; ++k) {
        float tr = br[k] * wr[k] - bi[k] * wi[k];
        float ti = br[k] * wi[k] + bi[k] * wr[k];
        br[k] = ar[k] - tr;
        bi[k] = ai[k] - ti;
        ar[k] = ar[k] + tr;
        ai[k] = ai[k] + ti;
    }
}

void HalfSizeFft(const RealFftTables& tables, float* re, float* im) {
    FirstStages(re, im);
    for (int half = 4; half < kHalfSize; half <<= 1) {
        const float* wr = tables.twiddleRe + half - 1;
        const float* wi = tables.twiddleIm + half - 1;
        for (int start = 0; start < kHalfSize; start += 2 * half) {
            Butterflies(wr, wi, re + start, im + start, re + start + half, im + start + half, half);
        }
    }
}

// Z = E + i·O, E and O the spectra of the even and the odd samples; then
// X(k) = E(k) + W^k·O(k) and X(N/2 - k) = conj(E(k) - W^k·O(k)), with Z(N/2)
// standing for Z(0).
void SplitPair(const RealFftTables& tables, const float* __restrict re, const float* __restrict im, int k, int m,
               float* __restrict outRe, float* __restrict outIm) {
    // Undoes Z = E + i·O: E(k) = (Z(k) + conj Z(m)) / 2 and O(k) = (Z(k) - conj Z(m)) / 2i, with m
    // = 256 - k.
    float evenRe = 0.5f * (re[k] + re[m]);
    float evenIm = 0.5f * (im[k] - im[m]);
    float oddRe = 0.5f * (im[k] + im[m]);
    float oddIm = -0.5f * (re[k] - re[m]);
    float tr = oddRe * tables.splitRe[k] - oddIm * tables.splitIm[k];
    float ti = oddRe * tables.splitIm[k] + oddIm * tables.splitRe[k];
    outRe[kHalfSize - k] = evenRe - tr;
    outIm[kHalfSize - k] = ti - evenIm;
    outRe[k] = evenRe + tr;
    outIm[k] = evenIm + ti;
}

void SplitSpectra(const RealFftTables& tables, const float* re, const float* im, Spectrum* spectrum) {
    // k = 0 gives the two real ends: with E(0) = re[0] and O(0) = im[0], X(0) = re[0] + im[0] and
    // X(256) = re[0] - im[0], both with an imaginary part of 0.
    SplitPair(tables, re, im, 0, 0, spectrum->re, spectrum->im);
    // Apart from the two ends every pair meets distinct bins, so the loop runs
    // on whole vectors.
    for (int k = 1; k < kHalfSize / 2; ++k) {
        SplitPair(tables, re, im, k, kHalfSize - k, spectrum->re, spectrum->im);
    }
    // The middle bin, where k and m are the same: both writes go to bin 128, and the second one is
    // kept.
    SplitPair(tables, re, im, kHalfSize / 2, kHalfSize / 2, spectrum->re, spectrum->im);
}

void BitReverse(const FftTables& tables, Complex* buffer, int order) {
    const int points = 1 << order;
    const int shift = kFftOrder - order;
    // Shifts the 9-bit reversal down to order bits: for order 4, index 1 becomes 256 >> 5 = 8.
    // Swapping only when i < j moves each pair once, and index 0 stays where it is.
    for (int i = 1; i < points; ++i) {
        int j = tables.bitReversed[i] >> shift;
        if (i < j) std::swap(buffer[i], buffer[j]);
    }
}

// How much of a bin's power goes to the band above, by the bin's place in its
// band.
struct BandShares {
    float upper[kSpectrumBins];

    BandShares() {
        for (int b = 0; b < kBandCount - 1; ++b) {
            // A bin at place j in a band of size bins sends j/size of its power to the band above.
            // In band 8 (bins 32 to 39, size 8), bin 34 sends a quarter up and keeps three
            // quarters.
            int size = kBinsPerEdge * (kBandEdges[b + 1] - kBandEdges[b]);
            int first = kBinsPerEdge * kBandEdges[b];
            for (int j = 0; j < size; ++j) upper[first + j] = static_cast<float>(j) / size;
        }
    }
};

const BandShares& Shares() {
    static const BandShares shares;
    return shares;
}

void BandEnergies(const Spectrum& spectrum, float* energy) {
    const float* upper = Shares().upper;
    std::fill(energy, energy + kBandCount, 0.0f);
    for (int b = 0; b < kBandCount - 1; ++b) {
        for (int bin = kBinsPerEdge * kBandEdges[b]; bin < kBinsPerEdge * kBandEdges[b + 1]; ++bin) {
            float power = spectrum.re[bin] * spectrum.re[bin] + spectrum.im[bin] * spectrum.im[bin];
            energy[b] += (1.0f - upper[bin]) * power;
            energy[b + 1] += upper[bin] * power;
        }
    }
    // The first and last bands each get only one side of a triangle, and doubling makes up for the
    // missing side.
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
        // follow ends each step equal to l, so each band lies at most 1.5 below the band before it
        // and at most 7 below the highest so far; log10(energy + 0.01) is never below -2. Raw
        // values of 0 and then -2 come out as 0 and -1.5.
        follow -= 1.5f;
        float l = std::log10(energy[b] + 0.01f);
        l = std::max(follow, l);
        l = std::max(logMax - 7.0f, l);
        logMax = std::max(logMax, l);
        follow = std::max(follow, l);
        // The sum is of raw energies, not logs; CalcFeature compares it with kSilentBandTotal.
        total += energy[b];
        logEnergy[b] = l;
    }
    return total;
}

// The other rows keep their distances to each other, so a new row costs seven
// distances rather than all 56.
void UpdateRingDistances(FeatureState* state, int row) {
    const float* c = state->cepstrumRing[row];
    for (int j = 0; j < kCepstrumRingRows; ++j) {
        if (j == row) continue;
        float distance = 0.0f;
        for (int k = 0; k < kBandCount; ++k) {
            float d = c[k] - state->cepstrumRing[j][k];
            distance += d * d;
        }
        state->ringDistance[row][j] = distance;
        state->ringDistance[j][row] = distance;
    }
}

float SpectralVariability(const FeatureState& state) {
    float sum = 0.0f;
    for (int i = 0; i < kCepstrumRingRows; ++i) {
        float minDistance = 1e15f;
        for (int j = 0; j < kCepstrumRingRows; ++j) {
            if (i == j) continue;
            minDistance = std::min(minDistance, state.ringDistance[i][j]);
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
    state->spectrum = Spectrum();
    for (int i = 0; i < kFrameSize / 2; ++i) {
        // The window is symmetric and mirrored from its first half: w(i) = sin(π/2 · sin²(π(i +
        // 0.5)/N)) with N = kFrameSize, the Vorbis power-complementary window.
        double s = std::sin(0.5 * kPi * (i + 0.5) / (kFrameSize / 2));
        float w = static_cast<float>(std::sin(0.5 * kPi * s * s));
        state->window[i] = w;
        state->window[kFrameSize - 1 - i] = w;
    }
    for (int b = 0; b < kBandCount; ++b) {
        for (int k = 0; k < kBandCount; ++k) {
            double c = std::cos((b + 0.5) * k * kPi / kBandCount);
            // A DCT-II basis with its k = 0 column scaled by √½, as in the orthonormal form.
            if (k == 0) c *= std::sqrt(0.5);
            state->dct[b][k] = static_cast<float>(c);
        }
    }
    state->ringIndex = 0;
    // Rows and distances start at zero, so the first voiced frames take zero cepstra as their
    // predecessors in the deltas and in the variability.
    std::memset(state->cepstrumRing, 0, sizeof(state->cepstrumRing));
    std::memset(state->ringDistance, 0, sizeof(state->ringDistance));
    state->initialised = 1;
    return 1;
}

int FreeFeature(FeatureState*) { return 1; }

int CalcFft(Complex* buffer, int order) {
    // Only orders 1 to kFftOrder are allowed, as the shared tables hold no more points. The
    // transform works in place and is not scaled.
    if (buffer == nullptr || order < 1 || order > kFftOrder) return 0;
    const int points = 1 << order;
    const FftTables& tables = Tables();
    BitReverse(tables, buffer, order);
    // The first stage's only twiddle is 1, so it needs no multiplications; the stages from half 2
    // on use the table.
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

int CalcRealFft(const float* input, Spectrum* spectrum) {
    if (input == nullptr || spectrum == nullptr) return 0;
    const RealFftTables& tables = RealTables();
    float re[kHalfSize];
    float im[kHalfSize];
    for (int n = 0; n < kHalfSize; ++n) {
        // Even samples become real parts and odd samples imaginary parts, each stored at its
        // bit-reversed place so that the in-place transform ends in natural order. The input must
        // hold kFrameSize samples, and the spectrum gets bins 0 to kHalfSize.
        const int at = tables.bitReversed[n];
        re[at] = input[2 * n];
        im[at] = input[2 * n + 1];
    }
    HalfSizeFft(tables, re, im);
    SplitSpectra(tables, re, im, spectrum);
    return 1;
}

int CalcFeature(FeatureState* state, const float* frame, float* features, int* voiced) {
    if (state == nullptr || !state->initialised || frame == nullptr || features == nullptr || voiced == nullptr) return 0;
    *voiced = 1;
    float windowed[kFrameSize];
    // Dividing by kFrameSize scales the unnormalised transform, and so also the energies that the
    // silence test reads.
    for (int i = 0; i < kFrameSize; ++i) windowed[i] = frame[i] * state->window[i] / kFrameSize;
    CalcRealFft(windowed, &state->spectrum);

    float energy[kBandCount];
    float logEnergy[kBandCount];
    BandEnergies(state->spectrum, energy);
    // A silent frame leaves the ring and ringIndex untouched, so the deltas of the next voiced
    // frame reach back past it.
    if (LogSpectrum(energy, logEnergy) < kSilentBandTotal) {
        *voiced = 0;
        std::fill(features, features + kFeatureCount, 0.0f);
        return 1;
    }

    float* c = state->cepstrumRing[state->ringIndex];
    Cepstrum(*state, logEnergy, c);
    UpdateRingDistances(state, state->ringIndex);
    // c1 and c2 are the two rows written before this one, so ringIndex may advance only after they
    // are read.
    const float* c1 = state->cepstrumRing[(state->ringIndex + kCepstrumRingRows - 1) % kCepstrumRingRows];
    const float* c2 = state->cepstrumRing[(state->ringIndex + kCepstrumRingRows - 2) % kCepstrumRingRows];
    state->ringIndex = (state->ringIndex + 1) % kCepstrumRingRows;

    // All bands are written first. The first kDeltaCount of them are then overwritten with the sum
    // of three frames, followed by the first differences c - c2 and the second differences c -
    // 2·c1 + c2, with the variability last.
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
