// A stand-in for msedge.exe in the Windows tests. Each run appends its
// arguments to calls.txt beside itself (UTF-8, one argument a line, a line
// holding only "." after the last) and, when given --print-to-pdf=<file>,
// writes a PDF-like file there. Given --remote-debugging-pipe, it records
// its arguments at once and then speaks the DevTools protocol on the C
// runtime's descriptors 3 (in) and 4 (out), as Edge does, until the pipe
// closes: the few commands an export sends, each page it is sent to
// appended to printed.txt, and a PDF-like file starting "%PDF-1.4\n%pipe"
// read back in two pieces. The environment and files beside it steer it:
//   KOLVANE_FAKE_PDF_BYTES  size of the file written (default 2000); a file
//                           pdfbytes.txt beside the program overrides it
//   KOLVANE_FAKE_SLEEP_MS   how long to wait before ending (default 0)
//   pipe-dies.txt           on the pipe, end at once when sent to a page
#define NOMINMAX 1
#include <windows.h>

#include <io.h>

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

std::string base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// The text of a string field ("name":"...") of a message, without
// unescaping (the values read here need none), or empty.
std::string field(const std::string& message, const std::string& name) {
  std::string key = "\"" + name + "\":\"";
  std::size_t at = message.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  std::size_t end = message.find('"', at);
  return end == std::string::npos ? "" : message.substr(at, end - at);
}

std::string idOf(const std::string& message) {
  std::size_t at = message.find("\"id\":");
  if (at == std::string::npos) return "0";
  at += 5;
  std::size_t end = message.find_first_not_of("0123456789", at);
  return message.substr(at, end - at);
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The DevTools pipe: answers each command until the pipe closes.
int servePipe(const std::wstring& dir, const std::string& pdf) {
  HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(3));
  HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(4));
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 2;
  const std::size_t half = pdf.size() / 2;
  int reads = 0;
  std::string pending;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    pending.append(buf, got);
    for (std::size_t end; (end = pending.find('\0')) != std::string::npos;) {
      const std::string message = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::string method = field(message, "method");
      const std::string session = field(message, "sessionId");
      std::string result = "{}";
      std::string event;
      if (method == "Target.createTarget") {
        result = R"({"targetId":"T1"})";
      } else if (method == "Target.attachToTarget") {
        result = R"({"sessionId":"S1"})";
      } else if (method == "Page.navigate") {
        if (exists(dir + L"pipe-dies.txt")) return 3;
        writeFile(dir + L"printed.txt", field(message, "url") + "\n", true);
        result = R"({"frameId":"F1"})";
        event = R"({"method":"Page.loadEventFired","params":{"timestamp":1},"sessionId":")" +
                session + "\"}";
      } else if (method == "Page.printToPDF") {
        reads = 0;
        result = R"({"stream":"P1"})";
      } else if (method == "IO.read") {
        const std::string piece = reads++ == 0 ? pdf.substr(0, half) : pdf.substr(half);
        result = R"({"base64Encoded":true,"data":")" + base64(piece) + R"(","eof":)" +
                 (reads > 1 ? "true" : "false") + "}";
      }
      std::string reply = "{\"id\":" + idOf(message) + ",\"result\":" + result;
      if (!session.empty()) reply += ",\"sessionId\":\"" + session + "\"";
      reply += "}";
      reply += '\0';
      if (!event.empty()) reply += event + '\0';
      DWORD written = 0;
      if (!WriteFile(out, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr)) {
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L'\\') + 1);

  std::string record;
  std::wstring pdf;
  bool piped = false;
  const std::wstring flag = L"--print-to-pdf=";
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    record += utf8(a) + "\n";
    if (a.compare(0, flag.size(), flag) == 0) pdf = a.substr(flag.size());
    if (a == L"--remote-debugging-pipe") piped = true;
  }
  record += ".\n";
  const long size = fileNumber(dir + L"pdfbytes.txt", envNumber(L"KOLVANE_FAKE_PDF_BYTES", 2000));

  if (piped) {
    writeFile(dir + L"calls.txt", record, true);
    std::string body = "%PDF-1.4\n%pipe\n";
    body.resize(size > static_cast<long>(body.size()) ? size : body.size(), '%');
    return servePipe(dir, body);
  }

  if (!pdf.empty()) {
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
