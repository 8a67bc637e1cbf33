// Reading a shared garden's address and deciding whether it may be used; the password never
// shows in what is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ShareAddress.h"

TEST(ShareAddress, ReadsEachPartOfTheAddress) {
    struct Case {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:7000/hall", "", "", "127.0.0.1", 7000, "hall",
         "redis://127.0.0.1:7000/hall"},
        {"redis://localhost/g", "", "", "localhost", 6379, "g", "redis://localhost:6379/g"},
        {"redis://ann:s3cr%t@broker.example:6380/class_1", "ann", "s3cr%t", "broker.example", 6380,
         "class_1", "redis://ann:***@broker.example:6380/class_1"},
        {"redis://:p@x@h/g", "", "p@x", "h", 6379, "g", "redis://:***@h:6379/g"},
        {"redis://[::1]:7001/g", "", "", "::1", 7001, "g", "redis://[::1]:7001/g"},
    };
    for (const Case& c : cases) {
        ShareAddress address;
        std::string error;
        ASSERT_TRUE(parseShareAddress(c.text, address, error)) << c.text << ": " << error;
        EXPECT_EQ(address.user, c.user);
        EXPECT_EQ(address.password, c.password);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.name, c.name);
        EXPECT_EQ(address.shown(), c.shown);
    }
}

TEST(ShareAddress, RefusesWhatIsNotAnAddressWithoutShowingThePassword) {
    for (const char* text :
         {"", "http://h/g", "redis://h", "redis://h/", "redis:///g", "redis://h:0/g",
          "redis://h:65536/g", "redis://h:/g", "redis://h:12x/g", "redis://h/a b",
          "redis://h/../../etc", "redis://::1/g", "redis://[::1/g", "redis://h;rm/g",
          "redis://u:hunter2@h:99999/g"}) {
        ShareAddress address;
        std::string error;
        EXPECT_FALSE(parseShareAddress(text, address, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
}

TEST(ShareAddress, ABrokerElsewhereNeedsAPasswordOrConsent) {
    ::unsetenv(kSharePasswordVariable);
    ShareAddress address;
    std::string error;
    ASSERT_TRUE(parseShareAddress("redis://10.0.0.5/g", address, error));
    EXPECT_FALSE(completeShareAddress(address, "", false, error));
    EXPECT_NE(error.find("--share-insecure"), std::string::npos);
    EXPECT_TRUE(completeShareAddress(address, "", true, error));

    ::setenv(kSharePasswordVariable, "from-env", 1);
    ASSERT_TRUE(parseShareAddress("redis://10.0.0.5/g", address, error));
    EXPECT_TRUE(completeShareAddress(address, "", false, error));
    EXPECT_EQ(address.password, "from-env");
    EXPECT_EQ(address.shown(), "redis://:***@10.0.0.5:6379/g");
    ::unsetenv(kSharePasswordVariable);

    const auto file = std::filesystem::temp_directory_path() / "share_address_test.pw";
    std::ofstream(file) << "from-file\r\nsecond line\n";
    ASSERT_TRUE(parseShareAddress("redis://10.0.0.5/g", address, error));
    EXPECT_TRUE(completeShareAddress(address, file.string(), false, error));
    EXPECT_EQ(address.password, "from-file");
    std::filesystem::remove(file);
    ASSERT_TRUE(parseShareAddress("redis://10.0.0.5/g", address, error));
    EXPECT_FALSE(completeShareAddress(address, file.string(), false, error));

    for (const char* local : {"redis://127.0.0.1/g", "redis://localhost/g", "redis://[::1]/g"}) {
        ASSERT_TRUE(parseShareAddress(local, address, error));
        EXPECT_TRUE(completeShareAddress(address, "", false, error)) << local;
    }
}
