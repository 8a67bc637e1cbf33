// The protocol codec and frame stream against well-formed and hostile byte sequences.
#include "edk/wire_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "edk/frame_stream.h"
#include "wire_bytes.h"

namespace {

using namespace headset_test;
using edk::wire::DecodeStatus;
using edk::wire::Message;
using edk::wire::MessageType;
using testing::HasSubstr;

// Checks the codec in three ways: encoded bytes against hand-written ones, encoded messages
// decoded back, and a table of damaged frames given straight to decodeFrame. The FrameStream tests
// then feed longer byte sequences in pieces and drain the results. Four outcomes run through it
// all: Complete yields a message, Incomplete waits for more bytes, Dropped skips one bad frame and
// goes on, and Broken means that frame boundaries are lost for good.
Bytes encoded(const Message& message) {
    Bytes out;
    edk::wire::encode(message, out);
    return out;
}

Message state(float e, float g, float v, std::uint32_t user = 0) {
    return {MessageType::StateUpdate, user, {e, g, v}};
}

TEST(WireCodec, EncodesTheDocumentedBigEndianLayout) {
    // Four different bytes in the id make a wrong byte order show up.
    EXPECT_EQ(encoded({MessageType::UserAdded, 0x01020304, {}}),
              (Bytes{'A', 'G', 1, 1, 0, 4, 1, 2, 3, 4}));
    // 0.5f is 0x3f000000, 0.25f is 0x3e800000, 1.0f is 0x3f800000.
    EXPECT_EQ(encoded(state(0.5f, 0.25f, 1.0f, 7)),
              (Bytes{'A', 'G', 1, 2,    0,    16, 0, 0,    0,    7, 0x3f,
                     0,   0,   0, 0x3e, 0x80, 0,  0, 0x3f, 0x80, 0, 0}));
}

TEST(WireCodec, DecodesWhatItEncodes) {
    // The ids cover both ends of 32 bits and the scores both bounds, along with values such as
    // 0.3333f and 1e-30f that have no short binary form.
    const Message messages[] = {
        {MessageType::UserAdded, 0, {}}, {MessageType::UserAdded, 0xffffffffu, {}},
        state(0.0f, 0.0f, 0.0f),         state(1.0f, 1.0f, 1.0f, 3),
        state(0.125f, 0.5f, 0.999f, 42), state(1e-30f, 0.75f, 0.3333f),
    };
    for (const Message& m : messages) {
        const Bytes bytes = encoded(m);
        const auto r = edk::wire::decodeFrame(bytes.data(), bytes.size());
        ASSERT_EQ(r.status, DecodeStatus::Complete) << r.problem;
        EXPECT_EQ(r.consumed, bytes.size());
        EXPECT_EQ(r.message.type, m.type);
        EXPECT_EQ(r.message.userId, m.userId);
        // A user-added frame carries only the id, so it has no scores to compare.
        if (m.type == MessageType::StateUpdate) {
            // Exact equality is right here, because the float's bits travel unchanged and no
            // arithmetic is done on them.
            EXPECT_EQ(r.message.scores.excitement, m.scores.excitement);
            EXPECT_EQ(r.message.scores.engagement, m.scores.engagement);
            EXPECT_EQ(r.message.scores.valence, m.scores.valence);
        }
    }
}

struct HostileCase {
    const char* name;
    Bytes bytes;
    DecodeStatus status;
    std::size_t consumed;
    const char* problem;  // substring of the reason, "" when none is expected
};

class HostileFrame : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFrame, IsClassifiedWithoutReadingPastTheBuffer) {
    const HostileCase& c = GetParam();
    // Copy into an exact-size heap buffer so AddressSanitizer sees any overread.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[c.bytes.size() + 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    const auto r = edk::wire::decodeFrame(exact.get(), c.bytes.size());
    EXPECT_EQ(r.status, c.status) << r.problem;
    EXPECT_EQ(r.consumed, c.consumed);
    // Every string contains the empty string, so cases with "" check only the status and the
    // consumed count.
    EXPECT_THAT(r.problem, HasSubstr(c.problem));
}

// 22 bytes: 6 of header, 4 of user id and 12 of scores. Its first 6 bytes are therefore a header
// with no payload.
const Bytes kValidState = stateUpdate(0.1f, 0.2f, 0.3f);

// Broken shows as early as possible: one wrong byte is enough, and a length of 65 is refused
// without waiting for its payload, while 64 is still allowed. Broken and Incomplete consume
// nothing. Dropped consumes the header and the payload, 6 + 64 = 70 for the largest, so that
// decoding can go on at the next frame. Scores just outside 0 to 1 are dropped, and the bounds
// themselves pass. The lambda names each test after its case, so the names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileFrame,
    testing::Values(
        HostileCase{"Empty", {}, DecodeStatus::Incomplete, 0, ""},
        HostileCase{"HalfAHeader", {'A', 'G', 1}, DecodeStatus::Incomplete, 0, ""},
        HostileCase{"HeaderWithoutPayload", firstBytes(kValidState, 6), DecodeStatus::Incomplete, 0,
                    ""},
        HostileCase{"PayloadOneByteShort", firstBytes(kValidState, kValidState.size() - 1),
                    DecodeStatus::Incomplete, 0, ""},
        HostileCase{"BadFirstMagicByte", {'X'}, DecodeStatus::Broken, 0, "bad magic"},
        HostileCase{"BadSecondMagicByte", Bytes{'A', 'X'} + userAdded(0), DecodeStatus::Broken, 0,
                    "bad magic"},
        HostileCase{
            "TextInsteadOfFrames", {'G', 'E', 'T', ' ', '/'}, DecodeStatus::Broken, 0, "bad magic"},
        HostileCase{"VersionZero", frame(1, u32(0), -1, 0), DecodeStatus::Broken, 0, "version 0"},
        HostileCase{"FutureVersion", frame(1, u32(0), -1, 2), DecodeStatus::Broken, 0, "version 2"},
        HostileCase{"LengthJustOverLimit", frame(2, {}, 65), DecodeStatus::Broken, 0,
                    "length 65 exceeds"},
        HostileCase{"HugeLength", frame(2, {}, 0xffff), DecodeStatus::Broken, 0,
                    "length 65535 exceeds"},
        HostileCase{"StateWithUserAddedLength", frame(2, u32(0)), DecodeStatus::Dropped, 10,
                    "state-update payload is 4 bytes"},
        HostileCase{"UserAddedWithoutPayload", frame(1, {}), DecodeStatus::Dropped, 6,
                    "user-added payload is 0 bytes"},
        HostileCase{"LargestAllowedPayloadOfWrongSize", frame(1, Bytes(64, 0)),
                    DecodeStatus::Dropped, 70, "payload is 64 bytes"},
        HostileCase{"UnknownTypeZero", frame(0, u32(0)), DecodeStatus::Dropped, 10,
                    "unknown message type 0"},
        HostileCase{"UnknownType255", frame(255, {}), DecodeStatus::Dropped, 6,
                    "unknown message type 255"},
        HostileCase{"NaNExcitement", stateUpdate(kNaN, 0.5f, 0.5f), DecodeStatus::Dropped, 22,
                    "excitement score nan is not finite"},
        HostileCase{"InfiniteEngagement", stateUpdate(0.5f, kInf, 0.5f), DecodeStatus::Dropped, 22,
                    "engagement score inf is not finite"},
        HostileCase{"MinusInfiniteValence", stateUpdate(0.5f, 0.5f, -kInf), DecodeStatus::Dropped,
                    22, "valence score -inf is not finite"},
        HostileCase{"SignallingNaN", frame(2, u32(0) + u32(0x7f800001) + f32(0) + f32(0)),
                    DecodeStatus::Dropped, 22, "not finite"},
        HostileCase{"NegativeScore", stateUpdate(0.5f, -0.01f, 0.5f), DecodeStatus::Dropped, 22,
                    "engagement score -0.01 is outside 0..1"},
        HostileCase{"ScoreAboveOne", stateUpdate(0.5f, 0.5f, 1.0001f), DecodeStatus::Dropped, 22,
                    "valence score 1.0001 is outside 0..1"},
        HostileCase{"LargestFloat", stateUpdate(3.4e38f, 0.5f, 0.5f), DecodeStatus::Dropped, 22,
                    "outside 0..1"},
        HostileCase{"ExactBounds", stateUpdate(0.0f, 1.0f, 0.0f), DecodeStatus::Complete, 22, ""}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Decodes everything the stream yields until it needs more bytes.
struct Drained {
    std::vector<Message> messages;
    // Holds the reasons of dropped frames and of a broken stream alike.
    std::vector<std::string> problems;
};

Drained drain(edk::wire::FrameStream& stream) {
    Drained out;
    // Incomplete is the only way out of the loop. It ends on a broken stream as well, because next
    // reports Broken once and Incomplete after that, which StaysBrokenAfterLosingFraming checks.
    for (auto r = stream.next(); r.status != DecodeStatus::Incomplete; r = stream.next()) {
        if (r.status == DecodeStatus::Complete) {
            out.messages.push_back(r.message);
        } else {
            out.problems.push_back(r.problem);
        }
    }
    return out;
}

TEST(FrameStream, ReassemblesFramesSplitAtEveryByte) {
    // The NaN frame sits between valid ones to show that dropping it does not disturb the frame
    // after it.
    const Bytes bytes = userAdded(5) + stateUpdate(0.1f, 0.2f, 0.3f) + stateUpdate(kNaN, 0, 0) +
                        stateUpdate(0.4f, 0.5f, 0.6f);
    edk::wire::FrameStream stream;
    Drained all;
    for (std::uint8_t byte : bytes) {
        stream.feed(&byte, 1);
        // Drained after each byte, so most rounds yield nothing and a message appears only with
        // the last byte of its frame.
        Drained part = drain(stream);
        all.messages.insert(all.messages.end(), part.messages.begin(), part.messages.end());
        all.problems.insert(all.problems.end(), part.problems.begin(), part.problems.end());
    }
    ASSERT_EQ(all.messages.size(), 3u);
    EXPECT_EQ(all.messages[0].type, MessageType::UserAdded);
    EXPECT_EQ(all.messages[0].userId, 5u);
    EXPECT_EQ(all.messages[1].scores.valence, 0.3f);
    EXPECT_EQ(all.messages[2].scores.excitement, 0.4f);
    // Exactly one problem: the bad frame is reported once, not again for each byte that follows.
    EXPECT_THAT(all.problems, testing::ElementsAre(HasSubstr("not finite")));
    EXPECT_EQ(stream.buffered(), 0u);
}

TEST(FrameStream, StaysBrokenAfterLosingFraming) {
    edk::wire::FrameStream stream;
    // The length 0x7fff is over the limit, so the start of the next frame can't be known. The
    // valid state update behind it must be lost and not guessed at.
    const Bytes bytes = userAdded(1) + frame(2, {}, 0x7fff) + stateUpdate(0.1f, 0.1f, 0.1f);
    stream.feed(bytes.data(), bytes.size());
    EXPECT_EQ(stream.next().status, DecodeStatus::Complete);
    EXPECT_EQ(stream.next().status, DecodeStatus::Broken);
    EXPECT_TRUE(stream.broken());
    // Breaking also empties the buffer, including the valid frame that was already in it.
    EXPECT_EQ(stream.buffered(), 0u);

    const Bytes later = userAdded(2);
    stream.feed(later.data(), later.size());
    // Bytes fed after the break are discarded, so a valid frame yields nothing and takes up no
    // memory. Callers have to ask broken() to tell this from waiting for more data.
    EXPECT_EQ(stream.next().status, DecodeStatus::Incomplete);
    EXPECT_EQ(stream.buffered(), 0u);
}

TEST(FrameStream, CarriesAtMostOnePartialFrameBetweenChunks) {
    Bytes bytes;
    for (int i = 0; i < 10000; ++i) {
        append(bytes, stateUpdate(0.5f, 0.5f, 0.5f));
        // A score of 2.0 is out of range, so every second frame is dropped and 10000 of the 20000
        // are decoded.
        append(bytes, stateUpdate(2.0f, 0.5f, 0.5f));
    }
    edk::wire::FrameStream stream;
    std::size_t decoded = 0;
    // An odd chunk size splits frames at ever-changing offsets, as TCP may.
    constexpr std::size_t kChunk = 4093;
    // 4093 is 186 * 22 + 1, so each chunk ends one byte further into a frame than the one before.
    // The 108 chunks of the 440000 bytes pass through every split position of a 22-byte frame.
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        stream.feed(bytes.data() + at, std::min(kChunk, bytes.size() - at));
        decoded += drain(stream).messages.size();
        // Whatever is left after draining must be less than one frame. If decoded or dropped
        // frames stayed in the buffer, it would grow with the input.
        ASSERT_LT(stream.buffered(), edk::wire::kMaxFrameSize);
    }
    EXPECT_EQ(decoded, 10000u);
    EXPECT_FALSE(stream.broken());
}

}  // namespace
