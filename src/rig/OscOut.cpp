/*
 * Passes OSC messages from the calling threads to one sending thread through a queue guarded by a
 * mutex. send() queues a message or frees it when the queue is full; loop() swaps the whole queue
 * out and sends with the lock released, so a slow send never blocks a caller. The destructor sets
 * stopping_ and joins, which gives loop() a last pass over what is queued.
 */
#include "OscOut.h"

#include <fcntl.h>

#include <string>

namespace rig {

namespace {
void ignoreServerError(int, const char*, const char*) {}
}  // namespace

OscOut::OscOut(const OscDestination& destination) {
    address_ = lo_address_new(destination.host.c_str(), std::to_string(destination.port).c_str());
    socket_ = lo_server_new_with_proto(nullptr, LO_UDP, ignoreServerError);
    if (socket_ != nullptr) {
        const int fd = lo_server_get_socket_fd(socket_);
        // A send that would have to wait now fails at once and is counted as dropped.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Started last, because loop() reads address_ and socket_ without a lock.
    thread_ = std::thread([this] { loop(); });
}

OscOut::~OscOut() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    for (const Queued& q : queue_) {
        lo_message_free(q.message);
    }
    if (socket_ != nullptr) {
        lo_server_free(socket_);
    }
    lo_address_free(address_);
}

void OscOut::send(const char* path, lo_message message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() < kMaxQueued) {
            queue_.push_back({path, message});
            // Null means the queue owns the message; if it is still set after the lock, it was
            // turned away and is freed here.
            message = nullptr;
        } else {
            ++dropped_;
        }
    }
    if (message != nullptr) {
        lo_message_free(message);
        return;
    }
    wake_.notify_one();
}

uint64_t OscOut::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void OscOut::loop() {
    std::vector<Queued> sending;
    for (;;) {
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            sending.swap(queue_);
            // Read under the same lock as the swap, so the last batch holds everything queued
            // before the stop was seen.
            last = stopping_;
        }
        uint64_t refused = 0;
        for (const Queued& q : sending) {
            const int sent = socket_ != nullptr
                                 ? lo_send_message_from(address_, socket_, q.path, q.message)
                                 : lo_send_message(address_, q.path, q.message);
            refused += sent < 0 ? 1 : 0;
            lo_message_free(q.message);
        }
        sending.clear();
        if (refused != 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped_ += refused;
        }
        if (last) {
            return;
        }
    }
}

}  // namespace rig
