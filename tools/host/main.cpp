// tess-host: a stand-in network host that checks and answers the server's frames.
#include <iostream>

#include "common/StopSignal.h"
#include "host/HostOptions.h"
#include "host/HostRun.h"

// Parses the options and runs the TCP or UDP loop they select, whose result becomes the exit
// status; usage errors and --help return before stop handlers are installed or a loop starts.
int main(int argc, char** argv) {
    using namespace tools;
    HostOptions options;
    try {
        options = ParseHostOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "tess-host: " << e.what() << "\nTry 'tess-host --help'.\n";
        return kExitUsage;
    }
    if (options.help) {
        std::cout << kHostUsage;
        return kExitOk;
    }
    InstallStopHandlers();
    return options.proto == Proto::Tcp ? RunTcpHost(options) : RunUdpHost(options);
}
