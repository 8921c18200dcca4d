// What makes kolvane.exe a proper Windows program, read from the built file
// with Windows's own loader: GUI subsystem, no DLLs but the system's, and
// the icon, manifest and version resources, whose versions are the one of
// base/version.h.
#define NOMINMAX 1
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/version.h"

namespace {

// RT_MANIFEST and RT_GROUP_ICON as wide resource types.
const LPCWSTR kManifest = MAKEINTRESOURCEW(24);
const LPCWSTR kIconGroup = MAKEINTRESOURCEW(14);

// The program's path as Windows sees it (the build passes the Linux path;
// Wine shows / as drive Z:).
std::wstring exePath() {
  // A path such as /out/a.exe becomes Z:\out\a.exe; one that doesn't start with a slash keeps its
  // start and only has its slashes turned.
  std::string p = KOLVANE_EXE;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  std::replace(p.begin(), p.end(), '/', '\\');
  // Each byte is widened to one wchar_t without decoding, so the path must be plain ASCII.
  return std::wstring(p.begin(), p.end());
}

// Maps the built file anew for each test and unmaps it afterwards. Pointers taken from image_ are
// valid only until TearDown.
class Exe : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program doesn't run and its imports aren't resolved, so a DLL that is
    // absent can't make this call fail.
    module_ = LoadLibraryExW(exePath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    // A failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_NE(module_, nullptr);
    // The low bits of a data-file handle are flags; the rest is the image.
    image_ = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(module_) & ~ULONG_PTR(3));
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  const IMAGE_NT_HEADERS64* headers() const {
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image_);
    return reinterpret_cast<const IMAGE_NT_HEADERS64*>(image_ + dos->e_lfanew);
  }
  // Looks up the resource with ID 1 of the given type. A missing one gives an empty string, which
  // the tests' checks then reject. The size is passed along because resource data needn't end in a
  // zero.
  std::string resource(LPCWSTR type) const {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(1), type);
    if (r == nullptr) return "";
    auto data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    return std::string(data, SizeofResource(module_, r));
  }

  HMODULE module_ = nullptr;
  const BYTE* image_ = nullptr;
};

TEST_F(Exe, GuiProgramThatNeedsOnlySystemDlls) {
  EXPECT_EQ(headers()->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  const std::set<std::string> system = {
      "advapi32.dll", "bcrypt.dll", "crypt32.dll", "kernel32.dll", "msvcrt.dll",
      "mswsock.dll",  "ole32.dll",  "shell32.dll", "user32.dll",   "ws2_32.dll"};
  const IMAGE_DATA_DIRECTORY& dir =
      headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Zero means there is no import table; the loop would then read the file's own header as
  // descriptors.
  ASSERT_NE(dir.VirtualAddress, 0u);
  // VirtualAddress counts from the image base, not the file's start, so this sum relies on the
  // image layout asked for in SetUp.
  auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image_ + dir.VirtualAddress);
  int count = 0;
  // A zeroed descriptor ends the table.
  for (; entry->Name != 0; ++entry, ++count) {
    std::string name = reinterpret_cast<const char*>(image_ + entry->Name);
    // Import names may come in any case, such as KERNEL32.dll, while the set is lowercase.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(system.count(name)) << name << " would have to ship beside it";
  }
  EXPECT_GT(count, 0);
}

TEST_F(Exe, ManifestAsksForUtf8AndPerMonitorDpi) {
  std::string manifest = resource(kManifest);
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  EXPECT_NE(manifest.find("true/pm"), std::string::npos);
  // The manifest takes four parts: version 1.4.2 must appear as 1.4.2.0.
  EXPECT_NE(manifest.find("name=\"Kolvane\" version=\"" KOLVANE_VERSION ".0\""), std::string::npos)
      << manifest;
}

TEST_F(Exe, IconAndVersion) {
  EXPECT_FALSE(resource(kIconGroup).empty());

  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(exePath().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exePath().c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // VerQueryValueW returns pointers into info, so info must outlive fixed and text.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // MAKELONG takes the low word first: 1.4.2 gives 0x00010004 here and 0x00020000 below.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(KOLVANE_VERSION_MINOR, KOLVANE_VERSION_MAJOR));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, KOLVANE_VERSION_PATCH));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &len));
  const std::string version = KOLVANE_VERSION;
  // The text form has no added fourth part, unlike the manifest.
  EXPECT_EQ(std::wstring(text), std::wstring(version.begin(), version.end()));
}

}  // namespace
