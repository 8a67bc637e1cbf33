// The garden's menu and poll against the real headset library and emulator on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "ScriptedConsole.h"
#include "core/score_board.h"
#include "core/score_server.h"
#include "support/loopback_ports.h"
#include "support/wait_until.h"
#include "testApp.h"

namespace {

// What the menu answer printed after the menu itself; takes all printed so far.
std::string answerMenu(testApp& app, std::ostringstream& printed) {
    // The menu text must have reached the stream before it is read, so the lines are drained
    // between the setup and the copy. Clearing the stream afterwards lets a later check see only
    // what was printed since.
    app.setupEmotiv();
    app.drainLines();
    std::string out = printed.str();
    printed.str("");
    // The marker " choose : \n" is 11 characters long, so adding 11 lands on the first character
    // after the menu. The menu must have been printed for this to hold.
    return out.substr(out.find(" choose : \n") + 11);
}

// Tries to bind the port and releases it at once, so the answer holds for that moment only. A
// socket that cannot be created also reads as not free, because the bind on it fails.
bool portIsFree(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return free;
}
}  // namespace

TEST(HeadsetLink, EngineChoiceWithNoEngineSaysSoAndRunsUnconnected) {
    // The last argument overwrites a port left by an earlier test, since the environment is shared
    // by the whole process. It is set before the menu is answered, which is when the first
    // connection is tried.
    setenv("EDK_ENGINE_PORT", std::to_string(headset_test::unusedLoopbackPort()).c_str(), 1);
    ScriptedConsole console("1\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    EXPECT_EQ(answerMenu(app, printed), "Cannot connect to the EmoEngine !\n");
    EXPECT_FALSE(app.headset.connected);
    app.pollHeadset();
    EXPECT_EQ(app.valence, 0.f);
}

// Started before its service, the garden says so at the menu as ever, and finds the service
// once it is up: the greeting and the scores arrive through the same poll.
TEST(HeadsetLink, EngineStartedAfterTheGardenIsFound) {
    const std::uint16_t port = headset_test::unusedLoopbackPort();
    setenv("EDK_ENGINE_PORT", std::to_string(port).c_str(), 1);
    ScriptedConsole console("1\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    EXPECT_EQ(answerMenu(app, printed), "Cannot connect to the EmoEngine !\n");
    EXPECT_FALSE(app.headset.connected);
    // These polls run while nothing listens, so the later success shows that failed attempts do
    // not end the search.
    for (int frame = 0; frame < 100; ++frame) {
        app.pollHeadset();
    }

    emulator::ScoreBoard board({0.25f, 0.5f, 0.75f});
    emulator::ServerConfig config;
    config.port = 0;
    config.enginePort = port;
    config.rateHz = 50;
    std::string error;
    auto server = emulator::ScoreServer::start(config, board, error);
    ASSERT_TRUE(server) << error;
    // The condition itself polls, and that is what drives the connection and the reading of
    // scores; waiting without polling would not get there.
    ASSERT_TRUE(headset_test::waitUntil([&] {
        app.pollHeadset();
        return app.valence == 0.75f;
    }));
    EXPECT_TRUE(app.headset.connected);
    EXPECT_EQ(app.excitement, 0.25f);
    EXPECT_EQ(app.engagement, 0.5f);
    app.drainLines();
    EXPECT_EQ(printed.str(), "USER ADDED\n");
}

TEST(HeadsetLink, EmulatorChoiceWithNoEmulatorPrintsNothing) {
    // Choice 2 takes no port from this test, so another program on 1726 could answer and spoil the
    // expected silence.
    if (!portIsFree(1726)) {
        GTEST_SKIP() << "something listens on 1726 here";
    }
    ScriptedConsole console("2\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    EXPECT_EQ(answerMenu(app, printed), "");
    EXPECT_FALSE(app.headset.connected);
}

TEST(HeadsetLink, ScoresFromTheEmulatorReachTheGarden) {
    emulator::ScoreBoard board({0.25f, 0.5f, 0.75f});
    emulator::ServerConfig config;
    config.port = 0;
    config.enginePort = 0;
    config.rateHz = 50;
    std::string error;
    auto server = emulator::ScoreServer::start(config, board, error);
    ASSERT_TRUE(server) << error;
    // The server was started with engine port 0, so the port it really uses is known only after
    // the start and is read back from it.
    setenv("EDK_ENGINE_PORT", std::to_string(*server->enginePort()).c_str(), 1);

    ScriptedConsole console("1\n");
    std::ostringstream printed;
    testApp app(console.file(), printed);
    EXPECT_EQ(answerMenu(app, printed), "");
    ASSERT_TRUE(app.headset.connected);

    bool arrived = headset_test::waitUntil([&] {
        app.pollHeadset();
        return app.valence == 0.75f;
    });
    ASSERT_TRUE(arrived);
    app.drainLines();
    EXPECT_EQ(printed.str(), "USER ADDED\n");
    EXPECT_EQ(app.excitement, 0.25f);
    EXPECT_EQ(app.engagement, 0.5f);

    // All three scores change, so a value left from the first set cannot pass. The board's order
    // is excitement, engagement, valence.
    board.set({0.9f, 0.1f, 0.3f});
    ASSERT_TRUE(headset_test::waitUntil([&] {
        app.pollHeadset();
        return app.valence == 0.3f;
    }));
    EXPECT_EQ(app.excitement, 0.9f);
    EXPECT_EQ(app.engagement, 0.1f);

    // The emulator goes away: polling finds nothing and the scores stay.
    server.reset();
    for (int frame = 0; frame < 200; ++frame) {
        app.pollHeadset();
    }
    EXPECT_EQ(app.valence, 0.3f);
}
