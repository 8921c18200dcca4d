// A stand-in for msedge.exe in the Windows tests. Each run appends its
// arguments to calls.txt beside itself (UTF-8, one argument a line, a line
// holding only "." after the last) and, when given --print-to-pdf=<file>,
// writes a PDF-like file there. The environment steers it:
//   KOLVANE_FAKE_PDF_BYTES  size of the file written (default 2000); a file
//                           pdfbytes.txt beside the program overrides it
//   KOLVANE_FAKE_SLEEP_MS   how long to wait before ending (default 0)
#define NOMINMAX 1
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

long envNumber(const wchar_t* name, long fallback) {
  wchar_t buf[32];
  DWORD n = GetEnvironmentVariableW(name, buf, 32);
  if (n == 0 || n >= 32) return fallback;
  return std::wcstol(buf, nullptr, 10);
}

// The number in a small text file, or fallback.
long fileNumber(const std::wstring& path, long fallback) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fallback;
  char buf[32] = {};
  DWORD got = 0;
  ReadFile(h, buf, sizeof buf - 1, &got, nullptr);
  CloseHandle(h);
  return got > 0 ? std::strtol(buf, nullptr, 10) : fallback;
}

bool writeFile(const std::wstring& path, const std::string& data, bool append) {
  HANDLE h =
      CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            written == data.size();
  CloseHandle(h);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L'\\') + 1);

  std::string record;
  std::wstring pdf;
  const std::wstring flag = L"--print-to-pdf=";
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    record += utf8(a) + "\n";
    if (a.compare(0, flag.size(), flag) == 0) pdf = a.substr(flag.size());
  }
  record += ".\n";

  if (!pdf.empty()) {
    long size = fileNumber(dir + L"pdfbytes.txt", envNumber(L"KOLVANE_FAKE_PDF_BYTES", 2000));
    std::string body = "%PDF-1.4\n";
    if (size > static_cast<long>(body.size()))
      body.resize(size, '%');
    else
      body.resize(size > 0 ? size : 0);
    writeFile(pdf, body, false);
  }
  Sleep(static_cast<DWORD>(envNumber(L"KOLVANE_FAKE_SLEEP_MS", 0)));
  // Recorded last, so a test that sees the call also sees the PDF.
  writeFile(dir + L"calls.txt", record, true);
  return 0;
}
