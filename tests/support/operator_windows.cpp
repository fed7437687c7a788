// Finding top-level windows, message boxes and controls, and bounded waiting.
#include <thread>

#include "operator.h"

namespace op {

namespace {

constexpr Millis kPoll{50};

struct TopSearch {
  const WindowSpec* spec;
  HWND found = nullptr;
};

bool Matches(HWND window, const std::wstring& text, const std::wstring& className) {
  if (!className.empty() && _wcsicmp(ClassOf(window).c_str(), className.c_str()) != 0) {
    return false;
  }
  return text.empty() || TextOf(window) == text;
}

BOOL CALLBACK MatchTop(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  if (!IsWindowVisible(window)) {
    return TRUE;
  }
  if (search->spec->processId) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->spec->processId) {
      return TRUE;
    }
  }
  if (!Matches(window, search->spec->caption, search->spec->className)) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

void Collect(HWND parent, const ControlSpec& spec, std::vector<HWND>& out, bool firstOnly) {
  // Depth-first, children in z-order; GW_CHILD walks are enough for panels and group boxes.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((spec.id < 0 || GetDlgCtrlID(child) == spec.id) && Matches(child, spec.text, spec.className)) {
      out.push_back(child);
      if (firstOnly) {
        return;
      }
    }
    Collect(child, spec, out, firstOnly);
    if (firstOnly && !out.empty()) {
      return;
    }
  }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, Millis bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

HWND FindWindowOf(const WindowSpec& spec) {
  TopSearch search{&spec};
  EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForWindow(const WindowSpec& spec, Millis bound) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindWindowOf(spec)) != nullptr; }, bound);
  return found;
}

HWND WaitForMessageBox(DWORD processId, const std::wstring& caption, Millis bound) {
  return WaitForWindow(WindowSpec{processId, caption, L"#32770"}, bound);
}

bool WaitForWindowGone(HWND window, Millis bound) {
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, bound);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  // WM_GETTEXT is marshalled between processes; GetWindowText would not ask another process's
  // controls for their text.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      5000, &got);
  text.resize(got);
  return text;
}

HWND FindControl(HWND root, const ControlSpec& spec) {
  std::vector<HWND> found;
  Collect(root, spec, found, true);
  return found.empty() ? nullptr : found.front();
}

std::vector<HWND> FindControls(HWND root, const ControlSpec& spec) {
  std::vector<HWND> found;
  Collect(root, spec, found, false);
  return found;
}

HWND WaitForControl(HWND root, const ControlSpec& spec, Millis bound) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindControl(root, spec)) != nullptr; }, bound);
  return found;
}

bool CloseWindow(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

}  // namespace op
