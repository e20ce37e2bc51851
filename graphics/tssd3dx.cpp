// The D3DX helpers of the TSS renderer: rotation matrices, their product and
// the 2D point transform, in the row-vector convention.
#include "graphics/tssd3dx.h"

#include <cmath>

namespace kevra {

int32_t D3DXInitialize() { return 0; }
int32_t D3DXUninitialize() { return 0; }

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0f : 0.0f;
    }
    return out;
}

namespace {

// A rotation by angle in the plane of axes a and b (turning a towards b):
// the identity with cos at (a, a) and (b, b), sin at (a, b), -sin at (b, a).
D3DXMATRIX* Rotation(D3DXMATRIX* out, float angle, int a, int b) {
    const float c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(out);
    out->m[a][a] = c;
    out->m[a][b] = s;
    out->m[b][a] = -s;
    out->m[b][b] = c;
    return out;
}

}  // namespace

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) { return Rotation(out, angle, 1, 2); }
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) { return Rotation(out, angle, 2, 0); }
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) { return Rotation(out, angle, 0, 1); }

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] +
                        m1->m[i][2] * m2->m[2][j] + m1->m[i][3] * m2->m[3][j];
        }
    }
    *out = r;
    return out;
}

D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y;
    out->x = x * m->m[0][0] + y * m->m[1][0] + m->m[3][0];
    out->y = x * m->m[0][1] + y * m->m[1][1] + m->m[3][1];
    out->z = x * m->m[0][2] + y * m->m[1][2] + m->m[3][2];
    out->w = x * m->m[0][3] + y * m->m[1][3] + m->m[3][3];
    return out;
}

}  // namespace kevra
