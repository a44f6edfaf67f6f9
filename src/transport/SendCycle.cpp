// The tick: read universes, assemble, seal, dispatch; and the transport start and stop.
#include "transport/SendCycle.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/DayTime.h"
#include "transport/ClientConnectionUnit.h"
#include "transport/UdpClient.h"
#include "transport/UdpServer.h"

namespace tess {

namespace {

// Room after the frame: the checksum byte and the 8-byte send time.
constexpr std::size_t kSealSize = 1 + 8;
constexpr std::size_t kMaxPacketSize = kSendBufferSize - kSealSize;

const char* const kTransportChanged =
    "The transport was changed while running; the change takes effect at the next start.";

std::string HostLetter(int host) { return std::string(1, static_cast<char>('A' + host - 1)); }

// The reply handler: a 4-byte datagram carries the size the host received.
void fUDPServerUDPRead(THostPanel& panel, Ipv4 sender, const std::uint8_t* data,
                       std::size_t length) {
    if (length != 4) return;
    const std::uint32_t raw = static_cast<std::uint32_t>(data[0]) |
                              static_cast<std::uint32_t>(data[1]) << 8 |
                              static_cast<std::uint32_t>(data[2]) << 16 |
                              static_cast<std::uint32_t>(data[3]) << 24;
    const auto size = static_cast<std::int32_t>(raw);
    panel.AddLog(Ipv4ToText(sender) + " recieved data, size = " + std::to_string(size));
}

}  // namespace

TSendCycle::TSendCycle(THostPanel& panel, TClientConnectionThreadCallback& callback,
                       TUniverseReader reader, TTransportSettings settings)
    : FPanel(panel), FCallback(callback), FReader(std::move(reader)), FSettings(settings) {
    // The send buffer must hold the frame, its checksum and the send time.
    FSettings.PacketSize =
        static_cast<std::uint16_t>(std::min<std::size_t>(FSettings.PacketSize, kMaxPacketSize));
}

TSendCycle::~TSendCycle() { StopTransport(); }

void TSendCycle::tmrSendTimer() {
    FPanelNow = FPanel.ReadPanel();
    if (FReader) FReader(FTexts);

    TSelections selections{};
    for (int host = 1; host <= kHostCount; ++host)
        selections[host - 1] = FPanelNow.SourceIndex[host - 1];
    CarryData(FFrames, selections, FTexts);

    const std::size_t packetSize = FSettings.PacketSize;
    for (int h = 0; h < kHostCount; ++h) {
        const TFrameBuffer& frame = FFrames[h];
        TSendBuffer& buffer = FSendBuffers[h];
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < packetSize; ++i) {
            buffer[i] = frame[i];
            sum = static_cast<std::uint8_t>(sum + frame[i]);
        }
        buffer[packetSize] = sum;
    }

    for (int host = 1; host <= kHostCount; ++host)
        if (FPanelNow.HostEnabled[host - 1]) SendBuffer(host);

    if (FPanelNow.TxtOut) {
        for (int label = 1; label <= 2 * kHostCount; ++label) {
            const TFrameBuffer& frame = FFrames[(label - 1) / 2];
            const std::uint8_t value = frame[(label - 1) % 2 == 0 ? 0 : 512];
            FPanel.SetDmxLabel(label, std::string(1, static_cast<char>('A' + label - 1)) + "=" +
                                          std::to_string(value));
        }
    }
}

void TSendCycle::SendBuffer(int host) {
    if (host < 1 || host > kHostCount) return;
    const std::string letter = HostLetter(host);

    if (FPanelNow.TcpChosen) {
        if (FConnections.size() < static_cast<std::size_t>(host) || !FConnections[host - 1])
            throw std::runtime_error(kTransportChanged);
        FPanel.AddLog("Try to send data to " + letter);
        FConnections[host - 1]->PostFrame();
        return;
    }

    if (!fUDPClient) throw std::runtime_error(kTransportChanged);
    const std::size_t packetSize = FSettings.PacketSize;
    TSendBuffer& buffer = FSendBuffers[host - 1];
    const auto stamp = static_cast<std::uint64_t>(DayTimeMillisNow());
    for (int b = 0; b < 8; ++b)
        buffer[packetSize + 1 + b] = static_cast<std::uint8_t>(stamp >> (8 * b));
    const std::string& address = FPanelNow.HostAddress[host - 1];
    FPanel.AddLog("Send data to " + letter);
    fUDPClient->Send(address, buffer.data(), packetSize + kSealSize);
}

void TSendCycle::StartTransport() {
    StopTransport();
    FPanelNow = FPanel.ReadPanel();
    FPanel.ResetLinkStates();

    if (!FPanelNow.TcpChosen) {
        auto client = std::make_unique<TUdpClient>();
        client->Activate(FSettings.portUDPClient);
        auto server = std::make_unique<TUdpServer>();
        server->Activate(FSettings.portUDPServer);
        fUDPClient = std::move(client);
        fUDPServer = std::move(server);
        return;
    }

    const auto frameSize = static_cast<std::int32_t>(FSettings.PacketSize + 1);
    for (int host = 1; host <= kHostCount; ++host) {
        FConnections.push_back(std::make_unique<TClientConnectionThread>(
            FPanelNow.HostAddress[host - 1], FSettings.Port, &FCallback, frameSize, host,
            FSendBuffers[host - 1].data()));
    }
}

void TSendCycle::StopTransport() {
    for (auto& connection : FConnections) connection.reset();
    FConnections.clear();
    fUDPClient.reset();
    fUDPServer.reset();
}

std::intptr_t TSendCycle::ReplyListenerHandle() const {
    // The socket layer keeps a Winsock SOCKET in an int as well; it widens back unchanged.
    return fUDPServer ? static_cast<std::intptr_t>(fUDPServer->Fd()) : -1;
}

void TSendCycle::HandleReplies() {
    if (!fUDPServer) return;
    fUDPServer->ReadPending([this](Ipv4 sender, const std::uint8_t* data, std::size_t length) {
        fUDPServerUDPRead(FPanel, sender, data, length);
    });
}

}  // namespace tess
