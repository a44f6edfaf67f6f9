// The per-host output protocols: names as the settings file writes them, and universe ranges.
#include "model/OutputProtocol.h"

namespace tess {

namespace {

// Converts a protocol between enum, settings text and item index, and bounds its universe numbers.
// Parsing trims the text and compares it with what OutputProtocolName gives for each index, so
// writing and reading share one set of names. The range check builds on the lowest and highest
// universe functions.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string_view OutputProtocolName(TOutputProtocol protocol) {
    switch (protocol) {
        case TOutputProtocol::Sacn: return "sACN";
        case TOutputProtocol::SacnMulticast: return "sACN multicast";
        case TOutputProtocol::ArtNet: return "Art-Net";
        case TOutputProtocol::WindowTransport: break;
    }
    return "";
}

std::optional<TOutputProtocol> ParseOutputProtocol(std::string_view text) {
    text = Trimmed(text);
    // Relies on the enumerators running from 0 without gaps up to kOutputProtocolCount. Blank text
    // matches at index 0, whose name is empty.
    for (int i = 0; i < kOutputProtocolCount; ++i) {
        const auto protocol = static_cast<TOutputProtocol>(i);
        if (text == OutputProtocolName(protocol)) return protocol;
    }
    return std::nullopt;
}

std::optional<TOutputProtocol> OutputProtocolFromIndex(int index) {
    if (index < 0 || index >= kOutputProtocolCount) return std::nullopt;
    return static_cast<TOutputProtocol>(index);
}

std::int32_t LowestUniverse(TOutputProtocol protocol) {
    switch (protocol) {
        case TOutputProtocol::Sacn:
        case TOutputProtocol::SacnMulticast: return 1;
        case TOutputProtocol::ArtNet:
        case TOutputProtocol::WindowTransport: break;
    }
    return 0;
}

std::int32_t HighestUniverse(TOutputProtocol protocol) {
    switch (protocol) {
        case TOutputProtocol::Sacn:
        case TOutputProtocol::SacnMulticast: return 63999;
        case TOutputProtocol::ArtNet: return 32767;
        case TOutputProtocol::WindowTransport: break;
    }
    return 0;
}

bool UniverseInRange(TOutputProtocol protocol, std::int32_t first) {
    // Must come first: with bounds 0 and 0 the test below would refuse every number.
    if (protocol == TOutputProtocol::WindowTransport) return true;
    // Strictly below the highest, to leave room for first + 1: for sACN 63998 passes, 63999 does
    // not.
    return first >= LowestUniverse(protocol) && first < HighestUniverse(protocol);
}

}  // namespace tess
