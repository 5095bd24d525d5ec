// The room draw: once a frame the current room is drawn view by view into the
// application surface (or straight into the window), with every draw event in its
// place, then the application surface is copied to the window (letterboxed when
// the aspect option is on), the GUI pass runs with its own transform and the
// software cursor is drawn last.
//
//   Pre-Draw (76) -> per view: camera begin script, Draw Begin (72), the layers by
//   depth, Draw End (73), camera end script -> Post-Draw (77) -> surface stack
//   check -> application surface to the window -> Draw Begin (72, GUI layers),
//   Draw GUI Begin (74), GUI layers, Draw GUI (64), Draw End (73, GUI layers),
//   Draw GUI End (75) -> cursor.
//
// Layers are walked in the room's depth order; a draw event fires over the layers'
// instances with each layer's scripts, effect and shader around them. Tilemaps
// draw straight into the vertex batch; text elements through the font drawer.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"

struct CBackground;
struct CInstance;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;
struct CLayerTextElement;
struct CRoom;

constexpr int32_t kDrawEventDraw = 0;
constexpr int32_t kDrawEventGUI = 64;
constexpr int32_t kDrawEventBegin = 72;
constexpr int32_t kDrawEventEnd = 73;
constexpr int32_t kDrawEventGUIBegin = 74;
constexpr int32_t kDrawEventGUIEnd = 75;
constexpr int32_t kDrawEventPreDraw = 76;
constexpr int32_t kDrawEventPostDraw = 77;


// Where the view ports map: the pass fills the mouse mapping's view-port records
// (Graphics_WindowM.h) for the visible views each frame.


// A listener told of every draw event pass and layer walk as it starts (the
// debug overlay's markers; tests check the order with it). Null: none.
extern void (*g_RoomDrawTrace)(const char* what, int32_t number);

// Whether an instance takes part in a draw pass: visible, and neither destroyed,
// deactivated nor of bit 20.
bool RoomDraw_TakesPart(const CInstance* i);

// The whole pass (the frame routine's drawRoom service).
void DrawRoom();
// The world layers through the current camera, with Draw Begin and Draw End.
void DrawTheRoom(const RoomCullRect& cull);
void Room_UpdateViews();
void Room_DrawLayers(const RoomCullRect& cull, int32_t mask);
void Room_DrawEvent(const RoomCullRect& cull, int32_t type, int32_t number, int32_t mask);
bool Room_PreDrawEvent(int32_t type, int32_t number, bool clear);
void Layer_RunScript(int32_t layerId, const struct RValue* script, int32_t type, int32_t number);
void Layer_DrawBackground(const RoomCullRect& cull, CLayer* layer, CLayerElement* element);
// Tile culling of legacy tiles and tile elements: whether the rectangle from (x, y)
// to (x + width, y + height) meets the cull rectangle. Legacy tiles pass their
// own position (their layer's offset is not part of it), tile elements the
// position their layer draws them at.
bool RoomDraw_TileVisible(const RoomCullRect& cull, float x, float y, float width, float height);

// The GUI transform: view and inverse (16 floats each), scales and offsets.
void GR_GUI_BuildViewMatrix(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX,
                            float* offsetY);
void GR_GUI_ApplyView();
// The GUI pass's viewport (the whole window), projection, view and cull rectangle.
void GR_GUI_RestoreProjection();
// Where the application surface lands in the window (left, top, right, bottom).
void GR_Window_GetAppSurfaceRect(float* left, float* top, float* right, float* bottom);
// The shown virtual keys as white rectangles over the window, placed from GUI
// coordinates (the GUI size, or the window's while unset) onto where the
// application surface lands; once a main-loop pass, after the frame's drawing.
void IO_DrawVirtualKeys();
void Room_DrawAppSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                         bool resetStates);

// Text elements: the text in the element's font, colour and alignment, laid out
// in its frame (wrapped at the frame width when the wrap flag is set), placed by
// its origin, scale, angle and position.
void Layer_DrawText(const RoomCullRect& cull, CLayer* layer, CLayerTextElement* element);
// Sequence elements: the element's evaluated tracks (sprites, nested sequences,
// texts, particle systems) under its position, scale and angle.
struct CLayerSequenceElement;
void Layer_DrawSequence(const RoomCullRect& cull, CLayer* layer, CLayerSequenceElement* element);

// Test and restart support: the pass state back to its start values (the
// application surface is freed when it exists).
void RoomDraw_Reset();
