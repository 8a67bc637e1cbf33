// The kit's console logger: "[level] module: message" lines on stderr.
#pragma once

#include <string>

// Three severities and a single output function, ofLog; each inline wrapper only fixes the level
// and forwards module and message unchanged, so every line logged through them takes the same
// path.
enum ofLogLevel { OF_LOG_NOTICE, OF_LOG_WARNING, OF_LOG_ERROR };

void ofLog(ofLogLevel level, const std::string& module, const std::string& message);
inline void ofLogNotice(const std::string& module, const std::string& message) {
    ofLog(OF_LOG_NOTICE, module, message);
}
inline void ofLogWarning(const std::string& module, const std::string& message) {
    ofLog(OF_LOG_WARNING, module, message);
}
inline void ofLogError(const std::string& module, const std::string& message) {
    ofLog(OF_LOG_ERROR, module, message);
}
