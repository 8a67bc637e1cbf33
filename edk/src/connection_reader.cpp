// The reader sleeps in poll() on the socket and a wake-up eventfd, so it costs nothing while idle
// and ends promptly on shutdown or when the peer goes away.
#include "connection_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "edk/frame_stream.h"
#include "tcp_connect.h"

namespace edk {
namespace {

// A hostile peer can produce droppable frames endlessly; log the first few only.
constexpr int kMaxDroppedLogLines = 10;
// A restarted service is found within a fraction of a second; a long absence costs one refused
// loopback connection every 2 s.
constexpr std::chrono::milliseconds kFirstRedialWait{100};
// Caps the doubling in redial(): the waits run 100, 200, 400, 800, 1600 and then 2000 ms.
constexpr std::chrono::milliseconds kLongestRedialWait{2000};
// Bounds one dial. The wake-up descriptor is not watched during a dial, so destroying the reader
// can block for about this long.
constexpr std::chrono::milliseconds kRedialTimeout{500};

}  // namespace

// running_ is already true on return when fd is an open socket, so callers need not wait for the
// thread to start.
ConnectionReader::ConnectionReader(int fd, std::string peer, EventQueue& queue, const LogSink& log,
                                   std::optional<RedialTarget> redial)
    : fd_(fd),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      redial_(std::move(redial)),
      peer_(std::move(peer)),
      queue_(queue),
      log_(log),
      running_(fd >= 0),
      everConnected_(fd >= 0) {
    if (fd_ < 0 && !redial_) {
        return;
    }
    // Without this descriptor the destructor could not wake the thread, so none is started. An fd
    // passed in is still closed by the destructor.
    if (wakeFd_ < 0) {
        log_("cannot create a wake-up descriptor: " + std::string(std::strerror(errno)));
        running_ = false;
        return;
    }
    // Started last, when every member the thread uses has been set.
    thread_ = std::thread([this] { run(); });
}

// The join must come before the closes: the thread polls both descriptors and may replace fd_
// until it ends.
ConnectionReader::~ConnectionReader() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // Nothing reads the counter back, so the descriptor stays readable and the wake-up is
        // noticed even if the thread is dialling at this moment.
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Alternates between redial() and readLoop(). After construction only this thread changes fd_,
// which is why it needs no lock.
void ConnectionReader::run() {
    for (;;) {
        if (fd_ < 0) {
            if (!redial()) {
                return;
            }
            running_ = true;
        }
        const LoopEnd end = readLoop();
        ::shutdown(fd_, SHUT_RDWR);
        running_ = false;
        // Without a redial target the socket is shut down but stays open until the destructor
        // closes it.
        if (end == LoopEnd::Woken || !redial_) {
            return;
        }
        ::close(fd_);
        // Sends the next pass into redial() and keeps the destructor from closing a descriptor
        // number that may have been reused.
        fd_ = -1;
    }
}

bool ConnectionReader::redial() {
    log_("dialling " + peer_ + " again in the background");
    std::chrono::milliseconds wait = kFirstRedialWait;
    for (;;) {
        pollfd wake = {wakeFd_, POLLIN, 0};
        // Serves as both the pause and the shutdown check: a timeout returns 0 and leads to a
        // dial, a wake-up returns 1.
        const int woken = ::poll(&wake, 1, static_cast<int>(wait.count()));
        if (woken > 0) {
            return false;
        }
        ConnectResult connection = connectTcp(redial_->host, redial_->port, kRedialTimeout);
        if (connection.fd >= 0) {
            fd_ = connection.fd;
            // The log limits count per connection, so a new one may report its own problems.
            droppedLogged_ = 0;
            overflowLogged_ = false;
            log_("connected to " + peer_ + (everConnected_ ? " again" : ""));
            everConnected_ = true;
            return true;
        }
        wait = std::min(wait * 2, kLongestRedialWait);
    }
}

ConnectionReader::LoopEnd ConnectionReader::readLoop() {
    // Fresh for each connection: half a frame from the old one must not be joined to new bytes,
    // and the first state must get through.
    wire::FrameStream stream;
    RepeatedStateFilter repeats;
    std::uint8_t chunk[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            log_("poll failed on " + peer_ + ": " + std::strerror(errno));
            return LoopEnd::Lost;
        }
        // Tested before the socket, so steadily arriving data cannot delay shutdown.
        if (fds[1].revents != 0) {
            return LoopEnd::Woken;
        }
        // Hang-ups and socket errors also end the poll; recv reports them as 0 or an errno value.
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            log_("connection to " + peer_ + " failed: " + std::strerror(errno));
            return LoopEnd::Lost;
        }
        if (got == 0) {
            if (stream.buffered() > 0) {
                log_("dropped a truncated message from " + peer_ + " (" +
                     std::to_string(stream.buffered()) + " bytes of an unfinished frame)");
            }
            log_("connection to " + peer_ + " closed by the peer");
            return LoopEnd::Lost;
        }
        stream.feed(chunk, static_cast<std::size_t>(got));
        // One read can hold several frames, so this drains them all; an unfinished tail stays in
        // stream for the next read.
        for (;;) {
            wire::DecodeResult r = stream.next();
            if (r.status == wire::DecodeStatus::Incomplete) {
                break;
            }
            if (r.status == wire::DecodeStatus::Broken) {
                log_("closing the connection to " + peer_ + ": " + r.problem);
                return LoopEnd::Lost;
            }
            if (r.status == wire::DecodeStatus::Dropped) {
                reportDropped(r.problem);
                continue;
            }
            const EngineEvent event = toEngineEvent(r.message);
            if (!repeats.letsThrough(event)) {
                continue;
            }
            // True means an older event was discarded; the new one is queued either way.
            if (queue_.push(event) && !overflowLogged_) {
                overflowLogged_ = true;
                log_("event queue full (" + std::to_string(queue_.capacity()) +
                     " events): discarding the oldest state updates from " + peer_);
            }
        }
    }
}

// Messages 1 to 9 are logged plainly and the 10th adds the closing note. The 11th only raises the
// count to 11, after which calls return at once.
void ConnectionReader::reportDropped(const std::string& problem) {
    if (droppedLogged_ > kMaxDroppedLogLines) {
        return;
    }
    ++droppedLogged_;
    if (droppedLogged_ < kMaxDroppedLogLines) {
        log_("dropped a message from " + peer_ + ": " + problem);
    } else if (droppedLogged_ == kMaxDroppedLogLines) {
        log_("dropped a message from " + peer_ + ": " + problem +
             " (further dropped messages are not logged)");
    }
}

}  // namespace edk
