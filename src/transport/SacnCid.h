// The installation's E1.31 component identifier: a random UUID made once, kept beside hosts.ini.
#pragma once

#include <optional>
#include <string>

#include "transport/LightingPackets.h"

namespace tess::lighting {

// "sacn-cid.txt" in the folder of `settingsPath`.
std::string CidPathBeside(const std::string& settingsPath);

// A fresh version 4 UUID from the system's random source.
TCid MakeRandomCid();

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case.
std::string CidText(const TCid& cid);
// The UUID a text holds (either letter case, blanks and line endings around it ignored).
std::optional<TCid> ParseCid(const std::string& text);

struct TCidResult {
    TCid Cid{};
    // Empty when the file was read or made; else what went wrong, for the start-up report
    // (the run then uses a CID of its own that the next start does not know).
    std::string Problem;
};

// The CID kept in `path`; when there is none, a new one is made and written there atomically.
// A file that holds no UUID is left alone and reported.
TCidResult LoadOrMakeCid(const std::string& path);

}  // namespace tess::lighting
