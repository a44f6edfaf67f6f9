// What a first start (no hosts.ini found) tells the operator: how to make the program send
// and where its settings will go, for the log's first lines and standard error.
#pragma once

#include <string>
#include <vector>

#include "app/SettingsLocation.h"

namespace tess {

// The plain sentences of a first start, one line each; empty when the run found a
// hosts.ini to read (its own or one copied from beside the program).
std::vector<std::string> FirstStartAdvice(const TSettingsLocation& location);

}  // namespace tess
