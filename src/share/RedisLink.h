// The link to the Redis server that carries a shared garden: a reader thread that takes the
// stream with XREAD BLOCK (after the latest snapshot when asked), and a writer thread that
// publishes events with XADD, stores snapshots (trimming the stream behind them) and digests.
// Each thread has its own connection and reconnects with backoff; the main thread only
// queues work and takes what arrived, under a lock held for a swap, so a frame never waits
// for the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ShareAddress.h"
#include "ShareEvent.h"
#include "SharedSnapshot.h"
#include "StreamId.h"

class RedisLink {
public:
    // Entries read per XREAD, and how long one waits for new entries.
    static constexpr int kReadCount = 512;
    static constexpr int kBlockMs = 300;
    // A command not answered in this time counts as a lost broker (paused, network gone).
    static constexpr std::chrono::milliseconds kCommandTimeout{2000};
    // Reconnection waits, doubling from the first to the last.
    static constexpr std::chrono::milliseconds kFirstBackoff{100};
    static constexpr std::chrono::milliseconds kLastBackoff{2000};
    // A press the broker has not taken within this time is dropped (with a note).
    static constexpr std::chrono::milliseconds kPublishPatience{5000};

    // An entry of the stream, cut short (tooLarge) beyond the event's bounds.
    struct Entry {
        StreamId id;
        StreamFields fields;
        bool tooLarge = false;
    };
    // The latest snapshot, read when joining or when asked to heal; the entries after it
    // follow.
    struct SnapshotArrival {
        SnapshotFields fields;
        bool heal = false;
    };
    struct Arrival {
        std::optional<Entry> entry;
        std::optional<SnapshotArrival> snapshot;
    };
    // How this station's digest at `position` stands against the others' at the same place.
    struct DigestVerdict {
        StreamId position;
        int agreeing = 0;   // stations (this one included) with this station's digest
        int mostOther = 0;  // stations sharing the most common other digest
    };

    explicit RedisLink(ShareAddress address);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // Starts both threads; the reader begins with the latest snapshot, if any.
    void start();
    void stop();

    // True while the reader's connection stands.
    bool connected() const { return connected_.load(std::memory_order_acquire); }
    // Any thread: queues an event for XADD.
    void publish(StreamFields fields);
    // Stores the snapshot unless one at a later position is there, then trims the stream to
    // the previous snapshot's position.
    void storeSnapshot(std::shared_ptr<const SharedSnapshot> snapshot);
    // Publishes this station's digest at `position` and compares it with the others'.
    void publishDigest(const std::string& station, const StreamId& position, uint64_t digest);
    // The reader reads the latest snapshot again and the entries after it.
    void requestHeal();

    // Main thread: what arrived since the last call, in stream order.
    void takeArrivals(std::deque<Arrival>& out);
    // One line each, for standard error (never the password).
    std::vector<std::string> takeNotes();
    std::vector<DigestVerdict> takeVerdicts();
    // Events the broker acknowledged.
    uint64_t published() const { return published_.load(std::memory_order_relaxed); }

private:
    struct Job {
        enum class Kind { publish, snapshot, digest } kind = Kind::publish;
        StreamFields fields;
        std::chrono::steady_clock::time_point queued;
        std::shared_ptr<const SharedSnapshot> snapshot;
        std::string station;
        StreamId position;
        uint64_t digest = 0;
    };
    void readLoop();
    void writeLoop();
    void note(std::string line);
    // Waits `delay` or until stopped; false when stopped.
    bool pause(std::chrono::milliseconds delay);

    const ShareAddress address_;
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> healRequested_{false};
    std::atomic<uint64_t> published_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Arrival> arrivals_;
    std::deque<Job> jobs_;
    std::vector<std::string> notes_;
    std::vector<DigestVerdict> verdicts_;

    std::thread reader_;
    std::thread writer_;
};
