// Menus: a menu handle in a shared record, loaded from resources or created
// empty. The object that loaded or created it (`created`) destroys it when
// released; copies and wrappers of a bare HMENU only name it.
#ifndef KS_FRAMEWORK_DMENU_H
#define KS_FRAMEWORK_DMENU_H

#include <windows.h>

#include "base/dhandlerecord.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dthread.h"

namespace kevra {

class DMenu : public DObject {
public:
    DMenu() = default;
    DMenu(HMENU menu);
    DMenu(const DMenu& other);
    DMenu& operator=(const DMenu& other);
    DMenu& operator=(HMENU menu);
    ~DMenu() override;

    // Refused (false) while a menu is held.
    virtual bool Load(const DModule& module, const char* name);
    // From the application's module.
    virtual bool Load(const char* name);
    virtual bool Load(const DModule& module, int id);
    virtual bool Load(int id);
    virtual bool Create();
    // Destroys the menu when this object made it; then drops the record.
    virtual void Release();
    // DestroyMenu, clears the handle in the shared record and drops it. False
    // without a record.
    virtual bool Destroy();
    // True when EnableMenuItem / CheckMenuItem returned non-zero (the item was
    // disabled / checked before, or is missing).
    virtual bool EnableItem(UINT item, UINT flags);
    virtual bool CheckItem(UINT item, UINT flags);
    virtual DMenu GetSubMenu(int position);

    HMENU GetHandle() const { return record_.Get(); }
    bool IsCreated() const { return record_.IsCreated(); }

private:
    DHandleRecord<HMENU> record_;
};

}  // namespace kevra

#endif
