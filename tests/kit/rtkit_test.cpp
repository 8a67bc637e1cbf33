// Real-time priority asked of rtkit: the request the service gets, its answers, and no service
// at all. A private bus (dbus-daemon) with a stand-in for the service that records what it is
// asked and changes no thread.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ofRtkit.h"

namespace {
// Tests ofRequestRealtimeFromRtkit() against a bus and a service that live just as long as the
// test. A PrivateBus starts the daemon, a StandInService takes the name kService on it, and the
// function under test gets the same address, so both sides meet there. The service answers on its
// own thread and leaves what it was asked in atomics, which the test reads once the call has
// returned. The service is declared after the bus, so it is destroyed first and closes its
// connection while the daemon is still up.
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr int kMaxPriority = 20;
constexpr int64_t kMaxCpuUsec = 200000;

// A bus of its own for the test, ended with it.
class PrivateBus {
public:
    PrivateBus() {
        // With --fork the command itself ends once the daemon runs in the background, so pclose()
        // does not wait for the daemon. The address is read first and the pid second; if the
        // command fails, address_ stays empty and the tests stop at their first assertion.
        if (FILE* out =
                popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
            char line[512];
            if (std::fgets(line, sizeof line, out) != nullptr) {
                address_ = std::string(line, std::strcspn(line, "\n"));
            }
            if (std::fgets(line, sizeof line, out) != nullptr) {
                pid_ = std::atoi(line);
            }
            pclose(out);
        }
    }
    ~PrivateBus() {
        // A pid of 0 must not reach kill(): it would signal the test's own process group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
    }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

// Answers as rtkit does: its two limits, and the request itself, granted or refused.
class StandInService {
public:
    StandInService(const std::string& address, bool grants) : grants_(grants) {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared within libdbus, so it has to be registered on the bus
        // by hand here, and closed as well as unreferenced in the destructor.
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ != nullptr && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            // The thread starts after the name is owned, so once serving() is true a caller finds
            // the service on the bus. If a step before this fails, no thread starts and serving()
            // stays false.
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&error);
    }
    ~StandInService() {
        // The thread uses connection_, so it is stopped and joined before the connection is
        // closed. It sees the flag within about 20 ms, the longest that one read blocks.
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool serving() const { return thread_.joinable(); }
    // Stored before the reply is sent, so a caller that has its answer can read the values. 0
    // means that no request has come.
    std::atomic<uint64_t> askedThread{0};
    std::atomic<uint32_t> askedPriority{0};

private:
    void serve() {
        // The read returns false once the connection is lost, which also ends the loop. One read
        // can bring in several messages, hence the inner loop that empties the queue.
        while (!stop_.load() && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                answer(m);
                dbus_message_unref(m);
            }
        }
    }
    void answer(DBusMessage* m) {
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(m, DBUS_INTERFACE_PROPERTIES, "Get")) {
            const char* interface = nullptr;
            const char* name = nullptr;
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID);
            reply = dbus_message_new_method_return(m);
            DBusMessageIter args, variant;
            dbus_message_iter_init_append(reply, &args);
            // The variant's signature has to match the value put in it: "i" for the 32-bit
            // priority, "x" for the 64-bit time. A property of any other name is answered with the
            // time limit.
            if (std::string(name) == "MaxRealtimePriority") {
                const dbus_int32_t v = kMaxPriority;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
            } else {
                const dbus_int64_t v = kMaxCpuUsec;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &v);
            }
            dbus_message_iter_close_container(&args, &variant);
        } else if (dbus_message_is_method_call(m, kService, "MakeThreadRealtime")) {
            dbus_uint64_t thread = 0;
            dbus_uint32_t priority = 0;
            dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32,
                                  &priority, DBUS_TYPE_INVALID);
            askedThread.store(thread);
            askedPriority.store(priority);
            reply = grants_ ? dbus_message_new_method_return(m)
                            : dbus_message_new_error(m, DBUS_ERROR_ACCESS_DENIED, "not here");
        } else {
            // Other messages, such as the bus's own signals, get no reply.
            return;
        }
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
    }

    bool grants_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

long thisThread() {
    // The kernel's thread id, which is not what pthread_self() returns.
    return syscall(SYS_gettid);
}
}  // namespace

TEST(Rtkit, AGrantedRequestNamesTheThreadWithinTheServicesLimits) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    StandInService service(bus.address(), true);
    ASSERT_TRUE(service.serving());

    // 80 is above the service's limit of 20, so 20 is what must arrive.
    EXPECT_TRUE(ofRequestRealtimeFromRtkit(thisThread(), 80, bus.address().c_str()));
    EXPECT_EQ(service.askedThread.load(), static_cast<uint64_t>(thisThread()));
    EXPECT_EQ(service.askedPriority.load(), static_cast<uint32_t>(kMaxPriority));  // lowered
    rlimit cpu{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &cpu), 0);
    // RLIMIT_RTTIME counts microseconds and belongs to the whole process, so it is read here with
    // a plain getrlimit().
    EXPECT_LE(cpu.rlim_max, static_cast<rlim_t>(kMaxCpuUsec));
    EXPECT_LE(cpu.rlim_cur, cpu.rlim_max);
}

TEST(Rtkit, NoGrantIsAPlainNo) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    {
        SCOPED_TRACE("the service refuses");
        StandInService service(bus.address(), false);
        ASSERT_TRUE(service.serving());
        EXPECT_FALSE(ofRequestRealtimeFromRtkit(thisThread(), 5, bus.address().c_str()));
        // 5 is under the limit and arrives unchanged. It also shows that the refusal came from the
        // service and not from a call that was never made.
        EXPECT_EQ(service.askedPriority.load(), 5u);
    }
    SCOPED_TRACE("no service on the bus");
    EXPECT_FALSE(ofRequestRealtimeFromRtkit(thisThread(), 5, bus.address().c_str()));
    SCOPED_TRACE("no bus");
    EXPECT_FALSE(ofRequestRealtimeFromRtkit(thisThread(), 5, "unix:path=/nonexistent/bus"));
    SCOPED_TRACE("nonsense asked");
    EXPECT_FALSE(ofRequestRealtimeFromRtkit(0, 5, bus.address().c_str()));
    EXPECT_FALSE(ofRequestRealtimeFromRtkit(thisThread(), 0, bus.address().c_str()));
}
