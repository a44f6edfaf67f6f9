// The tick: read universes, assemble, seal, dispatch; and the transport start and stop.
#include "transport/SendCycle.h"

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/DayTime.h"
#include "transport/ClientConnectionUnit.h"
#include "transport/LightingOutput.h"
#include "transport/UdpClient.h"
#include "transport/UdpServer.h"

namespace tess {

namespace {

// Drives the sending of all hosts from a timer tick and owns the transports that do it. A tick
// takes a snapshot of the panel, builds one frame per host, seals the frames into the send buffers
// and gives each enabled host to SendBuffer, which picks lighting output, TCP or UDP.
// StartTransport must have built the matching transport first; if the panel's choice no longer
// fits what was built, SendBuffer throws this text. HandleReplies takes the way back: it logs each
// size reply and matches its sender to a host for the figures.
const char* const kTransportChanged =
    "The transport was changed while running; the change takes effect at the next start.";

// The dispatch lines of hosts A..D, made once so a tick builds no text.
using THostLines = std::array<std::string, kHostCount>;
THostLines MakeHostLines(const char* prefix) {
    THostLines lines;
    for (int h = 0; h < kHostCount; ++h)
        lines[h] = prefix + std::string(1, static_cast<char>('A' + h));
    return lines;
}
// The table is built at the first call and then reused by every tick.
const THostLines& TryToSendLines() {
    static const THostLines lines = MakeHostLines("Try to send data to ");
    return lines;
}
const THostLines& SendDataLines() {
    static const THostLines lines = MakeHostLines("Send data to ");
    return lines;
}

// The reply handler: a 4-byte datagram carries the size the host received.
bool fUDPServerUDPRead(THostPanel& panel, Ipv4 sender, const std::uint8_t* data,
                       std::size_t length) {
    // Datagrams that hold no size reply are neither logged nor counted: the false result makes
    // HandleReplies drop them.
    const std::optional<std::int32_t> size = wire::ReplySize({data, length});
    if (!size) return false;
    panel.AddLog(Ipv4ToText(sender) + " recieved data, size = " + std::to_string(*size));
    return true;
}

}  // namespace

TSendCycle::TSendCycle(THostPanel& panel, TClientConnectionThreadCallback& callback,
                       TUniverseReader reader, TTransportSettings settings,
                       THostFiguresSet* figures, SteadyClock clock, DayClock dayClock)
    : FPanel(panel),
      FCallback(callback),
      FReader(std::move(reader)),
      FSettings(settings),
      FFigures(figures),
      FClock(std::move(clock)),
      FDayClock(dayClock ? std::move(dayClock) : DayClock(DayTimeMillisNow)) {
    // The send buffer must hold the frame, its checksum and the send time.
    FSettings.PacketSize = wire::SendPacketSize(FSettings.PacketSize);
    // Takes FClock because the clock parameter has already been moved from. The line callback
    // holds this object's address, so the object must stay where it is.
    FSendFrom = std::make_unique<TSendFromAddress>(
        FSettings.SendFrom, FSettings.SendFromProbe,
        [this](const std::string& line) { FPanel.AddLog(line); }, FClock);
}

// The lighting output and the TCP connections refer to FSendFrom and, for TCP, to the send
// buffers, so they are ended here before the members go.
TSendCycle::~TSendCycle() { StopTransport(); }

void TSendCycle::tmrSendTimer() {
    // Read once, so every host in this tick is handled by the same settings even if the panel
    // changes meanwhile.
    FPanelNow = FPanel.ReadPanel();
    // Comes before the sends because SendBuffer decides by Present and Epoch whether and how to
    // send.
    FSendFrom->Check();
    if (FReader) FReader(FTexts);

    TSelections selections{};
    for (int host = 1; host <= kHostCount; ++host)
        selections[host - 1] = FPanelNow.SourceIndex[host - 1];
    CarryData(FFrames, selections, FTexts);

    // Every host is sealed, enabled or not, before the first one is sent.
    const std::size_t packetSize = FSettings.PacketSize;
    for (int h = 0; h < kHostCount; ++h)
        wire::SealFrame(std::span<const std::uint8_t>(FFrames[h]).first(packetSize),
                        FSendBuffers[h]);

    // An exception from SendBuffer ends the tick: the hosts after it are not sent and the labels
    // below are not updated.
    for (int host = 1; host <= kHostCount; ++host)
        if (FPanelNow.HostEnabled[host - 1]) SendBuffer(host);

    if (FPanelNow.TxtOut) {
        for (int label = 1; label <= 2 * kHostCount; ++label) {
            // Two labels per host show the first slot of each half of its frame. Label 4 takes
            // frame (4 - 1) / 2 = 1, host B, byte 512, and is named D.
            const TFrameBuffer& frame = FFrames[(label - 1) / 2];
            const std::uint8_t value = frame[(label - 1) % 2 == 0 ? 0 : 512];
            FPanel.SetDmxLabel(label, std::string(1, static_cast<char>('A' + label - 1)) + "=" +
                                          std::to_string(value));
        }
    }
}

void TSendCycle::SendBuffer(int host) {
    if (host < 1 || host > kHostCount) return;

    // Asked before the panel's TCP or UDP choice, so a host set to sACN or Art-Net goes out that
    // way whichever is chosen.
    if (FLighting && FLighting->Runs(host)) {
        // Host A's second universe starts one byte later in its frame.
        if (!FSendFrom->Present()) return;
        FLighting->Send(host, FFrames[host - 1], host == 1 ? 513 : 512,
                        FPanelNow.HostAddress[host - 1]);
        if (FFigures) (*FFigures)[host - 1].FrameSent(SteadyMillis(Now()));
        return;
    }

    if (FPanelNow.TcpChosen) {
        // The list is empty when the transport was started as UDP, and holds null for a host that
        // was started as sACN or Art-Net.
        if (FConnections.size() < static_cast<std::size_t>(host) || !FConnections[host - 1])
            throw std::runtime_error(kTransportChanged);
        FPanel.AddLog(TryToSendLines()[host - 1]);
        FConnections[host - 1]->PostFrame();
        return;
    }

    // There is no client when the transport was started as TCP and the panel has since been
    // switched.
    if (!fUDPClient) throw std::runtime_error(kTransportChanged);
    if (!FSendFrom->Present()) return;
    // A new epoch means the socket must be bound again. The epoch is noted only after Activate
    // returns, so a bind that throws is tried again at the next send.
    if (FSendFrom->Chosen() && FUdpEpoch != FSendFrom->Epoch()) {
        fUDPClient->Activate(FSettings.portUDPClient, FSendFrom->Address());
        FUdpEpoch = FSendFrom->Epoch();
    }
    const std::size_t packetSize = FSettings.PacketSize;
    TSendBuffer& buffer = FSendBuffers[host - 1];
    // Stamped after sealing and just before the send, so the time is that of this datagram and not
    // of the start of the tick.
    wire::StampSendTime(buffer, packetSize, FDayClock());
    const std::string& address = FPanelNow.HostAddress[host - 1];
    FPanel.AddLog(SendDataLines()[host - 1]);
    try {
        fUDPClient->Send(address, buffer.data(), wire::DatagramSize(packetSize));
    } catch (const std::runtime_error&) {
        // An address to send from that has just gone is no send fault: it is said once.
        if (FSendFrom->Chosen() && !FSendFrom->LookNow()) return;
        throw;
    }
    if (!FFigures) return;
    // The address a reply comes from, looked up only when the text changes.
    if (address != FUdpAddressText[host - 1]) {
        // The text is stored along with the result, so an unchanged address costs no look-up per
        // tick. A name that does not resolve is kept as 0, which ReplyHost passes over.
        FUdpAddressText[host - 1] = address;
        FUdpAddress[host - 1] = ResolveHostText(address).value_or(0);
    }
    // Kept as the starting point from which HandleReplies measures the time to the reply.
    FUdpSentAt[host - 1] = Now();
    (*FFigures)[host - 1].FrameSent(SteadyMillis(FUdpSentAt[host - 1]));
}

// Returns the host as 1..4, or 0 when no host has this address. Hosts without a known address hold
// 0 and are left out, so they cannot match.
int TSendCycle::ReplyHost(Ipv4 sender) const {
    // Hosts that share an address (or the one address Wine reports for every loopback
    // sender) are told apart no further: the first one with that address gets the reply.
    for (int h = 0; h < kHostCount; ++h)
        if (FUdpAddress[h] != 0 && FUdpAddress[h] == sender) return h + 1;
    return 0;
}

void TSendCycle::StartTransport() {
    // Ends what may still run. It also empties FConnections, which the loop below relies on: host
    // n must land at index n - 1.
    StopTransport();
    FPanelNow = FPanel.ReadPanel();
    FPanel.ResetLinkStates();

    bool lighting = false;
    for (const THostOutput& output : FSettings.Outputs)
        lighting = lighting || output.Protocol != TOutputProtocol::WindowTransport;
    if (lighting) {
        FLighting = std::make_unique<TLightingOutput>(FSettings.Outputs, *FSendFrom,
                                                      FSettings.Cid, FSettings.SourceName);
    }

    // Client and server become members only after both are active. If either Activate throws, both
    // locals are released and no half-started pair remains.
    if (!FPanelNow.TcpChosen) {
        auto client = std::make_unique<TUdpClient>();
        // Bound to the address to send from on the first send that finds it there.
        client->Activate(FSettings.portUDPClient);
        // All ones serves as an epoch that has not been bound yet, so the first send from a chosen
        // address binds the client.
        FUdpEpoch = ~std::uint64_t{0};
        auto server = std::make_unique<TUdpServer>();
        server->Activate(FSettings.portUDPServer);
        fUDPClient = std::move(client);
        fUDPServer = std::move(server);
        return;
    }

    const std::int32_t frameSize = wire::TcpFrameSize(FSettings.PacketSize);
    for (int host = 1; host <= kHostCount; ++host) {
        // The connection keeps the address it was started with, so Running reports this copy and
        // not a later edit in the panel.
        FTcpAddress[host - 1] = FPanelNow.HostAddress[host - 1];
        if (FLighting && FLighting->Runs(host)) {
            // The null entry holds the place, so that the index stays host - 1 for the hosts after
            // it.
            FConnections.push_back(nullptr);  // sent as sACN or Art-Net
            continue;
        }
        // The connection gets plain pointers to the send buffer, the figures and FSendFrom, all of
        // which must outlive it.
        FConnections.push_back(std::make_unique<TClientConnectionThread>(
            FPanelNow.HostAddress[host - 1], FSettings.Port, &FCallback, frameSize, host,
            FSendBuffers[host - 1].data(), FFigures ? &(*FFigures)[host - 1] : nullptr,
            FClock, HostLookup{}, FSendFrom.get()));
    }
}

// Can be called with nothing started, as StartTransport does at its beginning. All connections are
// told to stop before the first is destroyed.
void TSendCycle::StopTransport() {
    if (FLighting) FLighting->Stop();  // the end of each sACN stream
    FLighting.reset();
    for (auto& connection : FConnections)
        if (connection) connection->Stop();
    for (auto& connection : FConnections) connection.reset();
    FConnections.clear();
    fUDPClient.reset();
    fUDPServer.reset();
}

// Tells what was started, not what the panel now chooses. A host outside 1..4 gets the default
// result.
TRunningTransport TSendCycle::Running(int host) const {
    TRunningTransport out;
    if (host < 1 || host > kHostCount) return out;
    out.SendFrom = FSendFrom->Text();
    out.SendFromMissing = !FSendFrom->Present();
    if (FLighting && FLighting->Runs(host)) {
        using K = TRunningTransport::TKind;
        const THostOutput& output = FLighting->Host(host);
        out.Kind = output.Protocol == TOutputProtocol::ArtNet ? K::ArtNet
                   : output.Protocol == TOutputProtocol::SacnMulticast ? K::SacnMulticast
                                                                       : K::Sacn;
        out.FirstUniverse = output.FirstUniverse;
        out.Address = FPanelNow.HostAddress[host - 1];
    } else if (!FConnections.empty()) {
        // Only a TCP start fills FConnections, so a non-empty list is enough to tell TCP from UDP.
        out.Kind = TRunningTransport::TKind::Tcp;
        out.Address = FTcpAddress[host - 1];
    } else if (fUDPClient) {
        out.Kind = TRunningTransport::TKind::Udp;
        out.Address = FPanelNow.HostAddress[host - 1];
    }
    return out;
}

// Gives -1 when there is no reply listener, as with TCP or before a start.
std::intptr_t TSendCycle::ReplyListenerHandle() const {
    // The socket layer keeps a Winsock SOCKET in an int as well; it widens back unchanged.
    return fUDPServer ? static_cast<std::intptr_t>(fUDPServer->Fd()) : -1;
}

void TSendCycle::HandleReplies(const std::function<bool()>& stop) {
    if (!fUDPServer) return;
    fUDPServer->ReadPending([this](Ipv4 sender, const std::uint8_t* data, std::size_t length) {
        // The reply is logged before FFigures is tested, so replies show in the log even when no
        // figures are kept.
        if (!fUDPServerUDPRead(FPanel, sender, data, length) || !FFigures) return;
        const int host = ReplyHost(sender);
        if (host == 0) return;
        // One clock reading serves both as the time of the reply and as the end of the measured
        // interval, so the two agree.
        const SteadyTime now = Now();
        (*FFigures)[host - 1].Acknowledged(SteadyMillis(now),
                                           MicrosBetween(FUdpSentAt[host - 1], now));
    }, TUdpServer::kMaxDatagramsPerRead, stop);
}

}  // namespace tess
