// Reading and checking a shared garden's address.
#include "ShareAddress.h"

#include <cstdlib>
#include <fstream>

namespace {
// The name becomes part of the garden's Redis keys, where ':' separates the parts, so ':' is
// refused here, as are '/', '@' and spaces.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

// Checks only length and characters, not whether the host resolves. ':' is let through for IPv6
// addresses; parseShareAddress turns down an unbracketed host containing one before it calls this.
bool validHost(const std::string& host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (char c : host) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':')) {
            return false;
        }
    }
    return true;
}
}  // namespace

std::string ShareAddress::shown() const {
    std::string text = "redis://";
    if (!user.empty() || !password.empty()) {
        text += user + (password.empty() ? "" : ":***") + "@";
    }
    // Parsing strips the brackets from an IPv6 host, so they are put back here; without them "::1"
    // and port 6379 would run together as "::1:6379".
    const bool ipv6 = host.find(':') != std::string::npos;
    text += (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/" + name;
    return text;
}

bool ShareAddress::loopback() const {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Fills `address` step by step, so after a false return it may hold only some of the parts. The
// error texts are fixed and quote nothing from the input, because the input may contain the
// password.
bool parseShareAddress(const std::string& text, ShareAddress& address, std::string& error) {
    address = ShareAddress{};
    const std::string scheme = "redis://";
    if (text.rfind(scheme, 0) != 0) {
        error = "the address must start with redis://";
        return false;
    }
    std::string rest = text.substr(scheme.size());
    // The first slash ends the authority, so a password in the address cannot contain '/': the
    // rest would be taken as the garden's name, and validName refuses the '@' in it.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        error = "the address needs the garden's name after the host: redis://HOST[:PORT]/NAME";
        return false;
    }
    std::string authority = rest.substr(0, slash);
    address.name = rest.substr(slash + 1);
    if (!validName(address.name)) {
        error = "the garden's name must be 1 to 64 letters, digits, '.', '_' or '-'";
        return false;
    }
    // Splitting at the last '@' and then at the first ':' lets a password contain both characters:
    // "ann:p@s:w@host" gives user "ann", password "p@s:w" and host "host".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = credentials.find(':');
        if (colon == std::string::npos) {
            address.password = credentials;  // redis://secret@host: a password alone
        } else {
            address.user = credentials.substr(0, colon);
            address.password = credentials.substr(colon + 1);
        }
    }
    std::string portText;
    bool hasPort = false;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:7000"
    // gives host "::1" and port text "7000".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "unclosed [ in the host";
            return false;
        }
        address.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "unexpected text after the host";
                return false;
            }
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // Without a colon, substr up to npos takes the whole text as the host. An unbracketed
        // "::1" splits into ":" and "1", and the colon left in the host gives it away below.
        const size_t colon = authority.rfind(':');
        address.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
        if (address.host.find(':') != std::string::npos) {
            error = "write an IPv6 host in brackets: redis://[::1]:6379/NAME";
            return false;
        }
    }
    if (!validHost(address.host)) {
        error = "the host is missing or not a host name";
        return false;
    }
    // `hasPort` tells "host:", refused for its empty port, from "host", which keeps the default
    // port. The length test comes before atoi, so the number is at most 99999 and fits an int.
    if (hasPort) {
        if (portText.empty() || portText.size() > 5 ||
            portText.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(portText.c_str()) < 1 || std::atoi(portText.c_str()) > 65535) {
            error = "the port must be a number from 1 to 65535";
            return false;
        }
        address.port = std::atoi(portText.c_str());
    }
    return true;
}

bool completeShareAddress(ShareAddress& address, const std::string& passwordFile, bool insecure,
                          std::string& error) {
    // A password in the address wins, then the file, then the environment. A named file that
    // cannot be opened or has an empty first line is an error, not a reason to try the
    // environment.
    if (address.password.empty() && !passwordFile.empty()) {
        std::ifstream in(passwordFile);
        std::string line;
        if (!in || !std::getline(in, line) || line.empty()) {
            error = "cannot read a password from " + passwordFile;
            return false;
        }
        // getline removes only the '\n'; in a file with CRLF line ends the '\r' would otherwise
        // become part of the password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        address.password = line;
    }
    if (address.password.empty()) {
        if (const char* fromEnvironment = std::getenv(kSharePasswordVariable)) {
            address.password = fromEnvironment;
        }
    }
    if (!address.loopback() && address.password.empty() && !insecure) {
        error = "the broker " + address.shown() +
                " is not on this machine and no password is given (in the address, " +
                kSharePasswordVariable +
                " or --share-password-file); add --share-insecure to connect anyway";
        return false;
    }
    return true;
}
