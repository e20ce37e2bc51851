// The launch menu in the native build: no dialogs; the configuration is read.
#include "game/frame/config.h"
#include "game/frame/launch/launchmenu.h"

void launchMenu() { configRead(); }
