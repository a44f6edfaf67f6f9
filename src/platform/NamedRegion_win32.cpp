// Windows build: a named file mapping on the page file: create-or-open, map, copy-then-search text read.
#include "platform/NamedRegion.h"

#include <windows.h>

#include <string>

#include <algorithm>
#include <cstring>

namespace tess {

namespace {

// The size asked for when this program is first: Windows backs it with a whole page, which
// holds a whole universe text; an existing mapping keeps the size its creator gave it.
constexpr DWORD kRequestedSize = 4;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

NamedRegion::~NamedRegion() { Close(); }

bool NamedRegion::Create(const std::string& name) {
    Close();
    FProblem.clear();
    // Without a name Windows would make a private mapping nobody else can open.
    if (name.empty()) {
        FProblem = "no name";
        return false;
    }
    // Create-or-open in one call: with the name exactly as given, default security.
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              kRequestedSize, name.c_str());
    if (mapping == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_HANDLE) FProblem = "the name is taken by another kind of object";
        else if (error == ERROR_ACCESS_DENIED) FProblem = "not open to this user";
        else FProblem = "error " + std::to_string(error);
        return false;
    }
    FHandle = reinterpret_cast<std::intptr_t>(mapping);
    return true;
}

bool NamedRegion::Map() {
    if (FHandle < 0) return false;
    if (FView != nullptr) return true;
    void* view = MapViewOfFile(AsHandle(FHandle), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view == nullptr) return false;
    // A mapping cannot change its size, so the view's size bounds every read and write.
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) != sizeof info || info.RegionSize == 0) {
        UnmapViewOfFile(view);
        return false;
    }
    FView = static_cast<std::uint8_t*>(view);
    FSize = info.RegionSize;
    FMapPending = false;
    return true;
}

void NamedRegion::Close() {
    if (FView != nullptr) UnmapViewOfFile(FView);
    FView = nullptr;
    FSize = 0;
    FMapPending = false;
    if (FHandle >= 0) CloseHandle(AsHandle(FHandle));
    FHandle = -1;
}

std::string NamedRegion::ReadText() const {
    std::string text;
    ReadTextInto(text);
    return text;
}

void NamedRegion::ReadTextInto(std::string& text) const {
    text.clear();
    if (FView == nullptr) return;
    // A view keeps its size, but the publisher may be writing while we read: copy once,
    // then look for the NUL in the copy, so the text is the bytes of one moment and
    // never has a NUL inside.
    const std::size_t length = std::min(FSize, kTextLimit);
    text.assign(reinterpret_cast<const char*>(FView), length);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

bool NamedRegion::WriteText(const std::string& text) {
    if (FView == nullptr) return false;
    if (text.size() + 1 > FSize) return false;
    std::memcpy(FView, text.data(), text.size());
    FView[text.size()] = 0;
    return true;
}

// A mapping with a handle open is the same object for every program that opens its name:
// there is never another one to follow.
NamedRegion::FollowResult NamedRegion::Follow() { return FollowResult::Same; }

// A mapping's name goes away with its last handle; there is nothing to remove.
void NamedRegion::Unlink(const std::string&) {}

}  // namespace tess
