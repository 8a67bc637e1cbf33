// Listens for OSC over UDP and keeps the score board on the latest smoothed scores. Runs on its
// own thread; diagnostics go to the log as single lines, rate-limited.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/latency_stats.h"
#include "core/score_board.h"
#include "osc_score_state.h"

namespace emulator {

struct OscReceiverConfig {
    std::uint16_t port = 5000;  // 0 picks a free one
    bool listenOnAllInterfaces = false;
    OscSourceConfig source;
    std::string saveCalibrationTo;                // where a recorded baseline goes, when recording
    std::function<void(const std::string&)> log;  // defaults to stderr
};

// What a front end shows.
struct OscSnapshot {
    std::string status;
    Scores latest;
    Scores smoothed;
    std::array<bool, 3> hasData{};  // per score, excitement first: false while it holds
    std::array<int, kSensorCount> contact{};
    double messagesPerSecond = 0.0;
    double secondsSinceMessage = -1.0;  // < 0 before the first
    OscDrops drops;                     // so far
    // The smoothed and the raw scores of the last minute, oldest first, one sample every
    // kHistoryStepSeconds whatever the message rate; the last sample is the present.
    std::array<std::vector<float>, 3> history;
    std::array<std::vector<float>, 3> rawHistory;
    // Stages measured on the receiver thread: a packet's wait in the network stack until the
    // receiver reads it; from reading to the scores on the board; and the time between
    // arrivals, which is the sender's own pace.
    LatencySummary inSocket;
    LatencySummary readToBoard;
    LatencySummary betweenArrivals;
    double smoothingSeconds = 0.0;  // the time constant in use; 0 is off
};

constexpr double kHistoryStepSeconds = 0.05;

class OscReceiver {
public:
    // nullptr with error set when the port cannot be bound.
    static std::unique_ptr<OscReceiver> start(const OscReceiverConfig& config, ScoreBoard& board,
                                              std::string& error);
    ~OscReceiver();

    OscReceiver(const OscReceiver&) = delete;
    OscReceiver& operator=(const OscReceiver&) = delete;

    std::uint16_t port() const { return port_; }
    OscSnapshot snapshot() const;
    // Any thread: records a resting baseline over `seconds`, saves it to `saveTo` and scores
    // against it. Empty on success, else why not (band-power input only).
    std::string recordBaseline(double seconds, const std::string& saveTo);

private:
    enum class Wake { Input, Tick, Stop };

    OscReceiver(const OscReceiverConfig& config, ScoreBoard& board);
    // The receiver thread: wait, read, smooth, publish, report, until stopped.
    void run();
    Wake waitForInputOrTick();
    void takeBaselineRequest();
    // Reads what is queued, bounded so the tick still runs under a flood; true when a message
    // was read.
    bool readPackets(double now);
    void publishScores(bool arrived, std::chrono::steady_clock::time_point woke);
    // The message rate, and to the log: drops, a recorded baseline saved, status changes.
    void report(double now);
    void measureRate(double now);
    void reportDrops(double now);
    void saveRecordedBaseline();
    void reportStatus();
    void publishSnapshot(double now);
    void sampleHistory(double now);
    void measureStages(std::chrono::steady_clock::time_point woke);
    void log(const std::string& line) const;

    OscReceiverConfig config_;
    ScoreBoard& board_;
    OscScoreState state_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex snapshotMutex_;
    OscSnapshot snapshot_;
    // A baseline asked for from another thread, taken at the receiver's next tick.
    struct BaselineRequest {
        double seconds;
        std::string saveTo;
    };
    std::mutex requestMutex_;
    std::optional<BaselineRequest> baselineRequest_;
    // Receiver thread only.
    std::string saveCalibrationTo_;
    bool calibrationSaved_ = false;
    std::vector<std::uint8_t> packet_;
    LatencyStats inSocket_;
    LatencyStats readToBoard_;
    LatencyStats betweenArrivals_;
    std::optional<std::chrono::steady_clock::time_point> lastArrival_;
    double nextHistorySampleAt_ = 0.0;
    double nextSummaryAt_ = 0.0;
    std::string status_;  // as last logged
    std::size_t droppedReported_ = 0;
    double lastDropReport_;
    double rateWindowStart_ = 0.0;
    std::size_t acceptedAtWindowStart_ = 0;
    double rate_ = 0.0;
    std::thread thread_;
};

}  // namespace emulator
