// The application's lines on standard output (menu, headset notes, two lines per new
// branch), written by a thread of their own so that printing never holds up a frame.
// The main thread hands over each line in a few nanoseconds, as text or, for a branch, as
// the two numbers to print; the writer formats them in order and writes them out as soon as
// it has caught up, so a reader sees every line, in order, within moments.
//
// Memory bound: lines waiting for the writer take at most kMaxPendingBlocks blocks of
// kBlockLines lines (16 bytes each, 64 MiB in all). When a slow reader lets that fill up,
// the main thread waits for the writer: a line is never dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>

class ConsoleLines {
public:
    static constexpr size_t kBlockLines = 4096;
    static constexpr size_t kMaxPendingBlocks = 1024;

    // Writes to `out` from a thread started here. `maxPendingBlocks` bounds the memory.
    explicit ConsoleLines(std::ostream& out, size_t maxPendingBlocks = kMaxPendingBlocks);
    // Writes out everything still waiting.
    ~ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    // Main thread only, like everything below.
    void line(std::string_view text);
    // "treewidth <treewidth>" and "<row>", as a default output stream prints them.
    void branchLines(float treewidth, int row);
    // Returns once every line handed over so far is written and flushed, as before reading
    // the console or at exit.
    void drain();

    // Within a batch the lines reach the writer a block at a time and at the batch's end,
    // sparing the hand-over its per-line signal (a growth step's many branches).
    class Batch {
    public:
        explicit Batch(ConsoleLines* lines);  // null: no lines, nothing to do
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ConsoleLines* lines_;
    };

private:
    struct Record {
        enum Kind : uint32_t { Text, Branch } kind;
        int32_t row;
        union {
            float treewidth;
            char* text;  // owned; the writer frees it
        };
    };
    struct Block;

    void push(const Record& record);
    void publish();  // shows the writer every line pushed so far
    void writerLoop();
    bool pending() const;  // writer side: something not yet taken

    std::ostream& out_;
    const size_t maxPendingBlocks_;

    // Producer side.
    Block* tail_;
    size_t tailFill_ = 0;
    uint64_t pushed_ = 0;
    bool batching_ = false;

    // Shared.
    std::atomic<size_t> pendingBlocks_{1};
    std::atomic<uint64_t> written_{0};
    std::atomic<bool> writerSleeping_{false};
    std::atomic<bool> producerWaiting_{false};
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable writerWake_;
    std::condition_variable producerWake_;

    // Writer side.
    Block* head_;
    size_t headRead_ = 0;

    std::thread writer_;
};
