// Both tools' command lines: --help, and exit status 2 with a message for bad arguments.
#include <gtest/gtest.h>

#include "ToolProcess.h"

namespace tooltest {
namespace {

// The tests run the two built tools as child processes and look only at what a user would see: the
// exit status, standard output and standard error. The bad command lines form a table of these
// rows, each with the tool to run, its arguments and a piece of the expected message. One loop
// runs every row the same way, so a new case needs only a new row.
struct BadLine {
    const char* tool;
    std::vector<std::string> args;
    const char* message;  // part of what stderr must say
};

TEST(ToolArguments, HelpPrintsUsageAndSucceeds) {
    for (const char* tool : {TESS_HOST_EXE, TESS_PUBLISHER_EXE}) {
        SCOPED_TRACE(tool);
        const ToolResult result = RunTool(tool, {"--help"});
        EXPECT_EQ(result.exitCode, 0);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(result.out.rfind("Usage: ", 0), 0u) << result.out;
        // Requested help belongs on standard output alone; an error message would go to the other
        // stream.
        EXPECT_EQ(result.err, "");
    }
}

TEST(ToolArguments, BadArgumentsExitWithStatus2) {
    const char* host = TESS_HOST_EXE;
    const char* publisher = TESS_PUBLISHER_EXE;
    // Several values sit just outside a limit, such as port 0, value 256 or the address part 256.
    // Others are fine alone and fail only in combination, such as --reply-to without --proto udp.
    const std::vector<BadLine> lines = {
        {host, {"--proto", "sctp"}, "--proto: 'sctp' is not tcp or udp"},
        {host, {"--port", "0"}, "--port: '0' is not a whole number from 1 to 65535"},
        {host, {"--port", "70000"}, "--port"},
        {host, {"--port"}, "--port needs a value"},
        {host, {"--listen", "localhost"}, "not a dotted IPv4 address"},
        {host, {"--listen", "127.0.0.256"}, "not a dotted IPv4 address"},
        {host, {"--packet-size", "-1"}, "--packet-size"},
        {host, {"--fault", "loud"}, "not wrong-echo, silent or close-after=N"},
        {host, {"--fault", "close-after=0"}, "close-after"},
        {host, {"--proto", "udp", "--fault", "close-after=3"}, "goes with --proto tcp"},
        {host, {"--reply-to", "127.0.0.1:20002"}, "goes with --proto udp"},
        {host, {"--proto", "udp", "--reply-to", "127.0.0.1"}, "is not ADDRESS:PORT"},
        {host, {"--proto", "udp", "--reply-to", "255.255.255.255:20002"}, "not a host address"},
        {host, {"--duration", "-1"}, "--duration"},
        {host, {"--help=yes"}, "--help takes no value"},
        {host, {"tcp"}, "unexpected argument 'tcp'"},
        {host, {"--verbose"}, "unknown option --verbose"},
        {publisher, {"--mode", "strobe"}, "not chase, ramp, fixed or file"},
        {publisher, {"--mode", "fixed"}, "--mode fixed needs --value V"},
        {publisher, {"--mode", "fixed", "--value", "256"}, "from 0 to 255"},
        {publisher, {"--value", "3"}, "--value goes with --mode fixed"},
        {publisher, {"--mode", "file"}, "--mode file needs --file PATH"},
        {publisher, {"--mode", "file", "--file", "/nonexistent/universes.txt"}, "cannot read"},
        {publisher, {"--rate", "0"}, "--rate"},
        {publisher, {"--rate", "fast"}, "--rate"},
        {publisher, {"--channels", "4000"}, "from 0 to 2047"},
        {publisher, {"--once", "--duration", "2"}, "do not go together"},
        {publisher, {"--prefix", "a/b"}, "not a region name"},
        {publisher, {"--once=1"}, "--once takes no value"},
        {publisher, {"--unknown"}, "unknown option --unknown"},
    };
    for (const auto& line : lines) {
        std::string shown;
        for (const auto& a : line.args) shown += a + " ";
        // The joined arguments name the row in a failure message, since all rows share the checks
        // below.
        SCOPED_TRACE(shown);
        const ToolResult result = RunTool(line.tool, line.args);
        // These checks do not stop the loop, so one failing row does not hide the others.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(line.message), std::string::npos) << result.err;
        // Besides its own message, each error has to mention --help.
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tooltest
