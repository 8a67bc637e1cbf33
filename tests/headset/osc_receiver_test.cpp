// The OSC receiver on a real loopback socket: what it measures for the service window (the
// stages a packet passes, the raw and smoothed history) under packets sent over UDP.
#include "core/osc/osc_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "osc_packets.h"
#include "support/wait_until.h"

namespace {

using namespace emulator;
using headset_test::oscFloats;
using headset_test::waitUntil;

class UdpSender {
public:
    explicit UdpSender(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(port);
    }
    ~UdpSender() { ::close(fd_); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool send(const headset_test::OscBytes& packet) {
        return ::sendto(fd_, packet.data(), packet.size(), 0,
                        reinterpret_cast<const sockaddr*>(&to_),
                        sizeof to_) == static_cast<ssize_t>(packet.size());
    }

private:
    int fd_;
    sockaddr_in to_{};
};

struct Running {
    ScoreBoard board{{0.5f, 0.5f, 0.5f}};
    std::unique_ptr<OscReceiver> receiver;
};

std::unique_ptr<Running> startReceiver(double smoothingSeconds) {
    auto running = std::make_unique<Running>();
    OscReceiverConfig config;
    config.port = 0;
    config.source.smoothingSeconds = smoothingSeconds;
    config.log = [](const std::string&) {};
    std::string error;
    running->receiver = OscReceiver::start(config, running->board, error);
    EXPECT_TRUE(running->receiver) << error;
    return running;
}

void expectOrdered(const LatencySummary& s, const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_GE(s.medianMs, 0.0);
    EXPECT_LE(s.medianMs, s.p99Ms);
    EXPECT_LE(s.p99Ms, s.worstMs);
    EXPECT_LE(s.lastMs, s.worstMs);
}

TEST(OscReceiverStages, EachPacketIsMeasuredFromTheSocketToTheBoard) {
    auto running = startReceiver(0.0);
    ASSERT_TRUE(running->receiver);
    UdpSender sender(running->receiver->port());
    constexpr std::size_t kPackets = 5;
    // One at a time, each read before the next leaves, so every packet is its own arrival.
    for (std::size_t i = 0; i < kPackets; ++i) {
        ASSERT_TRUE(sender.send(oscFloats("/garden/excitement", {0.1f * static_cast<float>(i)})));
        ASSERT_TRUE(waitUntil([&] {
            return running->receiver->snapshot().readToBoard.samples == i + 1;
        })) << "packet "
            << i;
    }
    const OscSnapshot shown = running->receiver->snapshot();
    EXPECT_EQ(shown.inSocket.samples, kPackets);
    EXPECT_EQ(shown.betweenArrivals.samples, kPackets - 1);
    expectOrdered(shown.inSocket, "in the socket");
    expectOrdered(shown.readToBoard, "read to board");
    expectOrdered(shown.betweenArrivals, "between packets");
    EXPECT_FLOAT_EQ(running->board.get().excitement, 0.4f);
    EXPECT_EQ(shown.smoothingSeconds, 0.0);
}

TEST(OscReceiverHistory, RawJumpsAtOnceWhileTheSmoothedLineFollows) {
    auto running = startReceiver(30.0);
    ASSERT_TRUE(running->receiver);
    UdpSender sender(running->receiver->port());
    ASSERT_TRUE(sender.send(oscFloats("/garden/valence", {1.0f})));
    // Smoothing moves on at the receiver's ticks after the first message.
    ASSERT_TRUE(waitUntil([&] {
        const OscSnapshot s = running->receiver->snapshot();
        return !s.rawHistory[2].empty() && s.rawHistory[2].back() == 1.0f &&
               s.history[2].back() > 0.5f;
    }));
    const OscSnapshot shown = running->receiver->snapshot();
    ASSERT_EQ(shown.history[2].size(), shown.rawHistory[2].size());
    // With a 30 s time constant the smoothed valence has gone a small part of the way.
    EXPECT_GT(shown.history[2].back(), 0.5f);
    EXPECT_LT(shown.history[2].back(), 0.9f);
    EXPECT_EQ(shown.rawHistory[0].back(), 0.5f);  // excitement: nothing arrived
    EXPECT_FALSE(shown.hasData[0]);
    EXPECT_TRUE(shown.hasData[2]);
    EXPECT_EQ(shown.smoothingSeconds, 30.0);
}

// A flood of packets wakes the receiver for nearly every one; the history still holds one
// sample per step of the clock, so its time axis is true.
TEST(OscReceiverHistory, IsSampledByTheClockNotByThePackets) {
    const auto started = std::chrono::steady_clock::now();
    auto running = startReceiver(0.0);
    ASSERT_TRUE(running->receiver);
    UdpSender sender(running->receiver->port());
    // In bursts the socket's buffer holds whole, each read before the next is sent.
    constexpr std::size_t kBursts = 10;
    constexpr std::size_t kBurst = 100;
    for (std::size_t b = 0; b < kBursts; ++b) {
        for (std::size_t i = 0; i < kBurst; ++i) {
            ASSERT_TRUE(sender.send(oscFloats("/garden/engagement", {(i % 2 == 0) ? 0.2f : 0.8f})));
        }
        ASSERT_TRUE(waitUntil([&] {
            return running->receiver->snapshot().inSocket.samples == (b + 1) * kBurst;
        })) << "burst "
            << b;
    }
    const OscSnapshot shown = running->receiver->snapshot();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto mostSamples = static_cast<std::size_t>(elapsed / kHistoryStepSeconds) + 2;
    EXPECT_GE(shown.history[1].size(), 1u);
    EXPECT_LE(shown.history[1].size(), mostSamples);
    EXPECT_EQ(shown.history[1].size(), shown.rawHistory[1].size());
}

}  // namespace
