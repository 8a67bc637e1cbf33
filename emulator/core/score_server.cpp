// One thread polls the listeners, the clients, a wake-up eventfd and a change eventfd, and sends a
// state update to every client when the pacer says one is due. Sockets are non-blocking; a client
// that stops reading is dropped instead of stalling the others.
#include "score_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "listen_socket.h"
#include "program_name.h"

namespace emulator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxClients = 64;
// About 30 s of states at 10 a second, 5 s at 60; a client further behind is not reading at all.
constexpr std::size_t kMaxOutbox = 64 * 1024;

bool sameScores(const Scores& a, const Scores& b) {
    return a.excitement == b.excitement && a.engagement == b.engagement && a.valence == b.valence;
}

}  // namespace

// outbox holds bytes the socket has not taken yet. closed only marks the client: run() removes it
// at the end of a pass, so indices into clients_ keep matching the poll entries until then.
struct ScoreServer::Client {
    int fd = -1;
    std::vector<std::uint8_t> outbox;
    bool closed = false;
};

// Returns null with error set on failure. Each descriptor is stored in the server as soon as it
// exists, so the destructor closes whatever had been opened by then.
std::unique_ptr<ScoreServer> ScoreServer::start(const ServerConfig& config, const ScoreBoard& board,
                                                std::string& error) {
    std::unique_ptr<ScoreServer> server(new ScoreServer(config, board));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(config.rateHz > 0.0 && config.rateHz <= 1000.0)) {
        error = "the update rate must be above 0 and at most 1000 per second";
        return nullptr;
    }
    if (!(config.framePeriodSeconds >= kMinFramePeriodSeconds &&
          config.framePeriodSeconds <= 1.0)) {
        error = "the frame period must be from 0.001 to 1 second";
        return nullptr;
    }
    // Port 0 asks the system for a free port, so two zeros do not clash.
    if (config.enginePort && *config.enginePort == config.port && config.port != 0) {
        error = "the emulator and local-engine ports must differ";
        return nullptr;
    }
    ListenResult main = listenOnLoopback(config.port);
    if (main.fd < 0) {
        error = main.error;
        return nullptr;
    }
    server->listenFds_.push_back(main.fd);
    server->port_ = main.port;
    if (config.enginePort) {
        ListenResult engine = listenOnLoopback(*config.enginePort);
        if (engine.fd < 0) {
            error = engine.error;
            return nullptr;
        }
        server->listenFds_.push_back(engine.fd);
        server->enginePort_ = engine.port;
    }
    server->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    server->changeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (server->wakeFd_ < 0 || server->changeFd_ < 0) {
        error = "cannot create an eventfd: " + std::string(std::strerror(errno));
        return nullptr;
    }
    if (config.sendClock == SendClock::OnChange) {
        // Runs under the board's lock, so it only adds one to a non-blocking eventfd. Changes that
        // pile up before the thread reads it merge into one wake-up.
        board.setChangeListener([fd = server->changeFd_] {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
        });
        server->watchingBoard_ = true;
    }
    // Started last, because run() uses the descriptors set above without a lock.
    server->thread_ = std::thread([s = server.get()] { s->run(); });
    return server;
}

ScoreServer::ScoreServer(const ServerConfig& config, const ScoreBoard& board)
    : config_(config), board_(board) {}

// The order matters: first the listener goes, so no score change can write to a closed descriptor,
// then the thread is woken and joined, and only then are the sockets it used closed.
ScoreServer::~ScoreServer() {
    if (watchingBoard_) {
        board_.setChangeListener({});
    }
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    for (Client& client : clients_) {
        ::close(client.fd);
    }
    for (int fd : listenFds_) {
        ::close(fd);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    if (changeFd_ >= 0) {
        ::close(changeFd_);
    }
}

void ScoreServer::log(const std::string& line) const {
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s: %s\n", programName(), line.c_str());
    }
}

Clock::time_point ScoreServer::now() const {
    return config_.clock ? config_.clock() : Clock::now();
}

void ScoreServer::run() {
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    StatePacer pacer(config_.sendClock, seconds(config_.framePeriodSeconds),
                     seconds(1.0 / config_.rateHz), now());
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        // The order of entries is fixed: wake-up, change, listeners, clients. The index arithmetic
        // below depends on it.
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({changeFd_, POLLIN, 0});
        for (int fd : listenFds_) {
            fds.push_back({fd, POLLIN, 0});
        }
        for (const Client& client : clients_) {
            // POLLOUT is requested only while bytes are waiting; an idle socket is nearly always
            // writable, so poll would otherwise return at once and the loop would spin.
            const short events = client.outbox.empty() ? POLLIN : POLLIN | POLLOUT;
            fds.push_back({client.fd, events, 0});
        }
        // Rounded up, since 0.4 ms cut to 0 would make poll return early again and again until the
        // send is due. A send already overdue gives a negative wait, which becomes 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pacer.nextSendAt() - now());
        const int timeoutMs =
            static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        // An interrupted poll goes on with the pass: no entry reports an event, and a due state is
        // still sent.
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
            log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t changes = 0;
            // Reading resets the eventfd's counter to zero; without it poll would report the same
            // change on every pass.
            [[maybe_unused]] ssize_t got = ::read(changeFd_, &changes, sizeof changes);
            pacer.scoresChanged();
        }
        const std::size_t firstListener = 2;
        const std::size_t firstClient = firstListener + listenFds_.size();
        // Accepting appends to clients_, so new clients have no poll entry in this pass, while the
        // earlier ones keep their positions for the loop below.
        for (std::size_t i = 0; i < listenFds_.size(); ++i) {
            if (fds[firstListener + i].revents & POLLIN) {
                acceptFrom(listenFds_[i]);
            }
        }
        // Clients only ever close; anything they send is read and ignored.
        for (std::size_t i = firstClient; i < fds.size(); ++i) {
            Client& client = clients_[i - firstClient];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                std::uint8_t sink[512];
                const ssize_t got = ::recv(client.fd, sink, sizeof sink, 0);
                // A result of 0 means the peer closed the connection; EAGAIN and EINTR only mean
                // there is nothing to read now.
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    client.closed = true;
                }
            }
            if (!client.closed && (fds[i].revents & POLLOUT)) {
                flush(client);
            }
        }
        const Clock::time_point checked = now();
        if (pacer.sendDue(checked)) {
            // A change signalled while the last state was read can be in that state already.
            const Scores scores = board_.get();
            // Only a pending change under OnChange is skipped when the scores equal the last state
            // sent; in the other cases an unchanged state goes out again.
            if (pacer.changePending() && config_.sendClock == SendClock::OnChange && lastSent_ &&
                sameScores(*lastSent_, scores)) {
                pacer.changeAlreadySent();
            } else {
                sendState(scores);
                pacer.sent(checked);
            }
        }
        const std::size_t before = clients_.size();
        // The only place where a client in the list is closed while the thread runs. remove_if
        // calls the predicate once per client, so each descriptor is closed once, together with
        // its entry.
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                      [](const Client& c) {
                                          if (c.closed) {
                                              ::close(c.fd);
                                          }
                                          return c.closed;
                                      }),
                       clients_.end());
        clientCount_ = clients_.size();
        if (clients_.size() != before) {
            log("client disconnected (" + std::to_string(clients_.size()) + " connected)");
        }
    }
}

// The board is read as the state goes out, so the newest scores win and nothing older follows.
void ScoreServer::sendState(const Scores& scores) {
    lastSent_ = scores;
    edk::wire::Message update;
    update.type = edk::wire::MessageType::StateUpdate;
    update.userId = config_.userId;
    update.scores = scores;
    std::vector<std::uint8_t> frame;
    edk::wire::encode(update, frame);
    sendToAll(frame);
    // Uses the steady clock directly rather than now(), because the arrival times on the board are
    // steady-clock times.
    noteSent(Clock::now());
}

void ScoreServer::acceptFrom(int listenFd) {
    // Takes every pending connection in one go and ends when accept4 has no more to give.
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // EAGAIN: no more pending; other errors concern that one connection only
        }
        // The extra connection is accepted and then closed; left pending, it would keep the
        // listener readable and wake poll on each pass.
        if (clients_.size() >= kMaxClients) {
            log("refusing a client: already " + std::to_string(kMaxClients) + " connected");
            ::close(fd);
            continue;
        }
        // Frames are tiny and periodic: send each at once rather than waiting on Nagle.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Client client;
        client.fd = fd;
        edk::wire::Message hello;
        hello.type = edk::wire::MessageType::UserAdded;
        hello.userId = config_.userId;
        // The greeting is queued before the client joins clients_, so UserAdded precedes any state
        // update on that connection.
        edk::wire::encode(hello, client.outbox);
        flush(client);
        if (!client.closed) {
            clients_.push_back(std::move(client));
            clientCount_ = clients_.size();
            log("client connected (" + std::to_string(clients_.size()) + " connected)");
        } else {
            ::close(fd);
        }
    }
}

void ScoreServer::sendToAll(const std::vector<std::uint8_t>& frame) {
    for (Client& client : clients_) {
        if (client.closed) {
            continue;
        }
        // Checked before the frame is added, so a frame is queued whole or the client is dropped,
        // never cut in the middle.
        if (client.outbox.size() + frame.size() > kMaxOutbox) {
            log("dropping a client that does not read");
            client.closed = true;
            continue;
        }
        client.outbox.insert(client.outbox.end(), frame.begin(), frame.end());
        flush(client);
    }
}

// Sends until the outbox is empty or the socket is full. True means the client is still usable,
// perhaps with bytes left for the next POLLOUT; false means it was marked closed.
bool ScoreServer::flush(Client& client) {
    while (!client.outbox.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
        // SIGPIPE, which would end the process by default.
        const ssize_t sent =
            ::send(client.fd, client.outbox.data(), client.outbox.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            client.closed = true;
            return false;
        }
        // The socket may take only part: if 40 of 100 bytes go out, the other 60 stay at the front
        // and keep their order.
        client.outbox.erase(client.outbox.begin(), client.outbox.begin() + sent);
    }
    return true;
}

void ScoreServer::noteSent(Clock::time_point sentAt) {
    const std::optional<Clock::time_point> arrived = board_.lastArrival();
    // Without an arrival there is nothing to measure from, and without clients nobody received the
    // state.
    if (!arrived || clientCount_.load() == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(delayMutex_);
    // Each arrival is measured once, against the first state sent after it; repeats of that state
    // would otherwise add ever longer delays.
    if (arrived == measuredArrival_) {
        return;  // nothing new since the last state sent
    }
    measuredArrival_ = arrived;
    const double ms = std::chrono::duration<double, std::milli>(sentAt - *arrived).count();
    // Fills up to kDelaySamples, then overwrites the oldest entry. While it grows, delaysTaken_
    // equals its size, so the newest sample is at (delaysTaken_ - 1) % kDelaySamples in both
    // phases.
    if (delaysMs_.size() < kDelaySamples) {
        delaysMs_.push_back(ms);
    } else {
        delaysMs_[delaysTaken_ % kDelaySamples] = ms;
    }
    ++delaysTaken_;
}

std::string describeDelay(const DeliveryDelay& delay) {
    if (delay.samples == 0) {
        return "";
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "to the garden in %.0f ms (median %.0f, 99th percentile %.0f, of %zu)",
                  delay.lastMs, delay.medianMs, delay.p99Ms, delay.samples);
    return text;
}

DeliveryDelay ScoreServer::deliveryDelay() const {
    std::vector<double> sorted;
    DeliveryDelay delay;
    {
        std::lock_guard<std::mutex> lock(delayMutex_);
        if (delaysMs_.empty()) {
            return delay;
        }
        // Copied under the lock and sorted after it is released, so the sending thread does not
        // wait for the sort.
        sorted = delaysMs_;
        delay.lastMs = delaysMs_[(delaysTaken_ - 1) % kDelaySamples];
        // Counts every delay ever taken, whereas the median and percentile cover only those still
        // kept.
        delay.samples = delaysTaken_;
    }
    std::sort(sorted.begin(), sorted.end());
    // With an even number this takes the upper middle value: of 4 samples, the third smallest. For
    // 200 samples the 99th percentile is index 198, the second largest.
    delay.medianMs = sorted[sorted.size() / 2];
    delay.p99Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    return delay;
}

}  // namespace emulator
