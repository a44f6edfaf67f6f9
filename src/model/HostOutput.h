// THostOutput: the protocol and universes one host runs by for the whole run.
#pragma once

#include <cstdint>

#include "model/OutputProtocol.h"

namespace tess {

struct THostOutput {
    TOutputProtocol Protocol = TOutputProtocol::WindowTransport;
    std::int32_t FirstUniverse = 0;  // the second is FirstUniverse + 1
};

}  // namespace tess
