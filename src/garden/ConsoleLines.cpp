/*
 * Passes console lines from one producing thread to a writer thread through a chain of fixed-size
 * blocks. The producer fills records at tail_ and shows them by storing the block's `filled`
 * count; the writer formats them from head_ up to that count and frees the blocks it has finished.
 * The lock serves sleeping and waking, not the records. tail_ and tailFill_ change without it, so
 * lines, batches and drain belong on one thread.
 */
#include "ConsoleLines.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

// Records below `filled` no longer change, so the writer reads them without a lock. `next` is set
// only after the full block has been published.
struct ConsoleLines::Block {
    std::atomic<size_t> filled{0};
    std::atomic<Block*> next{nullptr};
    Record records[kBlockLines];
};

namespace {
constexpr size_t kWriteChunk = size_t{1} << 16;
constexpr int kWriterNice = 10;
}  // namespace

ConsoleLines::ConsoleLines(std::ostream& out, size_t maxPendingBlocks)
    : out_(out),
      maxPendingBlocks_(std::max<size_t>(2, maxPendingBlocks)),
      tail_(new Block),
      head_(tail_) {
    writer_ = std::thread([this] { writerLoop(); });
}

ConsoleLines::~ConsoleLines() {
    drain();
    {
        // Held while quit_ is set, so the wake-up cannot fall between the writer's test and its
        // sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
        writerWake_.notify_one();
    }
    writer_.join();
    delete head_;  // drained: the last block, every line in it written and freed
}

void ConsoleLines::line(std::string_view text) {
    Record record{};
    record.kind = Record::Text;
    // Copied because the writer reads it later, when the caller's text may be gone. The writer
    // finds the end by the closing NUL and frees the copy.
    record.text = new char[text.size() + 1];
    std::memcpy(record.text, text.data(), text.size());
    record.text[text.size()] = '\0';
    push(record);
}

// One record becomes two printed lines: a treewidth of 0.5 and row 12 give "treewidth 0.5" and
// "12". The writer does the formatting.
void ConsoleLines::branchLines(float treewidth, int row) {
    Record record{};
    record.kind = Record::Branch;
    record.row = row;
    record.treewidth = treewidth;
    push(record);
}

void ConsoleLines::push(const Record& record) {
    if (tailFill_ == kBlockLines) {
        if (pendingBlocks_.load() >= maxPendingBlocks_) {
            // At the memory bound: wait for the writer rather than lose a line.
            std::unique_lock<std::mutex> lock(mutex_);
            // Set before the count is tested again. The writer lowers the count and then reads
            // this flag, so either the test passes or the writer sends a wake-up.
            producerWaiting_.store(true);
            writerWake_.notify_one();
            producerWake_.wait(lock, [this] { return pendingBlocks_.load() < maxPendingBlocks_; });
            producerWaiting_.store(false);
        }
        auto* block = new Block;
        // Counted before linking, since the writer may free the old block and subtract as soon as
        // it sees the link.
        pendingBlocks_.fetch_add(1);
        tail_->next.store(block);
        tail_ = block;
        tailFill_ = 0;
    }
    tail_->records[tailFill_] = record;
    ++tailFill_;
    ++pushed_;
    // A full block is published even inside a batch; otherwise the writer could not finish it and
    // move on to the next.
    if (batching_ && tailFill_ < kBlockLines) {
        return;  // shown to the writer when the block is full or the batch ends
    }
    publish();
}

void ConsoleLines::publish() {
    // Sequentially consistent with the writer's "sleeping" flag: one of the two sees the other.
    tail_->filled.store(tailFill_);
    if (writerSleeping_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        writerWake_.notify_one();
    }
}

// With a null pointer the batch does nothing. Batches do not nest: the end of an inner one clears
// batching_ for the outer one too.
ConsoleLines::Batch::Batch(ConsoleLines* lines) : lines_(lines) {
    if (lines_ != nullptr) {
        lines_->batching_ = true;
    }
}

ConsoleLines::Batch::~Batch() {
    if (lines_ != nullptr) {
        lines_->batching_ = false;
        lines_->publish();
    }
}

// Publishes first, so lines held back by a batch are included. written_ and pushed_ count records,
// not printed lines.
void ConsoleLines::drain() {
    publish();
    std::unique_lock<std::mutex> lock(mutex_);
    producerWaiting_.store(true);
    writerWake_.notify_one();
    producerWake_.wait(lock, [this] { return written_.load() >= pushed_; });
    producerWaiting_.store(false);
}

bool ConsoleLines::pending() const {
    // A finished block with a successor counts as work even if the successor is still empty,
    // because the writer has yet to free the old one.
    return headRead_ < head_->filled.load() ||
           (headRead_ == kBlockLines && head_->next.load() != nullptr);
}

void ConsoleLines::writerLoop() {
    // Below the frame's thread: when the cores are busy, a frame goes first and lines a
    // moment later.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWriterNice);
    std::string text;
    text.reserve(kWriteChunk + 256);
    uint64_t taken = 0;
    char number[64];
    for (;;) {
        for (;;) {
            // Pairs with the store in publish: the records below this count are fully visible
            // here.
            const size_t filled = head_->filled.load(std::memory_order_acquire);
            for (; headRead_ < filled; ++headRead_, ++taken) {
                Record& r = head_->records[headRead_];
                if (r.kind == Record::Text) {
                    text += r.text;
                    text += '\n';
                    delete[] r.text;
                } else {
                    // What a default output stream prints for a float (%g, six digits) and
                    // an int, without the locale and format-string work.
                    text += "treewidth ";
                    text.append(number, std::to_chars(number, number + sizeof number, r.treewidth,
                                                      std::chars_format::general, 6)
                                            .ptr);
                    text += '\n';
                    text.append(number, std::to_chars(number, number + sizeof number, r.row).ptr);
                    text += '\n';
                }
                if (text.size() >= kWriteChunk) {
                    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
                    text.clear();
                }
            }
            Block* next = headRead_ == kBlockLines ? head_->next.load() : nullptr;
            if (next == nullptr) {
                break;
            }
            delete head_;
            head_ = next;
            headRead_ = 0;
            pendingBlocks_.fetch_sub(1);
            if (producerWaiting_.load()) {
                std::lock_guard<std::mutex> lock(mutex_);
                producerWake_.notify_all();
            }
        }
        // Caught up: everything taken goes out now.
        if (!text.empty()) {
            out_.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
        // written_ moves only after the flush, so when drain returns its lines have left the
        // stream's buffer.
        if (taken != written_.load(std::memory_order_relaxed)) {
            out_.flush();
            written_.store(taken);
            if (producerWaiting_.load()) {
                std::lock_guard<std::mutex> lock(mutex_);
                producerWake_.notify_all();
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Raised before pending() is tested, so a line published after the test finds the flag set
        // and wakes the writer.
        writerSleeping_.store(true);
        writerWake_.wait(lock, [this] { return pending() || quit_.load(); });
        writerSleeping_.store(false);
        if (quit_.load() && !pending()) {
            return;
        }
    }
}
