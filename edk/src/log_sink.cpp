// stdio rather than iostreams: the reader thread may still log while statics are torn down.
#include "log_sink.h"

#include <cstdio>

namespace edk {

void logToStderr(const std::string& line) {
    std::fprintf(stderr, "edk: %s\n", line.c_str());
}

}  // namespace edk
