// One thread polls the UDP socket and a wake-up eventfd, and ticks every 50 ms so that smoothing
// goes on and silence is noticed between packets.
#include "osc_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/program_name.h"

namespace emulator {
namespace {

constexpr int kTickMs = 50;
constexpr double kDropReportSeconds = 1.0;  // at most one line about dropped input a second
constexpr std::size_t kHistorySamples = 60 * 1000 / kTickMs;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

OscReceiver::OscReceiver(const OscReceiverConfig& config, ScoreBoard& board)
    : config_(config),
      board_(board),
      state_(config.source, board.get()),
      saveCalibrationTo_(config.saveCalibrationTo) {}

std::unique_ptr<OscReceiver> OscReceiver::start(const OscReceiverConfig& config, ScoreBoard& board,
                                                std::string& error) {
    std::unique_ptr<OscReceiver> receiver(new OscReceiver(config, board));
    const char* host = config.listenOnAllInterfaces ? "0.0.0.0" : "127.0.0.1";
    const std::string where = std::string(host) + ":" + std::to_string(config.port);
    receiver->fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    receiver->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (receiver->fd_ < 0 || receiver->wakeFd_ < 0) {
        error = "cannot create a socket: " + std::string(std::strerror(errno));
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(config.listenOnAllInterfaces ? INADDR_ANY : INADDR_LOOPBACK);
    address.sin_port = htons(config.port);
    if (::bind(receiver->fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot receive OSC on udp " + where + ": " + std::strerror(errno);
        return nullptr;
    }
    socklen_t size = sizeof address;
    ::getsockname(receiver->fd_, reinterpret_cast<sockaddr*>(&address), &size);
    receiver->port_ = ntohs(address.sin_port);
    receiver->snapshot_.status = "no data: no message yet";
    receiver->thread_ = std::thread([r = receiver.get()] { r->run(); });
    return receiver;
}

OscReceiver::~OscReceiver() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void OscReceiver::log(const std::string& line) const {
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s: osc: %s\n", programName(), line.c_str());
    }
}

std::string OscReceiver::recordBaseline(double seconds, const std::string& saveTo) {
    if (config_.source.preset != OscPreset::BandPower) {
        return "a resting baseline needs the band-power input (--osc-preset bandpower)";
    }
    if (!(seconds > 0.0) || saveTo.empty()) {
        return "a baseline needs a file and a time above 0 s";
    }
    std::lock_guard<std::mutex> lock(requestMutex_);
    baselineRequest_ = BaselineRequest{seconds, saveTo};
    return {};
}

OscSnapshot OscReceiver::snapshot() const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

void OscReceiver::run() {
    const auto start = std::chrono::steady_clock::now();
    // One byte more than the limit, so a larger datagram shows as larger without being kept.
    std::vector<std::uint8_t> packet(kMaxOscPacketBytes + 1);
    std::string status;
    std::size_t droppedReported = 0;
    std::size_t acceptedBefore = 0;
    double lastDropReport = -kDropReportSeconds;
    double rateWindowStart = 0.0;
    double rate = 0.0;
    bool calibrationSaved = false;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, kTickMs) < 0 && errno != EINTR) {
            log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(requestMutex_);
            if (baselineRequest_) {
                state_.startCalibration(baselineRequest_->seconds);
                saveCalibrationTo_ = baselineRequest_->saveTo;
                calibrationSaved = false;
                baselineRequest_.reset();
                log("recording a resting baseline for " +
                    std::to_string(static_cast<int>(state_.calibrationSeconds())) + " s");
            }
        }
        const auto woke = std::chrono::steady_clock::now();
        const double now = secondsSince(start);
        const std::size_t acceptedBeforeDrain = state_.accepted();
        // Drains what is queued, bounded so the tick below still runs under a flood.
        for (int i = 0; i < 256 && fds[0].revents != 0; ++i) {
            const ssize_t got = ::recv(fd_, packet.data(), packet.size(), MSG_TRUNC);
            if (got < 0) {
                break;
            }
            state_.receivePacket(packet.data(), static_cast<std::size_t>(got), now);
        }
        const bool arrived = state_.accepted() != acceptedBeforeDrain;
        state_.advance(now);
        if (state_.anyData()) {
            const Scores smoothed = state_.smoothed();
            for (const ScoreName score :
                 {ScoreName::Excitement, ScoreName::Engagement, ScoreName::Valence}) {
                if (state_.hasData(score)) {
                    Scores copy = smoothed;
                    board_.set(score, scoreOf(copy, score));
                }
            }
            if (arrived) {
                board_.noteArrival(woke);
            }
        }
        if (now - rateWindowStart >= 1.0) {
            rate =
                static_cast<double>(state_.accepted() - acceptedBefore) / (now - rateWindowStart);
            acceptedBefore = state_.accepted();
            rateWindowStart = now;
        }
        const OscDrops& drops = state_.drops();
        if (drops.total() != droppedReported && now - lastDropReport >= kDropReportSeconds) {
            log("dropped input so far: " + drops.describe());
            droppedReported = drops.total();
            lastDropReport = now;
        }
        if (!calibrationSaved && state_.calibration() && state_.calibrationSeconds() > 0.0) {
            calibrationSaved = true;
            const std::string problem = saveProfile(*state_.calibration(), saveCalibrationTo_);
            log(problem.empty() ? "resting baseline recorded and saved to " + saveCalibrationTo_ +
                                      "; scoring against it"
                                : problem + "; scoring against the baseline anyway");
        }
        const std::string nowStatus = state_.status();
        if (nowStatus != status) {
            status = nowStatus;
            log(status);
        }
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        snapshot_.status = status;
        snapshot_.latest = state_.latest();
        snapshot_.smoothed = state_.smoothed();
        snapshot_.contact = state_.contact();
        snapshot_.messagesPerSecond = rate;
        snapshot_.dropped = drops.total();
        snapshot_.secondsSinceMessage =
            state_.lastAcceptedAt() < 0.0 ? -1.0 : now - state_.lastAcceptedAt();
        const Scores smoothed = state_.smoothed();
        const float samples[] = {smoothed.excitement, smoothed.engagement, smoothed.valence};
        for (std::size_t i = 0; i < 3; ++i) {
            std::vector<float>& line = snapshot_.history[i];
            if (line.size() == kHistorySamples) {
                line.erase(line.begin());
            }
            line.push_back(samples[i]);
        }
    }
}

}  // namespace emulator
