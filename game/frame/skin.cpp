// The skin record of the game.
#include "game/frame/skin.h"

CUiSkin g_skin;
