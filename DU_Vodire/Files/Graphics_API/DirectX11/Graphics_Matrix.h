// matrix maths, the script matrix stack, and the bodies of the matrix
// built-ins.
//
// A matrix is 16 floats in row-major order (element i is row i / 4, column i % 4);
// points are row vectors, (x, y, z, w) x M, so the translation is in elements 12,
// 13 and 14 and A x B applies A first. Left-handed: look-at z points from the eye
// to the target and the projections map z from znear..zfar to depth 0..1.
//
// The script side (reading and making script arrays, the registration of the
// matrix_* built-ins) is in Graphics_MatrixBuiltins.h.
//
// The device matrices (view, projection, world and the two derived products) are
// kept here too: matrix_get / matrix_set read and write them, every change marks
// the device layer's matrix buffer dirty, and the 2D view (Graphics_FunctionsM.h)
// sets them.
#pragma once

#include <cstdint>

// The float value of pi / 180 the engine converts degrees with.
constexpr float kMatrixDegToRad = 0.017453292f;

void Matrix_Identity(float* out);
// out = a x b. out must not share storage with a or b.
void Matrix_Multiply(float* out, const float* a, const float* b);
float* Matrix_MultiplyReturn(float* out, const float* a, const float* b);
// from, to and up are three floats each. A degenerate eye or up gives non-finite values.
void Matrix_BuildLookAt(float* out, const float* from, const float* to, const float* up);
// The projections give the identity when width or height (fov or aspect) is exactly 0
// or znear equals zfar.
void Matrix_BuildOrtho(float* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(float* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float znear, float zfar);
void Matrix_BuildRotationZ(float* out, float degrees);
// inverts m in place by cofactor expansion; false (m unchanged) when the
// determinant is exactly 0.
bool Matrix_Invert(float* m);

// matrix_build: Ry(-yrot) x Rx(-xrot) x Rz(-zrot) with the scales on columns 0..2
// and the translation in row 3.
void Matrix_Build(float* out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                  float yscale, float zscale);
// matrix_transform_vertex: with withW false the result is 3 numbers (w taken as 1,
// column 3 ignored); with withW true, 4 numbers with the fourth row scaled by w.
// Returns the count written to out.
int32_t Matrix_TransformVertex(float* out, const float* m, float x, float y, float z, bool withW, float w);
// matrix_build_projection_perspective(_fov): the built-ins refuse a zero width or
// height (fov or aspect) with the messages below; these return that message, or
// null after building the matrix.
const char* Matrix_BuiltinPerspective(float* out, float width, float height, float znear, float zfar);
const char* Matrix_BuiltinPerspectiveFov(float* out, float fovDegrees, float aspect, float znear, float zfar);

// The script matrix stack: slot 0 is the bottom, the top is slot depth.
constexpr int32_t kMatrixStackMax = 50;
struct MatrixStack {
  int32_t depth;
  float slots[kMatrixStackMax + 1][16];
};
extern MatrixStack g_MatrixStack;

// Slot 0 identity, depth 0 (what D3D_RegisterFunctions does at start-up, and matrix_stack_clear).
void MatrixStack_Clear(MatrixStack* s);
// matrix_stack_push: m null copies the top; otherwise the new top is m x previous top.
// Returns "matrix_stack_push() - stack is full" (nothing changed) or null. The
// built-in checks its argument before calling, so a rejected argument leaves the
// depth as it was (our choice).
const char* MatrixStack_Push(MatrixStack* s, const float* m);
// matrix_stack_pop: depth - 1; below 0 it stays 0 and slot 0 becomes the identity.
void MatrixStack_Pop(MatrixStack* s);
// matrix_stack_set: the top slot becomes m (no product).
void MatrixStack_Set(MatrixStack* s, const float* m);
const float* MatrixStack_Top(const MatrixStack* s);
bool MatrixStack_IsEmpty(const MatrixStack* s);

// Messages of the matrix built-ins (raised through ZRError once they are registered).
extern const char* const kMatrixMsg_IllegalType;            // matrix_get, matrix_set
extern const char* const kMatrixMsg_IllegalArgCountOrType;  // matrix_build
extern const char* const kMatrixMsg_PerspectiveZero;
extern const char* const kMatrixMsg_PerspectiveFovZero;
extern const char* const kMatrixMsg_MultiplyArgCount;       // with %d
extern const char* const kMatrixMsg_MultiplyArgType;
extern const char* const kMatrixMsg_MultiplyLength;
extern const char* const kMatrixMsg_InverseArgCount;        // with %d
extern const char* const kMatrixMsg_InverseArgType;
extern const char* const kMatrixMsg_InverseLength;
extern const char* const kMatrixMsg_TransformType;
extern const char* const kMatrixMsg_StackFull;
extern const char* const kMatrixMsg_StackPushNotMatrix;
extern const char* const kMatrixMsg_StackPushInvalid;
extern const char* const kMatrixMsg_StackSetExpects;
extern const char* const kMatrixMsg_StackSetIllegal;
extern const char* const kMatrixMsg_SetNotMatrix;           // matrix_set
extern const char* const kMatrixMsg_SetIllegal;             // matrix_set

// ---------------------------------------------------------------- device matrices
// Five matrices of the layout above: 0 view, 1 projection, 2 world, 3 world x view,
// 4 world x view x projection (3 and 4 always derived). All start as identity.
enum DeviceMatrixId : int32_t {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
};
constexpr int32_t kDeviceMatrixCount = 5;

// Set by a change of view or projection: cached frustum planes are out of date.
extern bool g_GR_D3D_FrustumDirty;
// Advanced each time the world matrix comes to hold other bits (and by
// GR_D3D_ResetMatrices): what was worked out from it stays right while this is
// the same.
extern uint64_t g_GR_D3D_WorldMatrixVersion;
// Advanced each time any of the world, view or projection matrices comes to hold
// other bits (and by GR_D3D_ResetMatrices): the world matrix and the frustum
// planes worked out from them stay right while this is the same.
extern uint64_t g_GR_D3D_MatricesVersion;

// Copies matrix id (0..4) into 16 floats; any other id leaves out alone.
void GR_D3D_GetMatrix(int32_t id, float* out);
// The device matrix itself, read in place (valid until the next set); null for a bad id.
const float* GR_D3D_MatrixData(int32_t id);
// id 0..2 (other ids are ignored). With a device the open batch is flushed first
// (it is drawn with the matrices current at submission). Stores m, recomputes
// slot 3 = world x view and slot 4 = slot 3 x projection, sets frustum-dirty for
// view and projection, then calls the matrixSet hook.
void GR_D3D_SetMatrix(int32_t id, const float* m);
// world, view and projection at once; a null one stays as it is. Without a device
// nothing happens. Slot 3 is recomputed when world or view changes, slot 4 when any
// of the three does (a matrix given with the bits it has changes nothing).
void GR_D3D_SetMatrices(const float* world, const float* view, const float* projection);
// All five matrices identity (start-up and tests).
void GR_D3D_ResetMatrices();
// Derives the 2D view rectangle and bounds from a view and projection (the inverses
// may be null; GR_D3D_ApplyViewFromMatrices), then tells the viewFromMatrices hook.
void GR_D3D_ViewFromMatrices(const float* view, const float* projection, const float* inverseView,
                             const float* inverseViewProjection);
// The same with the rectangle already derived from those four matrices
// (GR_D3D_ViewRectFromMatrices), for a caller that kept it.
struct GR_D3D_ViewRectangle;
void GR_D3D_ViewFromRect(const GR_D3D_ViewRectangle& rect, const float* view, const float* projection,
                         const float* inverseView, const float* inverseViewProjection);

struct GR_D3D_MatrixHooks {
  void (*matrixSet)(int32_t id) = nullptr;  // after a device matrix was stored (-1: GR_D3D_SetMatrices)
  void (*viewFromMatrices)(const float* view, const float* projection, const float* inverseView,
                           const float* inverseViewProjection) = nullptr;
};
extern GR_D3D_MatrixHooks g_GR_D3D_MatrixHooks;
