// The broker's two connections, each on its thread.
#include "RedisLink.h"

#include <hiredis/hiredis.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Frees the nested elements as well, so a pointer taken from inside a reply is good only as long
// as its Reply lives.
struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;
// Closes the connection too: resetting a Context is how both loops drop a broken one.
struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;

// The microseconds must stay below one million, hence the split: 1500 ms becomes 1 s and 500000
// microseconds.
timeval toTimeval(std::chrono::milliseconds ms) {
    return timeval{static_cast<time_t>(ms.count() / 1000),
                   static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

// nullptr when the connection failed (it is then of no more use).
Reply command(redisContext* context, const std::vector<std::string>& args) {
    // argv only borrows the strings, so args must outlive the call. The lengths go along, so an
    // argument may hold zero bytes, as a garden file can. The call blocks until the reply comes or
    // the timeout ends it.
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    return Reply(static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
}

bool isString(const redisReply* reply) {
    return reply != nullptr &&
           (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS);
}
// Anything but a string or status gives an empty text, error replies included; a caller that wants
// an error's words reads str and len itself.
std::string text(const redisReply* reply) {
    return isString(reply) ? std::string(reply->str, reply->len) : std::string();
}

// A connection that answered (and accepted the password); "" or what went wrong.
Context connect(const ShareAddress& address, std::string& error) {
    Context context(redisConnectWithTimeout(address.host.c_str(), address.port,
                                            toTimeval(RedisLink::kCommandTimeout)));
    if (context == nullptr || context->err != 0) {
        error = context != nullptr ? context->errstr : "out of memory";
        return nullptr;
    }
    // This timeout holds for every later read on the connection, XREAD included, so the block time
    // readLoop asks for must stay below it; otherwise a quiet stream would look like a lost
    // broker.
    redisSetTimeout(context.get(), toTimeval(RedisLink::kCommandTimeout));
    redisEnableKeepAlive(context.get());
    if (!address.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address.user.empty()) {
            auth.push_back(address.user);
        }
        auth.push_back(address.password);
        Reply reply = command(context.get(), auth);
        if (reply == nullptr || reply->type == REDIS_REPLY_ERROR) {
            error = reply != nullptr ? "the broker refused the password" : context->errstr;
            return nullptr;
        }
    }
    // A broker that wants a password still accepts the connection and refuses only the commands,
    // so a missing password shows up here as an error reply.
    Reply pong = command(context.get(), {"PING"});
    if (pong == nullptr || pong->type == REDIS_REPLY_ERROR) {
        error = pong != nullptr ? text(pong.get()) : context->errstr;
        if (pong != nullptr && pong->type == REDIS_REPLY_ERROR) {
            error = std::string(pong->str, pong->len);
        }
        return nullptr;
    }
    return context;
}

// One stream entry of an XREAD or XRANGE reply, bounded before anything is kept.
bool readEntry(const redisReply* item, RedisLink::Entry& entry) {
    // False means that no position could be read, and the caller drops the item. Whenever there is
    // an id the result is true, with tooLarge set if the fields are malformed or over the limits,
    // so that the entry keeps its place in the stream.
    if (item == nullptr || item->type != REDIS_REPLY_ARRAY || item->elements != 2 ||
        !isString(item->element[0])) {
        return false;
    }
    const auto id = parseStreamId(text(item->element[0]));
    if (!id) {
        return false;
    }
    entry = RedisLink::Entry{};
    entry.id = *id;
    const redisReply* fields = item->element[1];
    if (fields == nullptr || fields->type != REDIS_REPLY_ARRAY || fields->elements % 2 != 0) {
        entry.tooLarge = true;  // kept in order, refused by every station alike
        return true;
    }
    // The reply lists names and values in turn, so half the elements is the number of fields.
    if (fields->elements / 2 > share_event::kMaxFields) {
        entry.tooLarge = true;
        return true;
    }
    for (size_t i = 0; i + 1 < fields->elements; i += 2) {
        const redisReply* name = fields->element[i];
        const redisReply* value = fields->element[i + 1];
        if (!isString(name) || !isString(value) || name->len > share_event::kMaxNameBytes ||
            value->len > share_event::kMaxValueBytes) {
            entry.tooLarge = true;
            // Fields copied before the oversized one are thrown away, so a refused entry carries
            // nothing but its id.
            entry.fields.clear();
            return true;
        }
        entry.fields.emplace_back(text(name), text(value));
    }
    return true;
}

// Keeps the newest snapshot when several stations store one; the broker runs a script as one step,
// so no other store comes between the check and the write. With 1700-3 held, 1700-3 and 1699-9
// return 0 and 1700-4 is stored. The stream is then trimmed up to the position of the snapshot
// just replaced, not the new one, so a station that has just loaded the old snapshot can still
// read on from it.
const char* const kStoreSnapshotScript = R"(
local old = redis.call('HGET', KEYS[1], 'position')
if old then
  local om, os = string.match(old, '^(%d+)-(%d+)$')
  local nm, ns = string.match(ARGV[2], '^(%d+)-(%d+)$')
  if om and nm then
    om, os, nm, ns = tonumber(om), tonumber(os), tonumber(nm), tonumber(ns)
    if nm < om or (nm == om and ns <= os) then return 0 end
  end
end
redis.call('HSET', KEYS[1], 'garden', ARGV[1], 'position', ARGV[2], 'trees', ARGV[3],
           'limits', ARGV[4])
if old then redis.call('XTRIM', KEYS[2], 'MINID', old) end
return 1
)";

}  // namespace

RedisLink::RedisLink(ShareAddress address) : address_(std::move(address)) {}

RedisLink::~RedisLink() {
    stop();
}

void RedisLink::start() {
    // A second call while the threads run does nothing; assigning to a joinable std::thread would
    // end the program.
    if (running_.exchange(true)) {
        return;
    }
    healRequested_ = false;
    reader_ = std::thread([this] { readLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
}

// running_ changes under the mutex so that a thread which has just checked it and is about to wait
// cannot miss the wake-up. The joins may last until a blocked command returns. Jobs still queued
// are not sent, and a second call finds nothing to join.
void RedisLink::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
    if (writer_.joinable()) {
        writer_.join();
    }
}

void RedisLink::publish(StreamFields fields) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job;
        job.kind = Job::Kind::publish;
        job.fields = std::move(fields);
        // The time is taken here and kept through every retry, so kPublishPatience counts from the
        // press and not from the last attempt.
        job.queued = Clock::now();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void RedisLink::storeSnapshot(std::shared_ptr<const SharedSnapshot> snapshot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job;
        job.kind = Job::Kind::snapshot;
        // Only the pointer is queued; the encoding is done later on the writer thread, which keeps
        // it out of the caller's frame.
        job.snapshot = std::move(snapshot);
        job.queued = Clock::now();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void RedisLink::publishDigest(const std::string& station, const StreamId& position,
                              uint64_t digest) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job;
        job.kind = Job::Kind::digest;
        job.station = station;
        job.position = position;
        job.digest = digest;
        job.queued = Clock::now();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

// Only a flag: several requests before the reader looks become one, and the reader looks between
// two XREADs, so a heal can wait for the block time.
void RedisLink::requestHeal() {
    healRequested_ = true;
}

void RedisLink::takeArrivals(std::deque<Arrival>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // out may still hold what earlier frames did not get to. Those arrivals are older, so new ones
    // go behind them to keep the stream order; the swap is the quick way when nothing is left
    // over.
    if (out.empty()) {
        out.swap(arrivals_);
    } else {
        for (Arrival& arrival : arrivals_) {
            out.push_back(std::move(arrival));
        }
        arrivals_.clear();
    }
}

std::vector<std::string> RedisLink::takeNotes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notes_, {});
}

std::vector<RedisLink::DigestVerdict> RedisLink::takeVerdicts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(verdicts_, {});
}

// Takes mutex_, which is not recursive, so it must not be called with the lock held.
void RedisLink::note(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(std::move(line));
}

// Returns false when the link is stopping. New jobs signal wake_ as well, but the condition looks
// only at running_, so a press does not cut the backoff short.
bool RedisLink::pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, delay, [this] { return !running_.load(); });
    return running_.load();
}

void RedisLink::readLoop() {
    Context context;
    // The position of the last entry or snapshot queued. It outlives the connection, so after an
    // outage reading resumes where it ended.
    StreamId last;
    bool everConnected = false;
    bool snapshotWanted = true;  // joining: the latest snapshot first
    std::chrono::milliseconds backoff = kFirstBackoff;
    while (running_.load()) {
        if (context == nullptr) {
            std::string error;
            context = connect(address_, error);
            if (context == nullptr) {
                if (connected_.exchange(false) || !everConnected) {
                    note("garden: share: cannot reach the broker " + address_.shown() + " (" +
                         error + "); trying again");
                    everConnected = true;  // one note per outage
                }
                if (!pause(backoff)) {
                    break;
                }
                // The wait doubles with each failure up to kLastBackoff, and a successful
                // connection sets it back.
                backoff = std::min(backoff * 2, kLastBackoff);
                continue;
            }
            backoff = kFirstBackoff;
            // Entries trimmed away since this station last read: it catches up from the
            // snapshot instead.
            Reply info = command(context.get(), {"XINFO", "STREAM", address_.streamKey()});
            if (info != nullptr && info->type == REDIS_REPLY_ARRAY) {
                for (size_t i = 0; i + 1 < info->elements; i += 2) {
                    // If the newest deleted entry lies beyond last, entries this station has not
                    // read may be gone. With last at 100-0 and 250-3 deleted, reading on could
                    // skip changes, so the snapshot is fetched first.
                    if (text(info->element[i]) == "max-deleted-entry-id") {
                        const auto deleted = parseStreamId(text(info->element[i + 1]));
                        if (deleted && last < *deleted) {
                            snapshotWanted = true;
                        }
                    }
                }
            }
            connected_ = true;
            note("garden: share: connected to " + address_.shown() + " from position " +
                 last.text());
            everConnected = true;
        }
        // Reading and clearing the flag is one step, so a request made just after it is kept for
        // the next round.
        if (healRequested_.exchange(false)) {
            snapshotWanted = true;
        }
        if (snapshotWanted) {
            Reply reply = command(context.get(), {"HGETALL", address_.snapshotKey()});
            if (reply == nullptr) {
                context.reset();
                connected_ = false;
                continue;
            }
            // Cleared only once a reply is here: after a failed connection the snapshot is still
            // wanted and is asked for again.
            snapshotWanted = false;
            // A key that does not exist answers with no elements. Then there is nothing to load,
            // and a joining station reads the stream from its start.
            if (reply->type == REDIS_REPLY_ARRAY && reply->elements >= 2) {
                SnapshotArrival snapshot;
                // Must be worked out before last moves below. A station that has read nothing yet
                // is joining; one with a position is replacing a garden it already has.
                snapshot.heal = !last.isStart();
                for (size_t i = 0; i + 1 < reply->elements; i += 2) {
                    const std::string name = text(reply->element[i]);
                    const redisReply* value = reply->element[i + 1];
                    if (name == "garden" && isString(value)) {
                        snapshot.fields.garden.assign(value->str, value->str + value->len);
                    } else if (name == "position") {
                        snapshot.fields.position = text(value);
                    } else if (name == "trees") {
                        snapshot.fields.trees = text(value);
                    } else if (name == "limits") {
                        snapshot.fields.limits = text(value);
                    }
                }
                // Reading goes on from the snapshot's position, which may lie behind last: with
                // last at 900-0 and a snapshot at 850-0, the entries after 850-0 are read again. A
                // position that does not parse leaves last alone.
                if (const auto position = parseStreamId(snapshot.fields.position)) {
                    last = *position;
                }
                // The lock ends with this block, before the blocking XREAD. The snapshot is queued
                // ahead of the entries that follow it.
                std::lock_guard<std::mutex> lock(mutex_);
                Arrival arrival;
                arrival.snapshot = std::move(snapshot);
                arrivals_.push_back(std::move(arrival));
            }
        }
        // XREAD returns only ids greater than last. The block time also limits how long a stop or
        // a heal request goes unnoticed.
        Reply reply = command(context.get(), {"XREAD", "COUNT", std::to_string(kReadCount), "BLOCK",
                                              std::to_string(kBlockMs), "STREAMS",
                                              address_.streamKey(), last.text()});
        if (reply == nullptr) {
            note("garden: share: lost the broker " + address_.shown() +
                 "; reconnecting, then catching up from position " + last.text());
            context.reset();
            connected_ = false;
            continue;
        }
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements == 0) {
            continue;  // nothing new within the block time
        }
        // One stream was asked for, so the first element is the only one: a pair of the stream's
        // key and its entries.
        const redisReply* stream = reply->element[0];
        if (stream == nullptr || stream->type != REDIS_REPLY_ARRAY || stream->elements != 2 ||
            stream->element[1] == nullptr || stream->element[1]->type != REDIS_REPLY_ARRAY) {
            continue;
        }
        const redisReply* items = stream->element[1];
        // Entries are parsed without the lock, so the main thread waits at most for the moves
        // below.
        std::deque<Arrival> batch;
        for (size_t i = 0; i < items->elements; ++i) {
            Entry entry;
            // Lets ids through only in rising order, so an entry seen before is not queued twice.
            // last also moves past an entry marked tooLarge.
            if (readEntry(items->element[i], entry) && last < entry.id) {
                last = entry.id;
                Arrival arrival;
                arrival.entry = std::move(entry);
                batch.push_back(std::move(arrival));
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (Arrival& arrival : batch) {
            arrivals_.push_back(std::move(arrival));
        }
    }
    connected_ = false;
}

// Sends the queued jobs one at a time, in order, on a connection of its own, so a press does not
// have to wait for the reader's blocking XREAD.
void RedisLink::writeLoop() {
    Context context;
    std::chrono::milliseconds backoff = kFirstBackoff;
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !running_.load() || !jobs_.empty(); });
            if (!running_.load()) {
                break;
            }
            // The job leaves the queue while it is worked on, so each path that means to try again
            // has to put it back.
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Checked on every attempt, before connecting, so jobs that grew old during an outage are
        // dropped and not sent in a burst.
        if (Clock::now() - job.queued > kPublishPatience) {
            if (job.kind != Job::Kind::publish) {
                continue;  // a later snapshot or digest will follow
            }
            note("garden: share: a press was dropped: the broker did not take it within " +
                 std::to_string(kPublishPatience.count() / 1000) +
                 " s, and published later it would change the garden long after the visitor "
                 "pressed");
            continue;
        }
        if (context == nullptr) {
            std::string error;
            context = connect(address_, error);
            if (context == nullptr) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    jobs_.push_front(std::move(job));  // tried again after the backoff
                }
                if (!pause(backoff)) {
                    break;
                }
                backoff = std::min(backoff * 2, kLastBackoff);
                continue;
            }
            backoff = kFirstBackoff;
        }
        Reply reply;
        if (job.kind == Job::Kind::publish) {
            // The asterisk lets the broker choose the id, and with it the one order in which all
            // stations read the events.
            std::vector<std::string> args{"XADD", address_.streamKey(), "*"};
            for (auto& [name, value] : job.fields) {
                // Copied, not moved: if the connection fails, the job goes back to the queue with
                // its fields intact.
                args.push_back(name);
                args.push_back(value);
            }
            reply = command(context.get(), args);
            // XADD answers with the new id as a string, so a refused event is not counted.
            if (reply != nullptr && isString(reply.get())) {
                published_.fetch_add(1, std::memory_order_relaxed);
            }
        } else if (job.kind == Job::Kind::snapshot) {
            SnapshotFields fields;
            std::string error;
            // A snapshot that cannot be encoded is not put back in the queue, and the connection
            // stays open.
            if (!encodeSharedSnapshot(*job.snapshot, fields, error)) {
                note("garden: share: the snapshot was not stored: " + error);
                continue;
            }
            // The 2 is the number of keys: the two names after it become KEYS, and the last four
            // arguments become ARGV 1 to 4 in the script's order.
            reply = command(context.get(), {"EVAL", kStoreSnapshotScript, "2",
                                            address_.snapshotKey(), address_.streamKey(),
                                            std::string(fields.garden.begin(), fields.garden.end()),
                                            fields.position, fields.trees, fields.limits});
        } else {
            char value[64];
            // A digest of 255 at 1700-4 becomes "1700-4 00000000000000ff". The fixed width makes
            // equal digests equal strings. Two 20-digit numbers, the dash, the space and 16 hex
            // digits make 58 characters, which fits the buffer.
            std::snprintf(value, sizeof value, "%s %016" PRIx64, job.position.text().c_str(),
                          job.digest);
            // Each station has one field, and a new vote replaces its old one, so two stations
            // with the same name would overwrite each other. Writing before reading puts this
            // station's own vote among those counted.
            reply = command(context.get(), {"HSET", address_.digestKey(), job.station, value});
            Reply all;
            if (reply != nullptr) {
                all = command(context.get(), {"HGETALL", address_.digestKey()});
            }
            if (all != nullptr && all->type == REDIS_REPLY_ARRAY) {
                std::map<std::string, int> votes;
                const std::string mine = value;
                // Names and values alternate, so at most 1024 stations are counted however large
                // the hash has grown.
                const size_t limit = std::min<size_t>(all->elements, 2048);
                for (size_t i = 0; i + 1 < limit; i += 2) {
                    const std::string theirs = text(all->element[i + 1]);
                    const size_t space = theirs.find(' ');
                    // Only votes for this job's position count; a station that is ahead or behind
                    // says nothing about this garden.
                    if (space != std::string::npos && theirs.size() < 64 &&
                        theirs.compare(0, space, job.position.text()) == 0) {
                        ++votes[theirs];
                    }
                }
                DigestVerdict verdict;
                verdict.position = job.position;
                for (const auto& [digest, count] : votes) {
                    if (digest == mine) {
                        verdict.agreeing = count;
                    } else {
                        // The largest single other group, not the sum: one vote for this digest,
                        // two for a second and one for a third give agreeing 1 and mostOther 2.
                        verdict.mostOther = std::max(verdict.mostOther, count);
                    }
                }
                std::lock_guard<std::mutex> lock(mutex_);
                verdicts_.push_back(verdict);
            }
        }
        if (reply == nullptr) {
            context.reset();  // the job waits for the next connection
            std::lock_guard<std::mutex> lock(mutex_);
            // Back at the front, so that later presses do not overtake it.
            jobs_.push_front(std::move(job));
            continue;
        }
        // A refusal is an answer: the connection is kept, and the job is not tried again.
        if (reply->type == REDIS_REPLY_ERROR) {
            note("garden: share: the broker refused a command: " +
                 std::string(reply->str, reply->len));
        }
    }
}
