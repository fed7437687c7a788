// Resource ids of Stagehand.exe, shared by the resource script and the form.
#pragma once
#define IDI_STAGEHAND 1
