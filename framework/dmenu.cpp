#include "framework/dmenu.h"

#include "base/dgdi.h"
#include "framework/dapplication.h"

namespace kevra {

DMenu::DMenu(HMENU menu) { Bind(menu, false); }

DMenu::DMenu(const DMenu& other) : DObject(other), record_(other.record_) {}

DMenu& DMenu::operator=(const DMenu& other) {
    if (this != &other) {
        DRefPtr<HMENU> keep = other.record_;
        Release();
        record_ = keep;
        created_ = false;
    }
    return *this;
}

DMenu& DMenu::operator=(HMENU menu) {
    Release();
    Bind(menu, false);
    return *this;
}

DMenu::~DMenu() { DMenu::Release(); }

void DMenu::Bind(HMENU menu, bool created) {
    DRefPtr<HMENU> record;
    record.Create(1);
    *record = menu;
    record_ = record;
    created_ = created;
}

bool DMenu::Load(const DModule& module, const char* name) {
    if (GetHandle())
        return false;
    HMENU menu = LoadMenuA(module.GetHandle(), name);
    if (!menu)
        return false;
    Bind(menu, true);
    return true;
}

bool DMenu::Load(const char* name) { return Load(DModule(ApplicationInstance()), name); }

bool DMenu::Load(const DModule& module, int id) { return Load(module, MAKEINTRESOURCEA(id)); }

bool DMenu::Load(int id) { return Load(DModule(ApplicationInstance()), MAKEINTRESOURCEA(id)); }

bool DMenu::Create() {
    if (GetHandle())
        return false;
    HMENU menu = CreateMenu();
    if (!menu)
        return false;
    Bind(menu, true);
    return true;
}

void DMenu::Release() {
    if (created_)
        Destroy();
    record_.Release();
    created_ = false;
}

bool DMenu::Destroy() {
    if (!record_)
        return false;
    if (*record_)
        DestroyMenu(*record_);
    *record_ = nullptr;
    record_.Release();
    created_ = false;
    return true;
}

bool DMenu::EnableItem(UINT item, UINT flags) {
    return EnableMenuItem(GetHandle(), item, flags) != 0;
}

bool DMenu::CheckItem(UINT item, UINT flags) { return CheckMenuItem(GetHandle(), item, flags) != 0; }

DMenu DMenu::GetSubMenu(int position) { return DMenu(::GetSubMenu(GetHandle(), position)); }

}  // namespace kevra
