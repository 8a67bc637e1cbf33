// Compares what a program wrote to a WAV file with a 16-bit recording of what the sound server
// played. The file is rounded to 16 bits as the server does; then runs of silence are taken out
// of both, since a busy machine makes the server insert silence (underruns) that the program
// never wrote. After aligning their first sounds, each 1024-frame window of the file is looked
// for in the recording near where the previous one was found; a window not found there is
// excused when the recording had such a silence nearby. The comparison ends where the recording
// no longer holds the whole search. Prints key=value figures.
//   wav_match FILE.wav RECORDING.wav   (WAV_MATCH_DEBUG=1: each window on standard error)
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Relative to the file's loudest sample: the first sample this loud is the first sound, and
// windows quieter than this are not compared.
constexpr float kOnset = 0.1f;
constexpr float kQuietRms = 0.02f;
constexpr long kWindow = 1024;
constexpr long kSearch = 512;    // how far a window may move from the previous one's place
constexpr long kSilentRun = 32;  // this many zero samples in a row are silence, taken out

// As PulseAudio turns float samples into 16-bit ones, read back as sox and libsndfile do.
void roundTo16Bits(std::vector<float>& x) {
    for (float& s : x) {
        s = static_cast<float>(std::lrint(std::clamp(s, -1.f, 1.f) * 32767.f)) / 32768.f;
    }
}

// Removes every run of at least kSilentRun zeros; returns where each run was, in the result.
std::vector<long> squeezeSilence(std::vector<float>& x) {
    std::vector<float> kept;
    kept.reserve(x.size());
    std::vector<long> runs;
    size_t i = 0;
    while (i < x.size()) {
        size_t end = i;
        while (end < x.size() && x[end] == 0.f) {
            ++end;
        }
        if (end - i >= static_cast<size_t>(kSilentRun)) {
            runs.push_back(static_cast<long>(kept.size()));
        } else {
            kept.insert(kept.end(), x.begin() + static_cast<long>(i),
                        x.begin() + static_cast<long>(end));
        }
        if (end < x.size()) {
            kept.push_back(x[end]);
        }
        i = end + 1;
    }
    x.swap(kept);
    return runs;
}

bool readFirstChannel(const char* path, std::vector<float>& out, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "wav_match: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    out.resize(static_cast<size_t>(info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i) {
        out[static_cast<size_t>(i)] = all[static_cast<size_t>(i * info.channels)];
    }
    rate = info.samplerate;
    return true;
}

float peak(const std::vector<float>& x) {
    float loudest = 0;
    for (float s : x) {
        loudest = std::max(loudest, std::fabs(s));
    }
    return loudest;
}

long firstSound(const std::vector<float>& x, float level) {
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > level) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

double dot(const float* a, const float* b, long n) {
    double sum = 0;
    for (long i = 0; i < n; ++i) {
        sum += static_cast<double>(a[i]) * b[i];
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wav_match FILE.wav RECORDING.wav\n");
        return 2;
    }
    std::vector<float> file, rec;
    int fileRate = 0, recRate = 0;
    if (!readFirstChannel(argv[1], file, fileRate) || !readFirstChannel(argv[2], rec, recRate)) {
        return 1;
    }
    const double fileSeconds = static_cast<double>(file.size()) / fileRate;
    const double recSeconds = static_cast<double>(rec.size()) / recRate;
    roundTo16Bits(file);
    const std::vector<long> fileSilences = squeezeSilence(file);
    const std::vector<long> recSilences = squeezeSilence(rec);
    const float filePeak = peak(file);
    const long fileOnset = firstSound(file, kOnset * filePeak);
    const long recOnset = firstSound(rec, kOnset * filePeak);
    if (filePeak == 0 || fileOnset < 0 || recOnset < 0 || fileRate != recRate) {
        std::printf("file_rate=%d rec_rate=%d file_onset=%ld rec_onset=%ld windows=0\n", fileRate,
                    recRate, fileOnset, recOnset);
        return 0;
    }
    const long firstLag = recOnset - fileOnset;
    long lag = firstLag, minLag = firstLag, maxLag = firstLag;
    // A window that does not match is excused when the recording had a silence where it was
    // looked for: the server's underrun, with its lost samples.
    int windows = 0, matched = 0, excused = 0;
    double fileEnergy = 0, recEnergy = 0;
    long lastMatchedEnd = recOnset;
    auto recordingSilenceNear = [&](long from, long to) {
        auto it = std::lower_bound(recSilences.begin(), recSilences.end(), from);
        return it != recSilences.end() && *it <= to;
    };
    const long recSize = static_cast<long>(rec.size());
    for (long start = fileOnset; start + kWindow <= static_cast<long>(file.size());
         start += kWindow) {
        if (start + lag + kSearch + kWindow > recSize) {
            // The recording ends inside this window's search: a clarinet note is periodic, so
            // the part still searched would offer a false match a few periods away.
            break;
        }
        const float* a = file.data() + start;
        const double aa = dot(a, a, kWindow);
        if (std::sqrt(aa / kWindow) < kQuietRms * filePeak) {
            continue;
        }
        double best = -2;
        long bestLag = lag;
        for (long l = lag - kSearch; l <= lag + kSearch; ++l) {
            if (start + l < 0 || start + l + kWindow > recSize) {
                continue;
            }
            const float* b = rec.data() + start + l;
            const double bb = dot(b, b, kWindow);
            const double c = bb > 0 ? dot(a, b, kWindow) / std::sqrt(aa * bb) : 0;
            if (c > best) {
                best = c;
                bestLag = l;
            }
        }
        if (best < -1) {
            continue;  // no place in the recording to compare with
        }
        if (std::getenv("WAV_MATCH_DEBUG") != nullptr) {
            std::fprintf(stderr, "window at %ld: lag %ld correlation %.4f\n", start, bestLag, best);
        }
        ++windows;
        if (best < 0.95 &&
            recordingSilenceNear(start + lag - kSearch, start + lag + kWindow + kSearch)) {
            ++excused;
        }
        if (best >= 0.95) {
            ++matched;
            lag = bestLag;
            minLag = std::min(minLag, lag);
            maxLag = std::max(maxLag, lag);
            const float* b = rec.data() + start + lag;
            fileEnergy += aa;
            recEnergy += dot(b, b, kWindow);
            lastMatchedEnd = start + lag + kWindow;
        }
    }
    // Silences inside the sound compared (not the recording's lead-in or its tail after the
    // program ended) that the file does not have: the server's underruns.
    auto inside = [](const std::vector<long>& at, long from, long to) {
        return std::count_if(at.begin(), at.end(), [&](long p) { return p > from && p < to; });
    };
    const long underruns = std::max(
        0L, static_cast<long>(inside(recSilences, recOnset, lastMatchedEnd)) -
                static_cast<long>(inside(fileSilences, fileOnset, static_cast<long>(file.size()))));
    std::printf(
        "underruns=%ld file_rate=%d file_peak=%.5f file_seconds=%.3f rec_seconds=%.3f "
        "file_silences=%zu "
        "rec_silences=%zu file_onset=%ld rec_onset=%ld windows=%d matched=%d excused=%d "
        "unexplained=%d lag_first=%ld lag_spread=%ld level_ratio=%.4f\n",
        underruns, fileRate, filePeak, fileSeconds, recSeconds, fileSilences.size(),
        recSilences.size(), fileOnset, recOnset, windows, matched, excused,
        windows - matched - excused, firstLag, std::max(maxLag - firstLag, firstLag - minLag),
        fileEnergy > 0 ? std::sqrt(recEnergy / fileEnergy) : 0.0);
    return 0;
}
