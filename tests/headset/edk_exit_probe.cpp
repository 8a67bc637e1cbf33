// Connects through the C API, waits for the first event, then returns from main while still
// connected: the library must wake and join its reader during process teardown.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "edk/edk.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: edk_exit_probe PORT\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    if (EE_EngineRemoteConnect("127.0.0.1", port) != EDK_OK) {
        return 3;
    }
    EmoEngineEventHandle event = EE_EmoEngineEventCreate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EE_EngineGetNextEvent(event) != EDK_OK) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::puts("connected");
    return 0;
}
