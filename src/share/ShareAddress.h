// Where a shared garden lives: redis://[user:password@]host[:port]/NAME, the password from the
// address, an environment variable or a file. The password is never part of any text made
// here for printing (shown()).
#pragma once

#include <string>

struct ShareAddress {
    std::string user;  // "" for the default user
    std::string password;
    std::string host;
    int port = 6379;
    std::string name;  // the garden's name: 1 to 64 of A-Z a-z 0-9 . _ -

    // The address for messages, the password masked.
    std::string shown() const;
    bool loopback() const;
    // The keys of this garden's stream and of what is kept beside it.
    std::string streamKey() const { return "garden:" + name + ":events"; }
    std::string snapshotKey() const { return "garden:" + name + ":snapshot"; }
    std::string digestKey() const { return "garden:" + name + ":digests"; }
};

// The environment variable read for the password when the address has none.
constexpr const char* kSharePasswordVariable = "GARDEN_SHARE_PASSWORD";

// False with `error` (one line, never the password) for an address that is not of the form
// above.
bool parseShareAddress(const std::string& text, ShareAddress& address, std::string& error);

// Takes the password from the file (first line) or the environment when the address has
// none, then refuses a broker off this machine without one unless `insecure`.
bool completeShareAddress(ShareAddress& address, const std::string& passwordFile, bool insecure,
                          std::string& error);
