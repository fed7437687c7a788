// Resource ids of the status animations (resource type "AVI"): the numbers the shell uses for
// the same animations.
#pragma once
#define WINUI_AVI_FIND_FOLDER 150
#define WINUI_AVI_FIND_FILE 151
#define WINUI_AVI_FIND_COMPUTER 152
#define WINUI_AVI_COPY_FILE 161
#define WINUI_AVI_DELETE_FILE 164
