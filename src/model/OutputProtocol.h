// The per-host output protocols beside the window's transport, their names and universe ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tess {

// The order is the item index the settings and the host row's menu hold.
enum class TOutputProtocol : int { WindowTransport = 0, Sacn = 1, SacnMulticast = 2, ArtNet = 3 };

constexpr int kOutputProtocolCount = 4;

// The settings file's text: "" for the window's transport, "sACN", "sACN multicast",
// "Art-Net".
std::string_view OutputProtocolName(TOutputProtocol protocol);

// The protocol a settings text names (letter case as written, blanks around it ignored;
// empty is the window's transport); nullopt for any other text.
std::optional<TOutputProtocol> ParseOutputProtocol(std::string_view text);

// The protocol an item index holds; nullopt outside 0..3.
std::optional<TOutputProtocol> OutputProtocolFromIndex(int index);

// Whether a host's two universes, `first` and `first + 1`, are both valid numbers for the
// protocol: sACN 1..63999, Art-Net 0..32767 (the 15-bit port-address). Always true for the
// window's transport, which has no universe numbers.
bool UniverseInRange(TOutputProtocol protocol, std::int32_t first);

// The lowest and highest universe number of a protocol (0 and 0 for the window's transport).
std::int32_t LowestUniverse(TOutputProtocol protocol);
std::int32_t HighestUniverse(TOutputProtocol protocol);

}  // namespace tess
