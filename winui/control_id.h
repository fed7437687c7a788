// Stable control ids derived from control names. Needs no Windows header, so the operator library
// and portable code can compute the id of a named control ("Edit1") exactly as the form did.
//
// Scheme: FNV-1a (32 bit) over the UTF-16 code units of the name, folded into 0x1000..0xEFFF.
// Ids stay clear of the dialog-manager ids (IDOK = 1 ... IDCONTINUE = 11, 0xFFFF) and fit the 16 bits
// of a WM_COMMAND notification. Two named controls of one form with one id stop the program when
// the second is created (Control::Create), so a clash shows up the first time the form is opened
// and is fixed by renaming. Every control a test or the form refers to needs a name.
#pragma once
#include <cstdint>
#include <string_view>

namespace winui {

constexpr int kFirstControlId = 0x1000;
constexpr int kControlIdSpan = 0xE000;

constexpr int ControlId(std::wstring_view name) {
  std::uint32_t hash = 2166136261u;
  for (wchar_t unit : name) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 16777619u;
  }
  return kFirstControlId + static_cast<int>(hash % kControlIdSpan);
}

}  // namespace winui
