// Resource ids of the status animations: the shell32 numbers of the same animations, so one id
// serves both sources. Resource type "AVI".
#pragma once
#define WINUI_AVI_FIND_FOLDER 150
#define WINUI_AVI_FIND_FILE 151
#define WINUI_AVI_FIND_COMPUTER 152
#define WINUI_AVI_COPY_FILE 161
#define WINUI_AVI_DELETE_FILE 164
