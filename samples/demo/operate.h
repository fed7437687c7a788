// The operator's road through the sample medium: a new install in the insurer edition, a
// maintenance install, then the prefectural edition on the same PC, each started from Doorman and answered like a person would, with a
// screenshot of every form and message box. Every wait is bounded; a message box that the road
// does not expect is shown with its caption and text and ends the road with a failure.
#pragma once
#include <string>

namespace demo {

struct Road {
  std::wstring medium;  // root of the medium, with a trailing backslash ("E:\")
  std::wstring shots;   // folder for the screenshots (BMP), with a trailing backslash
  std::wstring keep;    // folder where the result file of each flow is kept, with a trailing backslash
  int shotCount = 0;    // numbers the screenshots in the order taken
};

// Result file name (LOG= of the medium's Doorman.lst) in the temporary folder, as Doorman builds it.
std::wstring ResultFilePath();

bool NewInstall(Road& road);
bool MaintenanceInstall(Road& road);
bool NewInstallPrefecture(Road& road);

}  // namespace demo
