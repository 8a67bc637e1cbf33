// How alike two recordings of the same sound are after a lossy round trip (an AAC encoding
// decoded again): the normalized correlation of their first channels at the best shift within
// a search range, and that shift. Prints key=value figures; status 1 when a file is unreadable.
//   wav_correlate REFERENCE.wav OTHER.wav [MAX_SHIFT_FRAMES]
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool readFirstChannel(const char* path, std::vector<double>& out, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "wav_correlate: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    out.resize(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        out[static_cast<size_t>(i)] = frames[static_cast<size_t>(i) * info.channels];
    }
    rate = info.samplerate;
    return true;
}

// Correlation of a[i] with b[i + shift] over the frames both have.
double correlationAt(const std::vector<double>& a, const std::vector<double>& b, long shift) {
    double ab = 0, aa = 0, bb = 0;
    const long n = static_cast<long>(a.size());
    for (long i = 0; i < n; ++i) {
        const long j = i + shift;
        if (j < 0 || j >= static_cast<long>(b.size())) {
            continue;
        }
        ab += a[i] * b[j];
        aa += a[i] * a[i];
        bb += b[j] * b[j];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wav_correlate REFERENCE.wav OTHER.wav [MAX_SHIFT_FRAMES]\n");
        return 2;
    }
    const long maxShift = argc > 3 ? std::atol(argv[3]) : 2048;
    std::vector<double> reference, other;
    int referenceRate = 0, otherRate = 0;
    if (!readFirstChannel(argv[1], reference, referenceRate) ||
        !readFirstChannel(argv[2], other, otherRate)) {
        return 1;
    }
    double best = -2;
    long bestShift = 0;
    for (long shift = -maxShift; shift <= maxShift; ++shift) {
        const double c = correlationAt(reference, other, shift);
        if (c > best) {
            best = c;
            bestShift = shift;
        }
    }
    std::printf(
        "correlation=%.6f shift=%ld reference_frames=%zu other_frames=%zu "
        "reference_rate=%d other_rate=%d\n",
        best, bestShift, reference.size(), other.size(), referenceRate, otherRate);
    return 0;
}
