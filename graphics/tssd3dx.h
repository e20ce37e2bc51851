// The few D3DX helpers of the DirectX 7 SDK that the TSS renderer uses, written
// here because neither the MinGW-w64 headers nor Wine ship them: start and end
// (nothing to do), rotation matrices about X, Y and Z, matrix multiplication
// and the transform of a 2D point. Matrices use the row-vector convention
// (a point is the row (x, y, z, 1) on the left), so M1 x M2 applies M1 first.
// Plain floats, no platform header: the same code runs in both builds.
#ifndef KS_GRAPHICS_TSSD3DX_H
#define KS_GRAPHICS_TSSD3DX_H

#include <cstdint>

namespace kevra {

struct D3DXMATRIX {
    float m[4][4];
};

struct D3DXVECTOR2 {
    float x, y;
};

struct D3DXVECTOR4 {
    float x, y, z, w;
};

// The library's start and end; they hold no state and always succeed (0).
int32_t D3DXInitialize();
int32_t D3DXUninitialize();

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// Rotations by an angle in radians. With screen y pointing down, a positive
// angle about Z turns a point clockwise.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// out = m1 x m2; out may be either argument.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// The row (v.x, v.y, 0, 1) times m; no division by w.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSD3DX_H
