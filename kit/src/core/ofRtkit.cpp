/*
 * Asks RealtimeKit over D-Bus to make a thread real-time. The request opens a private connection,
 * reads the service's limits, bounds this process's real-time CPU time to suit, and then asks for
 * the priority. A failing step ends the attempt with false, and Bus and Message release what was
 * acquired on the way out.
 */
#include "ofRtkit.h"

#include <dbus/dbus.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
// Applies to each call on its own. Both property reads run before either is checked, so a service
// that never answers holds the caller for about 4 seconds.
constexpr int kTimeoutMs = 2000;

// Owns a private connection, which libdbus requires to be closed before its last reference is
// dropped. A copy would release it twice.
struct Bus {
    DBusConnection* connection = nullptr;
    ~Bus() {
        if (connection != nullptr) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

struct Message {
    DBusMessage* message = nullptr;
    ~Message() {
        if (message != nullptr) {
            dbus_message_unref(message);
        }
    }
};

// A private connection: closing it leaves any other of the program's alone, and a bus that
// goes away must not end the program.
DBusConnection* connect(const char* address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = nullptr;
    // dbus_bus_get_private registers with the bus by itself; a connection opened by address has to
    // be registered by hand before it can call services.
    if (address == nullptr) {
        c = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    } else if ((c = dbus_connection_open_private(address, &error)) != nullptr &&
               !dbus_bus_register(c, &error)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    dbus_error_free(&error);
    if (c != nullptr) {
        dbus_connection_set_exit_on_disconnect(c, FALSE);
    }
    return c;
}

// The reply to a call, or null for an error or no answer in time.
DBusMessage* call(DBusConnection* c, DBusMessage* request) {
    DBusError error;
    dbus_error_init(&error);
    // An error reply also comes back as null, with the details in error. A reply that is returned
    // belongs to the caller, who wraps it in a Message.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, request, kTimeoutMs, &error);
    dbus_error_free(&error);
    return reply;
}

// One of the service's integer properties, whatever its width.
std::optional<int64_t> property(DBusConnection* c, const char* name) {
    // Get takes an interface name and a property name; the service's interface is spelled like its
    // bus name, so kService serves for both.
    Message request{
        dbus_message_new_method_call(kService, kPath, DBUS_INTERFACE_PROPERTIES, "Get")};
    if (request.message == nullptr ||
        !dbus_message_append_args(request.message, DBUS_TYPE_STRING, &kService, DBUS_TYPE_STRING,
                                  &name, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    Message reply{call(c, request.message)};
    DBusMessageIter args, variant;
    if (reply.message == nullptr || !dbus_message_iter_init(reply.message, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return std::nullopt;
    }
    dbus_message_iter_recurse(&args, &variant);
    // get_basic writes as many bytes as the type has, so each width needs a variable of its own.
    switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32: {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        case DBUS_TYPE_INT64: {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        default:
            return std::nullopt;
    }
}

// The service grants nothing to a process that could keep a core forever: its real-time
// threads must be bounded in CPU time between blocking calls.
bool limitRealtimeCpu(int64_t mostMicroseconds) {
    rlimit limit{};
    if (mostMicroseconds <= 0 || getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return false;
    }
    const auto most = static_cast<rlim_t>(mostMicroseconds);
    // The soft limit can't exceed the hard one, so both are already low enough.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= most) {
        return true;
    }
    limit.rlim_max = most;
    limit.rlim_cur = std::min(limit.rlim_cur, most);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}
}  // namespace

// tid is the kernel's thread id, not a pthread_t. A null busAddress means the system bus.
bool ofRequestRealtimeFromRtkit(long tid, int priority, const char* busAddress) {
    if (tid <= 0 || priority <= 0) {
        return false;
    }
    Bus bus{connect(busAddress)};
    if (bus.connection == nullptr) {
        return false;  // no system bus: not a desktop session
    }
    const std::optional<int64_t> maxPriority = property(bus.connection, "MaxRealtimePriority");
    const std::optional<int64_t> maxCpu = property(bus.connection, "RTTimeUSecMax");
    // The limit must be in place before the request, and it stays lowered even if the service then
    // refuses.
    if (!maxPriority || *maxPriority <= 0 || !maxCpu || !limitRealtimeCpu(*maxCpu)) {
        return false;
    }
    Message request{dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime")};
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    // Asking for 50 where the service allows 20 requests 20. Both values are known to be positive
    // here, so the unsigned conversion keeps them.
    const auto granted = static_cast<dbus_uint32_t>(std::min<int64_t>(priority, *maxPriority));
    if (request.message == nullptr ||
        !dbus_message_append_args(request.message, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32,
                                  &granted, DBUS_TYPE_INVALID)) {
        return false;
    }
    Message reply{call(bus.connection, request.message)};
    return reply.message != nullptr &&
           dbus_message_get_type(reply.message) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}
