// Bounded event queue; see the drop rule in the header.
#include "event_queue.h"

#include <algorithm>

namespace edk {

// Holds a bounded list of events in arrival order, under one mutex so that one thread can push
// while another pops. A capacity of 0 becomes 1, so a full queue has an event to erase.
EventQueue::EventQueue(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

bool EventQueue::push(const EngineEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool discarded = false;
    if (events_.size() >= capacity_) {
        // The search starts at the oldest event: with capacity 3, pushing C onto user, A, B erases
        // A and leaves user, B, C.
        auto victim = std::find_if(events_.begin(), events_.end(), [](const EngineEvent& e) {
            return e.type == EE_EmoStateUpdated;
        });
        events_.erase(victim != events_.end() ? victim : events_.begin());
        discarded = true;
    }
    events_.push_back(event);
    return discarded;
}

bool EventQueue::tryPop(EngineEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) {
        return false;
    }
    event = events_.front();
    events_.pop_front();
    return true;
}

void EventQueue::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::size_t EventQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

}  // namespace edk
