// SafeRelease: drops a COM interface (or any object with Release()) held in
// a raw pointer and clears the pointer, so a second call does nothing.
#ifndef KS_BASE_DCOMRELEASE_H
#define KS_BASE_DCOMRELEASE_H

namespace kevra {

template <class T>
inline void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace kevra

#endif
