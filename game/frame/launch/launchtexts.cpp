// The launch menu's texts and its update action.
#include "game/frame/launch/launchmenu.h"

bool (*launchUpdater)() = nullptr;

const char kLaunchCaption[] = "ドラヴィーネ";
const char kPadCaptionFormat[] = "プレイヤー %d のパッド設定";
const char kLaunchNoPad[] = "パッドが繋がっていません";
const char kLaunchNotShown[] = "起動メニューを表示できません。";
