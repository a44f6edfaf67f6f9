// tess-host against frames built by hand over loopback: its checks, answers and faults.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <memory>

#include "LoopbackPeer.h"
#include "ToolProcess.h"
#include "platform/DayTime.h"

namespace tooltest {
namespace {

using namespace std::chrono_literals;

// The TCP and UDP tests start a tess-host process through RunningHost, wait until it is ready and
// then play the server with a TcpPeer or UdpPeer. Sealed appends the checksum to the frame bytes
// and Datagram adds the time stamp. Most tests check the answers on the wire first and then stop
// the host to compare its counters and printed lines. The last two tests use RunTool instead,
// because there the tool ends by itself.
const std::string kAddress = "127.0.0.71";

// One tess-host run with its stats file; the host is listening once the file exists.
class RunningHost {
public:
    // The type passed here must fit the --proto argument, because TCP and UDP ports are separate
    // and a port free for one may be taken for the other. The arguments are a copy, so the
    // additions stay local.
    RunningHost(std::vector<std::string> args, int type) {
        Port = FreePort(kAddress, type);
        args.insert(args.end(), {"--listen", kAddress, "--port", std::to_string(Port),
                                 "--stats-file", StatsFile()});
        Process = std::make_unique<ToolProcess>(TESS_HOST_EXE, args);
    }
    // A process that failed to start gives false at once instead of using up the 10 seconds.
    bool Ready() const { return Process->Started() && WaitForFile(StatsFile(), 10s); }
    std::string StatsFile() const { return Dir.File("stats.txt"); }
    // Stops it as an operator would and returns its final summary.
    std::map<std::string, std::string> Stop(ToolResult& result) {
        // The file is read only after the process has ended, so it holds the final counts and not
        // an interim state.
        Process->Signal(SIGTERM);
        result = Process->Wait(10s);
        return ReadKeyValues(StatsFile());
    }

    // Declared before Process and therefore destroyed after it, so the directory object outlives
    // the one for the process writing there.
    ScratchDir Dir;
    int Port = 0;
    std::unique_ptr<ToolProcess> Process;
};

// The prefix is a field of its own, apart from the bytes. In the rows below it matches the number
// of bytes sent, and the bad lengths are wrong only against the configured packet size: 4 + 1 = 5.
struct TcpCase {
    const char* name;
    std::int32_t length;  // the length prefix sent
    Bytes bytes;          // what follows it
    bool bad;
};

TEST(HostTcp, ChecksLengthAndChecksumAndEchoesTheLastByte) {
    const Bytes four = {0x01, 0x02, 0x03, 0x04};
    // The checksum is the byte sum modulo 256. Four times 0xFF is 1020, which leaves 252, or 0xFC.
    const std::vector<TcpCase> cases = {
        {"good frame", 5, Sealed(four), false},
        {"good frame whose sum wraps", 5, Sealed({0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"wrong checksum", 5, Sealed(four, 0x0B), true},
        {"length one short", 4, Sealed({0x01, 0x02, 0x03}), true},
        {"length one long", 6, Sealed({0x01, 0x02, 0x03, 0x04, 0x05}), true},
        {"empty frame", 1, Sealed({}), true},
    };
    RunningHost host({"--proto", "tcp", "--packet-size", "4"}, SOCK_STREAM);
    ASSERT_TRUE(host.Ready());
    TcpPeer peer;
    ASSERT_TRUE(peer.Connect(kAddress, host.Port));
    int bad = 0;
    // All cases share one connection, so a bad frame must be answered without closing it. The
    // fatal checks stop the test because later answers would no longer belong to their cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(peer.SendFrame(c.length, c.bytes));
        std::uint8_t answer = 0;
        ASSERT_EQ(peer.ReadByte(answer), TcpPeer::ReadStatus::Byte);
        // The echo is the checksum byte as received, not as computed: the wrong-checksum case
        // expects 0x0B although the bytes sum to 0x0A.
        EXPECT_EQ(answer, c.bytes.back());
        bad += c.bad ? 1 : 0;
    }
    // Checks the helper itself against a sum done by hand, 1 + 2 + 3 + 4 = 10, since the expected
    // answers above come from it.
    EXPECT_EQ(Sealed(four).back(), 0x0A);

    ToolResult result;
    auto stats = host.Stop(result);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(stats["frames"], std::to_string(cases.size()));
    EXPECT_EQ(stats["bad"], std::to_string(bad));
    EXPECT_NE(result.out.find("bad frame: checksum 11, the bytes sum to 10"), std::string::npos)
        << result.out;
}

TEST(HostTcp, DefaultFrameOfTheServerSize) {
    Bytes frame(1028);
    // The cast wraps at 256, so the pattern runs through 00 to FF four times and ends with 00 01
    // 02 03. Its checksum is 6.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    // No options at all: the test relies on the tool's defaults of TCP and 1028 bytes, hence the
    // length 1029 below.
    RunningHost host({}, SOCK_STREAM);
    ASSERT_TRUE(host.Ready());
    TcpPeer peer;
    ASSERT_TRUE(peer.Connect(kAddress, host.Port));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(peer.SendFrame(1029, Sealed(frame)));
        // A start value different from the expected checksum, so an answer that was not written
        // cannot pass.
        std::uint8_t answer = 0xEE;
        ASSERT_EQ(peer.ReadByte(answer), TcpPeer::ReadStatus::Byte);
        EXPECT_EQ(answer, Sealed(frame).back());
    }
    ToolResult result;
    auto stats = host.Stop(result);
    EXPECT_EQ(stats["frames"], "20");
    EXPECT_EQ(stats["bad"], "0");
    EXPECT_EQ(stats["first_bytes"], "00 01 02 03");
}

TEST(HostTcp, FaultOptions) {
    const Bytes frame = Sealed({0x01, 0x02, 0x03, 0x04});
    std::uint8_t answer = 0;
    {
        SCOPED_TRACE("wrong-echo answers the checksum + 1");
        RunningHost host({"--packet-size", "4", "--fault", "wrong-echo"}, SOCK_STREAM);
        ASSERT_TRUE(host.Ready());
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(kAddress, host.Port));
        ASSERT_TRUE(peer.SendFrame(5, frame));
        ASSERT_EQ(peer.ReadByte(answer), TcpPeer::ReadStatus::Byte);
        // 0x0A, the right checksum, plus one.
        EXPECT_EQ(answer, 0x0B);
    }
    {
        SCOPED_TRACE("silent never answers but counts the frame");
        RunningHost host({"--packet-size", "4", "--fault", "silent"}, SOCK_STREAM);
        ASSERT_TRUE(host.Ready());
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(kAddress, host.Port));
        ASSERT_TRUE(peer.SendFrame(5, frame));
        // Nothing differs from Closed: the connection stays open but no byte arrives within 300
        // ms. The count below shows that the frame was still read.
        EXPECT_EQ(peer.ReadByte(answer, 300), TcpPeer::ReadStatus::Nothing);
        ToolResult result;
        EXPECT_EQ(host.Stop(result)["frames"], "1");
    }
    {
        SCOPED_TRACE("close-after=2 answers two frames, closes, then accepts again");
        RunningHost host({"--packet-size", "4", "--fault", "close-after=2"}, SOCK_STREAM);
        ASSERT_TRUE(host.Ready());
        TcpPeer first;
        ASSERT_TRUE(first.Connect(kAddress, host.Port));
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(first.SendFrame(5, frame));
            ASSERT_EQ(first.ReadByte(answer), TcpPeer::ReadStatus::Byte);
        }
        // Both echoes have been read by now, so the close comes after the second answer and does
        // not swallow it.
        EXPECT_EQ(first.ReadByte(answer), TcpPeer::ReadStatus::Closed);
        TcpPeer second;
        ASSERT_TRUE(second.Connect(kAddress, host.Port));
        ASSERT_TRUE(second.SendFrame(5, frame));
        ASSERT_EQ(second.ReadByte(answer), TcpPeer::ReadStatus::Byte);
        EXPECT_EQ(answer, 0x0A);
    }
}

TEST(HostTcp, NewConnectionReplacesTheOldOne) {
    const Bytes frame = Sealed({0x01, 0x02, 0x03, 0x04});
    RunningHost host({"--packet-size", "4"}, SOCK_STREAM);
    ASSERT_TRUE(host.Ready());
    TcpPeer old;
    ASSERT_TRUE(old.Connect(kAddress, host.Port));
    std::uint8_t answer = 0;
    ASSERT_TRUE(old.SendFrame(5, frame));
    ASSERT_EQ(old.ReadByte(answer), TcpPeer::ReadStatus::Byte);

    TcpPeer fresh;
    ASSERT_TRUE(fresh.Connect(kAddress, host.Port));
    // Nothing has been sent on the new connection yet, so connecting alone must be enough to close
    // the old one.
    EXPECT_EQ(old.ReadByte(answer), TcpPeer::ReadStatus::Closed);
    ASSERT_TRUE(fresh.SendFrame(5, frame));
    EXPECT_EQ(fresh.ReadByte(answer), TcpPeer::ReadStatus::Byte);
}

TEST(HostTcp, ImpossibleLengthPrefixClosesTheConnection) {
    RunningHost host({"--packet-size", "4"}, SOCK_STREAM);
    ASSERT_TRUE(host.Ready());
    TcpPeer peer;
    ASSERT_TRUE(peer.Connect(kAddress, host.Port));
    // A negative length gives no frame end to read up to, so a close is expected instead of an
    // echo. The attempt still counts as one frame and as a bad one.
    ASSERT_TRUE(peer.SendFrame(-1, {0x00}));
    std::uint8_t answer = 0;
    EXPECT_EQ(peer.ReadByte(answer), TcpPeer::ReadStatus::Closed);
    ToolResult result;
    auto stats = host.Stop(result);
    EXPECT_EQ(stats["frames"], "1");
    EXPECT_EQ(stats["bad"], "1");
}

// A datagram: frame bytes, their sum (or `checksum`), and the time stamp.
Bytes Datagram(const Bytes& frame, std::int64_t stamp,
               std::optional<std::uint8_t> checksum = std::nullopt) {
    Bytes out = Sealed(frame, checksum);
    // Shifting the unsigned copy is well defined for negative stamps too. The lowest byte goes
    // first: 0x0102 becomes 02 01 and six zero bytes.
    auto bits = static_cast<std::uint64_t>(stamp);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
    }
    return out;
}

// Reads a little-endian number, so 0D 00 00 00 gives 13. The reply must have at least four bytes.
std::int32_t ReplyValue(const Bytes& reply) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | reply[static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(value);
}

struct UdpCase {
    const char* name;
    Bytes datagram;
    bool bad;
};

TEST(HostUdp, ChecksSizeAndChecksumAndRepliesWithTheSize) {
    const std::int64_t now = tess::DayTimeMillisNow();
    const Bytes four = {0x01, 0x02, 0x03, 0x04};
    Bytes shortOne = Datagram(four, now);
    // Removes the highest byte of the stamp: 12 bytes instead of 4 + 1 + 8 = 13.
    shortOne.pop_back();
    const std::vector<UdpCase> cases = {
        {"good datagram", Datagram(four, now), false},
        {"wrong checksum", Datagram(four, now, 0x0B), true},
        {"one byte short", shortOne, true},
        {"empty datagram", {}, true},
    };
    UdpPeer peer;
    const int replyPort = FreePort(kAddress, SOCK_DGRAM);
    // The peer holds the reply port before the host starts, so even the first reply has a
    // receiver.
    ASSERT_TRUE(peer.Bind(kAddress, replyPort));
    RunningHost host({"--proto", "udp", "--packet-size", "4", "--reply-to",
                      kAddress + ":" + std::to_string(replyPort)},
                     SOCK_DGRAM);
    ASSERT_TRUE(host.Ready());
    int bad = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(peer.SendTo(kAddress, host.Port, c.datagram));
        const auto reply = peer.Receive(3000);
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->size(), 4u);
        // Bad datagrams are answered too, with the size that arrived: 13, 13, 12 and 0 for the
        // four cases.
        EXPECT_EQ(ReplyValue(*reply), static_cast<std::int32_t>(c.datagram.size()));
        bad += c.bad ? 1 : 0;
    }
    ToolResult result;
    auto stats = host.Stop(result);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(stats["frames"], std::to_string(cases.size()));
    EXPECT_EQ(stats["bad"], std::to_string(bad));
    // Only the presence of the key is tested, because the age depends on when the datagram was
    // handled.
    EXPECT_EQ(stats.count("max_age_ms"), 1u);
    EXPECT_NE(result.out.find(", age "), std::string::npos) << result.out;
}

TEST(HostUdp, FaultOptions) {
    const Bytes datagram = Datagram({0x01, 0x02, 0x03, 0x04}, tess::DayTimeMillisNow());
    struct FaultCase {
        const char* fault;
        std::optional<std::int32_t> reply;
    };
    // The datagram has 13 bytes, so wrong-echo must reply 14; no value means that no reply may
    // come.
    for (const FaultCase& c : {FaultCase{"wrong-echo", 14}, FaultCase{"silent", std::nullopt}}) {
        SCOPED_TRACE(c.fault);
        UdpPeer peer;
        const int replyPort = FreePort(kAddress, SOCK_DGRAM);
        ASSERT_TRUE(peer.Bind(kAddress, replyPort));
        RunningHost host({"--proto", "udp", "--packet-size", "4", "--fault", c.fault, "--reply-to",
                          kAddress + ":" + std::to_string(replyPort)},
                         SOCK_DGRAM);
        ASSERT_TRUE(host.Ready());
        ASSERT_TRUE(peer.SendTo(kAddress, host.Port, datagram));
        // An expected reply ends the wait early, so its limit can be generous, while silence
        // always costs the full time.
        const auto reply = peer.Receive(c.reply ? 3000 : 300);
        ASSERT_EQ(reply.has_value(), c.reply.has_value());
        if (reply) {
            EXPECT_EQ(ReplyValue(*reply), *c.reply);
        }
    }
}

TEST(HostRun, EndsByItselfAfterDuration) {
    const int port = FreePort(kAddress, SOCK_STREAM);
    // No signal is sent here: RunTool gets its result only because the host stops after 0.3 s.
    const ToolResult result = RunTool(
        TESS_HOST_EXE, {"--listen", kAddress, "--port", std::to_string(port), "--duration", "0.3"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("(stopped)"), std::string::npos) << result.out;
}

TEST(HostRun, AnAddressThatIsNotLocalCannotBeListenedOn) {
    // 192.0.2.1 is a documentation address no machine owns: the bind fails, nothing is sent.
    const ToolResult result = RunTool(TESS_HOST_EXE, {"--listen", "192.0.2.1", "--port", "20000"});
    // Status 1 and not 2, since the arguments are well formed and it is the listening that fails.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot listen on 192.0.2.1:20000"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tooltest
