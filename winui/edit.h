// A one-line edit (EDIT): editable or read-only (switchable at run time, keeping its colours),
// background and text colour.
#pragma once
#include <functional>

#include "winui/control.h"

namespace winui {

struct EditArgs {
  std::wstring name{};
  Rect bounds{};
  std::wstring text{};
  bool readOnly = false;
  Colour colour = kWindowColour;  // background, e.g. kButtonFace
  Colour textColour = kWindowText;
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class Edit : public Control {
 public:
  Edit(Container& parent, const EditArgs& args);
  ~Edit() override;

  // Raised when the text changes (by the user or by SetText).
  std::function<void()> onChange;

  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const;

 private:
  void OnCommand(WORD code) override;
  HBRUSH OnColour(HDC dc) override;
  Colour colour_ = kWindowColour;
  Colour textColour_ = kWindowText;
  HBRUSH brush_ = nullptr;
};

}  // namespace winui
