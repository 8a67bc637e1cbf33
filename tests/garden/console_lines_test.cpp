// The console line writer: the same text a plain output stream would get, in order and
// whole, however slow the reader and however soon the writer is destroyed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ConsoleLines.h"

namespace {
// What the lines of a branch look like when streamed directly.
std::string streamed(float treewidth, int row) {
    std::ostringstream out;
    out << "treewidth " << treewidth << std::endl << row << std::endl;
    return out.str();
}
}  // namespace

TEST(ConsoleLines, BranchLinesReadAsAnOutputStreamWritesThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            nan,
                            -nan,
                            0.f,
                            -0.f,
                            1.f,
                            2.f,
                            59.9f,
                            1.f / 3.f,
                            123456.7f,
                            1234567.f,
                            1e-5f,
                            1e-30f,
                            3.4e38f,
                            std::numeric_limits<float>::denorm_min()};
    std::ostringstream printed;
    std::string expected;
    {
        ConsoleLines lines(printed);
        int row = 1;
        for (float v : values) {
            lines.branchLines(v, row);
            expected += streamed(v, row);
            row = row % 6 + 1;
        }
        // And a sweep of other floats, every exponent, as bit patterns.
        uint32_t bits = 12345;
        for (int i = 0; i < 20000; ++i) {
            bits = bits * 1664525u + 1013904223u;
            float v;
            std::memcpy(&v, &bits, sizeof v);
            lines.branchLines(v, i % 6 + 1);
            expected += streamed(v, i % 6 + 1);
        }
        lines.line("USER ADDED");
        expected += "USER ADDED\n";
    }
    EXPECT_EQ(printed.str(), expected);
}

// A reader that takes its time, and a memory bound of two blocks: the producer waits for
// room instead of dropping lines, and everything arrives in order.
namespace {
// Branch lines for five blocks through a pipe read slowly, the queue bounded at two blocks,
// the writer destroyed right after the last line; in a batch or line by line.
void slowReaderGetsEverything(bool batched) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int kBranches = 5 * static_cast<int>(ConsoleLines::kBlockLines);
    FILE* pipeEnd = fdopen(ends[1], "w");
    ASSERT_NE(pipeEnd, nullptr);
    std::ostringstream expected;
    {
        // A stream that writes through the pipe.
        struct PipeBuf : std::streambuf {
            explicit PipeBuf(FILE* f) : file(f) {}
            int overflow(int c) override { return c == EOF ? 0 : std::fputc(c, file); }
            std::streamsize xsputn(const char* s, std::streamsize n) override {
                return static_cast<std::streamsize>(
                    std::fwrite(s, 1, static_cast<size_t>(n), file));
            }
            int sync() override { return std::fflush(file); }
            FILE* file;
        } buf(pipeEnd);
        std::ostream out(&buf);
        ConsoleLines lines(out, 2);
        std::optional<ConsoleLines::Batch> batch;
        if (batched) {
            batch.emplace(&lines);
        }
        for (int i = 0; i < kBranches; ++i) {
            lines.branchLines(static_cast<float>(i), i % 6 + 1);
            expected << "treewidth " << static_cast<float>(i) << '\n' << i % 6 + 1 << '\n';
            if (i % 4096 == 0) {
                lines.line("a");
                expected << "a\n";
            }
        }
    }  // destroyed right after the last line: it must still all come out
    std::fclose(pipeEnd);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received.size(), expected.str().size());
    EXPECT_TRUE(received == expected.str());
}
}  // namespace

TEST(ConsoleLines, ASlowReaderAtTheMemoryBoundLosesNothing) {
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "in a batch" : "line by line");
        slowReaderGetsEverything(batched);
    }
}

TEST(ConsoleLines, DrainWaitsUntilEverythingIsWritten) {
    std::ostringstream printed;
    ConsoleLines lines(printed);
    for (int round = 0; round < 50; ++round) {
        lines.line("menu");
        lines.branchLines(2.f, 6);
        lines.drain();
        EXPECT_EQ(printed.str(), "menu\ntreewidth 2\n6\n") << "round " << round;
        printed.str("");
    }
}
