// When the score server sends the next state: on a fixed clock, or as soon as the scores change,
// at most one change per garden frame period and at least one state per heartbeat. Time is
// passed in, so the rules run without a clock.
#pragma once

#include <chrono>
#include <optional>

namespace emulator {

enum class SendClock {
    OnChange,  // a change is sent at once, coalesced to one state per frame period
    Fixed,     // one state every heartbeat period, changed or not
};

class StatePacer {
public:
    using Clock = std::chrono::steady_clock;

    // framePeriod: the shortest time between two states sent for changes (ignored by Fixed);
    // a heartbeat in between does not count, so a change never waits behind one;
    // heartbeat: the longest time without a state (the whole clock for Fixed).
    StatePacer(SendClock mode, Clock::duration framePeriod, Clock::duration heartbeat,
               Clock::time_point start);

    // The scores changed; the next state sent carries the change.
    void scoresChanged() { changePending_ = true; }
    // The change turned out to be in the last state sent already: nothing to send for it.
    void changeAlreadySent() { changePending_ = false; }
    // When the next state is due; the caller sleeps until then or the next change.
    Clock::time_point nextSendAt() const;
    bool sendDue(Clock::time_point now) const { return now >= nextSendAt(); }
    // A state (the scores as they are at `now`) was sent at `now`: a change's if one was
    // pending, else a heartbeat.
    void sent(Clock::time_point now);

    bool changePending() const { return changePending_; }

private:
    SendClock mode_;
    Clock::duration framePeriod_;
    Clock::duration heartbeat_;
    Clock::time_point nextTick_;                       // Fixed: the next tick
    std::optional<Clock::time_point> lastSent_;        // none before the first
    std::optional<Clock::time_point> lastChangeSent_;  // the last state sent for a change
    Clock::time_point start_;
    bool changePending_ = false;
};

}  // namespace emulator
