// Bounded, thread-safe queue between the reader thread and the app's polling.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "engine_event.h"

namespace edk {

// When full, a push discards the oldest state update (newer scores supersede it); user-added
// events are kept unless the queue holds nothing else, then the oldest event goes.
class EventQueue {
public:
    explicit EventQueue(std::size_t capacity);

    // Returns true when an older event was discarded to make room.
    bool push(const EngineEvent& event);
    bool tryPop(EngineEvent& event);
    void clear();
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<EngineEvent> events_;
};

}  // namespace edk
