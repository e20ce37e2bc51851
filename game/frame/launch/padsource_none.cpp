// The pad dialog's default source where there are no dialogs (native builds):
// no pads.
#include "game/frame/launch/padsource.h"

namespace {

class CNoPads : public CPadSource {
public:
    int32_t Count() override { return 0; }
    void Name(int32_t, char* buffer, int32_t size) override
    {
        if (size > 0)
            buffer[0] = 0;
    }
    int32_t ButtonCount(int32_t) override { return 0; }
    bool Poll(int32_t) override { return false; }
    bool IsDown(int32_t, int32_t) override { return false; }
};

}  // namespace

CPadSource& padDefaultSource()
{
    static CNoPads pads;
    return pads;
}
