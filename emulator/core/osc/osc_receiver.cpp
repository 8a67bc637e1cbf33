// One thread polls the UDP socket and a wake-up eventfd, and ticks every 50 ms so that smoothing
// goes on and silence is noticed between packets.
#include "osc_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "core/program_name.h"

namespace emulator {
namespace {

// Receives OSC datagrams on a background thread and turns them into scores on the board and a
// snapshot for other threads. start() opens the descriptors and launches the thread last; each
// pass of the loop then waits, takes a pending baseline request, reads queued packets into the
// score state, advances it, publishes and reports. Other threads reach the loop through one mutex
// for the baseline request, another for the snapshot, and an eventfd that the destructor writes to
// end it. The score state has no lock, so once the thread runs it belongs to that thread.
constexpr int kTickMs = 50;
constexpr double kDropReportSeconds = 1.0;  // at most one line about dropped input a second
// 60 s at 0.05 s a sample makes 1200 samples per history line.
constexpr auto kHistorySamples = static_cast<std::size_t>(60.0 / kHistoryStepSeconds);

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double msBetween(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The kernel stamps a datagram with the wall clock as it arrives; so is the read compared.
double wallClockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The arrival stamp of a datagram read with recvmsg, in wall-clock ms; < 0 when there is none.
double arrivalStampMs(msghdr& header) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp{};
            // Copied rather than read through a cast pointer, because control data need not be
            // aligned for a timespec.
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return static_cast<double>(stamp.tv_sec) * 1e3 +
                   static_cast<double>(stamp.tv_nsec) / 1e6;
        }
    }
    return -1.0;
}

}  // namespace

// The packet buffer is one byte larger than the limit, so a larger datagram shows as larger
// without being kept.
OscReceiver::OscReceiver(const OscReceiverConfig& config, ScoreBoard& board)
    : config_(config),
      board_(board),
      state_(config.source, board.get()),
      saveCalibrationTo_(config.saveCalibrationTo),
      packet_(kMaxOscPacketBytes + 1),
      lastDropReport_(-kDropReportSeconds) {}

std::unique_ptr<OscReceiver> OscReceiver::start(const OscReceiverConfig& config, ScoreBoard& board,
                                                std::string& error) {
    // The constructor is private, so std::make_unique could not call it. From here on an early
    // return lets the destructor close whichever descriptors were opened.
    std::unique_ptr<OscReceiver> receiver(new OscReceiver(config, board));
    const char* host = config.listenOnAllInterfaces ? "0.0.0.0" : "127.0.0.1";
    const std::string where = std::string(host) + ":" + std::to_string(config.port);
    // Non-blocking matters: readPackets() reads until recvmsg fails, and a blocking socket would
    // hang there once the queue is empty.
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
    // Arrival stamps measure a packet's wait before the receiver reads it; without them that
    // stage is simply not shown.
    const int one = 1;
    ::setsockopt(receiver->fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    // With port 0 the kernel chooses the port at bind, so the real one is read back for port().
    socklen_t size = sizeof address;
    ::getsockname(receiver->fd_, reinterpret_cast<sockaddr*>(&address), &size);
    receiver->port_ = ntohs(address.sin_port);
    // Set before the thread exists, so a snapshot() taken ahead of the first pass already has a
    // status and needs no lock here.
    receiver->snapshot_.status = "no data: no message yet";
    // Last step, since run() uses the descriptors and the snapshot set up above. The raw pointer
    // stays valid when the unique_ptr is moved, and the destructor joins the thread before the
    // object goes.
    receiver->thread_ = std::thread([r = receiver.get()] { r->run(); });
    return receiver;
}

// Wakes and joins the thread before closing anything, because the loop still polls both
// descriptors until it returns. After a failed start() there is no thread, and a descriptor may
// still be -1; both cases are skipped.
OscReceiver::~OscReceiver() {
    if (thread_.joinable()) {
        // An eventfd takes writes of eight bytes, hence the 64-bit value.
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

// The loop's own methods call this, so a configured callback runs on the receiver thread and its
// running time delays the next read.
void OscReceiver::log(const std::string& line) const {
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s: osc: %s\n", programName(), line.c_str());
    }
}

// Only files a request, which the loop picks up on its next pass. An empty result therefore means
// accepted, not recorded or saved; the outcome goes to the log. A second request made before the
// pickup replaces the first.
std::string OscReceiver::recordBaseline(double seconds, const std::string& saveTo) {
    if (config_.source.preset != OscPreset::BandPower) {
        return "a resting baseline needs the band-power input (--osc-preset bandpower)";
    }
    // Written as a negated comparison so that NaN is refused too.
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
    for (;;) {
        const Wake wake = waitForInputOrTick();
        if (wake == Wake::Stop) {
            return;
        }
        takeBaselineRequest();
        // One time stands for every packet read in this pass, and the latency stages and the
        // board's arrival time are measured from it.
        const auto woke = std::chrono::steady_clock::now();
        const double now = secondsSince(start);
        const bool arrived = wake == Wake::Input && readPackets(now);
        // Runs on ticks as well, as silence would otherwise go unnoticed until another packet
        // came. It must precede publishing, which uses the freshness and smoothed values set here.
        state_.advance(now);
        publishScores(arrived, woke);
        if (arrived) {
            measureStages(woke);
        }
        // Comes before the snapshot, which copies the status and rate that this updates.
        report(now);
        publishSnapshot(now);
    }
}

OscReceiver::Wake OscReceiver::waitForInputOrTick() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // A signal interrupting the wait is not a failure: revents keep their initial zeros and the
    // pass counts as a tick.
    if (::poll(fds, 2, kTickMs) < 0 && errno != EINTR) {
        log(std::string("poll failed: ") + std::strerror(errno));
        return Wake::Stop;
    }
    // Checked ahead of the socket, so steady input cannot put off stopping.
    if (fds[1].revents != 0) {
        return Wake::Stop;
    }
    return fds[0].revents != 0 ? Wake::Input : Wake::Tick;
}

void OscReceiver::takeBaselineRequest() {
    std::lock_guard<std::mutex> lock(requestMutex_);
    if (!baselineRequest_) {
        return;
    }
    state_.startCalibration(baselineRequest_->seconds);
    saveCalibrationTo_ = baselineRequest_->saveTo;
    // Lets saveRecordedBaseline() write once more, this time for the new recording.
    calibrationSaved_ = false;
    baselineRequest_.reset();
    log("recording a resting baseline for " +
        std::to_string(static_cast<int>(state_.calibrationSeconds())) + " s");
}

bool OscReceiver::readPackets(double now) {
    // Comparing the accepted count means that packets holding only refused or unmatched messages
    // do not count as an arrival.
    const std::size_t acceptedBefore = state_.accepted();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    // At most 256 datagrams a pass; what remains stays queued and makes the next poll return at
    // once.
    for (int i = 0; i < 256; ++i) {
        iovec data{packet_.data(), packet_.size()};
        // Rebuilt for each datagram, because recvmsg overwrites the control length with what it
        // delivered.
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // MSG_TRUNC makes the result the datagram's full length, which can exceed the buffer. Only
        // a size within the buffer is backed by that many received bytes.
        const ssize_t got = ::recvmsg(fd_, &header, MSG_TRUNC);
        // Normally the queue is empty here; any other error also ends this batch. An empty
        // datagram returns 0 and is still passed on.
        if (got < 0) {
            break;
        }
        const double stampMs = arrivalStampMs(header);
        if (stampMs >= 0.0) {
            inSocket_.add(wallClockMs() - stampMs);
        }
        state_.receivePacket(packet_.data(), static_cast<std::size_t>(got), now);
    }
    return state_.accepted() != acceptedBefore;
}

// Only the scores that have data; the others keep what the board holds. The arrival goes in
// with them, so the state sent for this change is measured from it.
void OscReceiver::publishScores(bool arrived, std::chrono::steady_clock::time_point woke) {
    if (!state_.anyData()) {
        return;
    }
    const std::array<bool, 3> withData{state_.hasData(ScoreName::Excitement),
                                       state_.hasData(ScoreName::Engagement),
                                       state_.hasData(ScoreName::Valence)};
    // On a tick no arrival time is passed, since the change comes from smoothing alone and not
    // from a packet.
    board_.set(state_.smoothed(), withData,
               arrived ? std::optional<std::chrono::steady_clock::time_point>(woke) : std::nullopt);
}

void OscReceiver::measureStages(std::chrono::steady_clock::time_point woke) {
    readToBoard_.add(msBetween(woke, std::chrono::steady_clock::now()));
    // The first arrival has nothing to be measured against. Packets read in the same pass count as
    // one arrival.
    if (lastArrival_) {
        betweenArrivals_.add(msBetween(*lastArrival_, woke));
    }
    lastArrival_ = woke;
}

void OscReceiver::report(double now) {
    measureRate(now);
    reportDrops(now);
    saveRecordedBaseline();
    reportStatus();
}

void OscReceiver::measureRate(double now) {
    // The window closes on the first pass at or after one second, so the count is divided by its
    // real length: 120 messages in 1.05 s give about 114 a second.
    if (now - rateWindowStart_ >= 1.0) {
        rate_ = static_cast<double>(state_.accepted() - acceptedAtWindowStart_) /
                (now - rateWindowStart_);
        acceptedAtWindowStart_ = state_.accepted();
        rateWindowStart_ = now;
    }
}

void OscReceiver::reportDrops(double now) {
    const OscDrops& drops = state_.drops();
    // Drops that come sooner than a second after the last line are not lost: the total still
    // differs from the reported one, so a later pass logs them. The last report time starts at -1
    // s, which lets the first drop be logged at once.
    if (drops.total() != droppedReported_ && now - lastDropReport_ >= kDropReportSeconds) {
        log("dropped input so far: " + drops.describe());
        droppedReported_ = drops.total();
        lastDropReport_ = now;
    }
}

void OscReceiver::saveRecordedBaseline() {
    // A recording time of zero means there was nothing to record, so a baseline that came from the
    // configuration is not written back.
    if (calibrationSaved_ || !state_.calibration() || !(state_.calibrationSeconds() > 0.0)) {
        return;
    }
    // Set before saving, so a failed save is logged once instead of being retried on every pass.
    calibrationSaved_ = true;
    const std::string problem = saveProfile(*state_.calibration(), saveCalibrationTo_);
    log(problem.empty() ? "resting baseline recorded and saved to " + saveCalibrationTo_ +
                              "; scoring against it"
                        : problem + "; scoring against the baseline anyway");
}

void OscReceiver::reportStatus() {
    std::string current = state_.status();
    if (current != status_) {
        status_ = std::move(current);
        log(status_);
    }
}

void OscReceiver::publishSnapshot(double now) {
    const Scores smoothed = state_.smoothed();
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_.status = status_;
    snapshot_.latest = state_.latest();
    snapshot_.smoothed = smoothed;
    snapshot_.hasData = {state_.hasData(ScoreName::Excitement),
                         state_.hasData(ScoreName::Engagement), state_.hasData(ScoreName::Valence)};
    snapshot_.contact = state_.contact();
    snapshot_.messagesPerSecond = rate_;
    snapshot_.drops = state_.drops();
    snapshot_.secondsSinceMessage =
        state_.lastAcceptedAt() < 0.0 ? -1.0 : now - state_.lastAcceptedAt();
    // The summaries sort their windows: a few times a second is what a reader can follow.
    if (now >= nextSummaryAt_) {
        snapshot_.inSocket = inSocket_.summary();
        snapshot_.readToBoard = readToBoard_.summary();
        snapshot_.betweenArrivals = betweenArrivals_.summary();
        nextSummaryAt_ = now + 0.1;
    }
    // A negative setting is shown as 0, matching advance(), which follows at once for anything not
    // above 0.
    snapshot_.smoothingSeconds = std::max(0.0, config_.source.smoothingSeconds);
    sampleHistory(now);
}

// Called with the snapshot locked. Wakes come with every packet and at least every tick, so
// samples are taken by the clock, not by the wake; a late wake repeats the present value.
void OscReceiver::sampleHistory(double now) {
    const Scores smoothed = state_.smoothed();
    const Scores raw = state_.latest();
    const float smoothedSamples[] = {smoothed.excitement, smoothed.engagement, smoothed.valence};
    const float rawSamples[] = {raw.excitement, raw.engagement, raw.valence};
    auto push = [](std::vector<float>& line, float value) {
        // Dropping the oldest sample first keeps the line at 1200 entries, oldest at the front.
        if (line.size() == kHistorySamples) {
            line.erase(line.begin());
        }
        line.push_back(value);
    };
    // Catches up on the sample times that have passed: with the next one due at 10.00 and now at
    // 10.12, it stores samples for 10.00, 10.05 and 10.10 and leaves 10.15 due. The cap stops a
    // long stall from writing more than a full line.
    for (std::size_t taken = 0; now >= nextHistorySampleAt_ && taken < kHistorySamples; ++taken) {
        for (std::size_t i = 0; i < 3; ++i) {
            push(snapshot_.history[i], smoothedSamples[i]);
            push(snapshot_.rawHistory[i], rawSamples[i]);
        }
        nextHistorySampleAt_ += kHistoryStepSeconds;
    }
    // Matters only after the cap was hit: following a 90 s stall, 1200 samples cover 60 s and the
    // other 30 s are skipped rather than carried into later passes.
    nextHistorySampleAt_ = std::max(nextHistorySampleAt_, now);
}

}  // namespace emulator
