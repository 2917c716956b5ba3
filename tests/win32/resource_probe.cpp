// Reads the resources of an executable back through Win32, as Explorer and
// the loader see them, for the Wine tests:
//   resource_probe EXE manifest     prints the manifest the loader reads
//   resource_probe EXE version      prints the version information's
//                                   strings, "Name=value" a line
//   resource_probe EXE icon SIZE    prints the sizes in the first icon
//                                   group ("sizes 16 32 ..."), then the
//                                   image Windows picks for SIZE, drawn on
//                                   magenta: SIZE lines of SIZE "rrggbb"
// Exits with status 2 when the resource is missing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kBackdrop = RGB(255, 0, 255);

struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

Resource Find(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    return {static_cast<const BYTE*>(LockResource(LoadResource(module, found))), SizeofResource(module, found)};
}

int PrintManifest(HMODULE module) {
    Resource manifest = Find(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (!manifest.data) return 2;
    std::fwrite(manifest.data, 1, manifest.size, stdout);
    return 0;
}

int PrintVersion(const wchar_t* path) {
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    std::vector<BYTE> info(size);
    if (!size || !GetFileVersionInfoW(path, 0, size, info.data())) return 2;
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileDescription", L"FileVersion"}) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(info.data(), key.c_str(), &value, &length) && length)
            std::printf("%ls=%ls\n", name, static_cast<const wchar_t*>(value));
    }
    return 0;
}

BOOL CALLBACK TakeFirst(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    *reinterpret_cast<LPWSTR*>(first) = name;
    return FALSE;
}

// The icon group's directory: a 6-byte header, then 14-byte entries whose
// first byte is the width (0 for 256).
void PrintSizes(const Resource& group) {
    int count = group.data[4] | group.data[5] << 8;
    std::printf("sizes");
    for (int i = 0; i < count; ++i) std::printf(" %d", group.data[6 + 14 * i] ? group.data[6 + 14 * i] : 256);
    std::printf("\n");
}

void PrintDrawn(HICON icon, int size) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    HBRUSH backdrop = CreateSolidBrush(kBackdrop);
    FillRect(dc, &all, backdrop);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) std::printf("%06lx ", pixels[y * size + x] & 0xffffff);
        std::printf("\n");
    }
    SelectObject(dc, old);
    DeleteObject(backdrop);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

int PrintIcon(HMODULE module, int size) {
    LPWSTR name = nullptr;
    EnumResourceNamesW(module, RT_GROUP_ICON, TakeFirst, reinterpret_cast<LONG_PTR>(&name));
    if (!name) return 2;
    Resource group = Find(module, name, RT_GROUP_ICON);
    PrintSizes(group);
    int id = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data), TRUE, size, size, LR_DEFAULTCOLOR);
    Resource image = Find(module, MAKEINTRESOURCEW(id), RT_ICON);
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE, 0x00030000, size, size,
                                          LR_DEFAULTCOLOR);
    if (!icon) return 2;
    PrintDrawn(icon, size);
    DestroyIcon(icon);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 64;
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 2;
    std::wstring command = argv[2];
    if (command == L"manifest") return PrintManifest(module);
    if (command == L"version") return PrintVersion(argv[1]);
    if (command == L"icon" && argc == 4) return PrintIcon(module, _wtoi(argv[3]));
    return 64;
}
