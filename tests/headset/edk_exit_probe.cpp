// Connects through the C API, waits for the first event, then returns from main while still
// connected: the library must wake and join its reader during process teardown. With
// --dialling, the port has no listener: main returns while the library dials it in the
// background.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "edk/edk.h"

int main(int argc, char** argv) {
    const bool dialling = argc == 3 && std::strcmp(argv[1], "--dialling") == 0;
    if (argc != 2 && !dialling) {
        std::fprintf(stderr, "usage: edk_exit_probe [--dialling] PORT\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[argc - 1]));
    if (dialling) {
        if (EE_EngineRemoteConnect("127.0.0.1", port) == EDK_OK) {
            return 3;
        }
        std::puts("dialling");
        return 0;
    }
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
