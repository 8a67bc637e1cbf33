/*
 * Writes one tagged line to stderr and flushes it; level must lie in 0 to 2.
 */
#include "ofLog.h"

#include <cstdio>

void ofLog(ofLogLevel level, const std::string& module, const std::string& message) {
    static const char* const names[] = {"notice", "warning", "error"};
    std::fprintf(stderr, "[%s] %s: %s\n", names[level], module.c_str(), message.c_str());
    std::fflush(stderr);
}
