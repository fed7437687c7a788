// Resource ids of Doorman.exe, shared by the resource script and the form.
#pragma once
#define IDI_DOORMAN 1
