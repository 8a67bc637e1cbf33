// A change waits only for the end of the frame period that began with the last change sent;
// every change within one period goes out in the same state, read when it is sent. A
// heartbeat opens no period: it carries nothing new, and a change just after one would wait
// up to a period for nothing.
#include "state_pacer.h"

namespace emulator {

StatePacer::StatePacer(SendClock mode, Clock::duration framePeriod, Clock::duration heartbeat,
                       Clock::time_point start)
    : mode_(mode),
      framePeriod_(framePeriod),
      heartbeat_(heartbeat),
      nextTick_(start + heartbeat),
      start_(start) {}

StatePacer::Clock::time_point StatePacer::nextSendAt() const {
    if (mode_ == SendClock::Fixed) {
        return nextTick_;
    }
    const Clock::time_point reference = lastSent_.value_or(start_);
    if (!changePending_) {
        return reference + heartbeat_;
    }
    return lastChangeSent_ ? *lastChangeSent_ + framePeriod_ : start_;
}

void StatePacer::sent(Clock::time_point now) {
    if (changePending_) {
        lastChangeSent_ = now;
    }
    changePending_ = false;
    lastSent_ = now;
    if (mode_ == SendClock::Fixed) {
        nextTick_ += heartbeat_;
        // After a stall, carry on at the normal rate instead of bursting to catch up.
        if (nextTick_ < now) {
            nextTick_ = now + heartbeat_;
        }
    }
}

}  // namespace emulator
