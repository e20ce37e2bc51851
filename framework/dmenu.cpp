/*
 * Keeps the menu handle in a DHandleRecord shared by copies. Load and Create bind a new handle
 * marked as made by this object, and Release destroys the menu only in that case before dropping
 * this object's share. Assignment hands the record's Assign this object's Release for the menu
 * held before.
 */
#include "framework/dmenu.h"

#include "base/dgdi.h"
#include "framework/dapplication.h"

namespace kevra {

DMenu::DMenu(HMENU menu) : record_(menu) {}

DMenu::DMenu(const DMenu& other) : DObject(other), record_(other.record_) {}

DMenu& DMenu::operator=(const DMenu& other) {
    record_.Assign(other.record_, [this] { Release(); });
    return *this;
}

DMenu& DMenu::operator=(HMENU menu) {
    record_.Assign(menu, [this] { Release(); });
    return *this;
}

// Qualified, so the destructor runs DMenu's own Release.
DMenu::~DMenu() { DMenu::Release(); }

bool DMenu::Load(const DModule& module, const char* name) {
    if (GetHandle())
        return false;
    HMENU menu = LoadMenuA(module.GetHandle(), name);
    if (!menu)
        return false;
    record_.Bind(menu, true);
    return true;
}

// The module is the application's instance, or the resource instance before the application
// exists.
bool DMenu::Load(const char* name) { return Load(DModule(ApplicationInstance()), name); }

bool DMenu::Load(const DModule& module, int id) { return Load(module, MAKEINTRESOURCEA(id)); }

bool DMenu::Load(int id) { return Load(DModule(ApplicationInstance()), MAKEINTRESOURCEA(id)); }

bool DMenu::Create() {
    if (GetHandle())
        return false;
    HMENU menu = CreateMenu();
    if (!menu)
        return false;
    record_.Bind(menu, true);
    return true;
}

void DMenu::Release() {
    if (record_.IsCreated())
        Destroy();
    record_.Drop();
}

bool DMenu::Destroy() {
    return record_.Free([](HMENU menu) { DestroyMenu(menu); });
}

bool DMenu::EnableItem(UINT item, UINT flags) {
    return EnableMenuItem(GetHandle(), item, flags) != 0;
}

bool DMenu::CheckItem(UINT item, UINT flags) { return CheckMenuItem(GetHandle(), item, flags) != 0; }

// The submenu comes back wrapping a bare handle, so releasing the wrapper never destroys the
// submenu.
DMenu DMenu::GetSubMenu(int position) { return DMenu(::GetSubMenu(GetHandle(), position)); }

}  // namespace kevra
