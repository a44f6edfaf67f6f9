// Reads an executable's icon group as Explorer does: the resource directory, then the image.
#include "IconCheck.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace wine {

namespace {

#pragma pack(push, 2)
// The icon group resource's layout (RT_GROUP_ICON): a header, then one entry per image.
struct GroupHeader {
    std::uint16_t Reserved;
    std::uint16_t Type;
    std::uint16_t Count;
};
// Packed to 2 bytes an entry takes 14 bytes, as in the resource. With natural alignment it would
// take 16, and each entry after the first would be read from the wrong place.
struct GroupEntry {
    std::uint8_t Width;  // 0 means 256
    std::uint8_t Height;
    std::uint8_t Colours;
    std::uint8_t Reserved;
    std::uint16_t Planes;
    std::uint16_t BitCount;
    std::uint32_t Bytes;
    std::uint16_t Id;
};
#pragma pack(pop)

}  // namespace

void CheckIcon(const char* path, TCheckLog& log) {
    // Loaded as data, the executable's resources can be read without running any of its code.
    HMODULE module = ::LoadLibraryExA(path, nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!log.Check(module != nullptr, std::string("the resources of ") + path)) return;
    // Type 14: RT_GROUP_ICON.
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));
    // A missing group passes down as null through both steps, so the one check below covers
    // finding, loading and locking.
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const auto* header =
        loaded ? static_cast<const GroupHeader*>(::LockResource(loaded)) : nullptr;
    if (log.Check(header != nullptr && header->Type == 1 && header->Count > 0,
                  "icon group 1 is there")) {
        // The entries follow the 6-byte header directly.
        const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
        // The set answers whether a size is there; the string keeps the order of the entries and
        // any duplicates for printing.
        std::set<int> sizes;
        std::string listed;
        for (std::uint16_t i = 0; i < header->Count; ++i) {
            const int size = entries[i].Width == 0 ? 256 : entries[i].Width;
            sizes.insert(size);
            listed += " " + std::to_string(size);
        }
        std::printf("ICONSIZES%s\n", listed.c_str());
        bool all = true;
        // Each of the seven sizes must be there; further sizes do no harm.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) all = all && sizes.count(size) == 1;
        log.Check(all, "it holds 16, 24, 32, 48, 64, 128 and 256 pixels:" + listed);
    }

    // The 32 x 32 image on white, as a shell would draw it.
    HICON icon =
        static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0));
    if (log.Check(icon != nullptr, "its 32 x 32 image loads")) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 32;
        // A negative height makes the bitmap top-down, so the first pixel in memory is the top
        // left one.
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row has no padding, so the 32 rows can be read as 1024 pixels in one run.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The old bitmap is kept to be selected back at the end, as a bitmap still selected into a
        // DC can't be deleted.
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        RECT all{0, 0, 32, 32};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
        ::GdiFlush();
        double r = 0, g = 0, b = 0;
        // The memory belongs to the bitmap and is read only after GdiFlush, as GDI may hold
        // drawing calls back in a batch.
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (int i = 0; i < 32 * 32; ++i) {
            // A pixel is 0x00RRGGBB: red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
            r += (pixels[i] >> 16) & 0xFF;
            g += (pixels[i] >> 8) & 0xFF;
            b += pixels[i] & 0xFF;
        }
        std::printf("ICONMEAN %.1f %.1f %.1f\n", r / 1024, g / 1024, b / 1024);
        // An icon that draws nothing leaves pure white, a mean of 255. The mean over the three
        // channels must be below 98 % of that, 249.9.
        log.Check(r + g + b < 3 * 255.0 * 1024 * 0.98, "its image is not blank");
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::DestroyIcon(icon);
    }
    ::FreeLibrary(module);
}

}  // namespace wine
