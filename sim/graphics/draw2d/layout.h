// 2D layout: the cockpit, overlay menus and text boxes are laid out in a virtual screen of
// 320 x 200 units and scaled onto the real one; the art resolution index picks art of the right
// size; panel slides move a panel between two rectangles over a number of ticks.
//
// Rectangles are ClipWindow records with inclusive corners (or points); these operations change
// only the corner fields of an output record, never its bitmap word. In and out may be the same.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

struct LayoutPoint {
    int32_t x = 0, y = 0;
};

extern int32_t ScreenMaxX, ScreenMaxY;  // width - 1 and height - 1 of the screen
extern int32_t ResIndex;                // 0..2: added to the numbers of HUD art resources
extern int32_t ArtResolutionIndex;      // 0..2: added to damage-diagram and 2D sprite art numbers
extern float PixelAspect;               // height x 4/3 / width; 1.0 at 640 x 480
extern const int32_t LayoutMargin[2];   // 16.16 fractions: the text margin inside a box (~1 %)

void ResetLayoutState();  // load-time values; every run's entry

// ---- scaling: layout units -> 16.16 fractions -> screen pixels --------------------------------
void RectToLayout(const ClipWindow* in, ClipWindow* out);
void PointToLayout(const LayoutPoint* in, LayoutPoint* out);
void ScaleRectToScreen(const ClipWindow* in, ClipWindow* out);
void ScalePointToScreen(const LayoutPoint* in, LayoutPoint* out);
// Places a window of fractions inside a parent window.
void MapRectInto(const ClipWindow* parent, const ClipWindow* in, ClipWindow* out);
// A pair of fractions {first, second} scaled by the window's extent (x1 - x0, y1 - y0).
void ScaleExtentToRect(const ClipWindow* w, const int32_t in[2], int32_t out[2]);
void CentreRectOnScreen(const ClipWindow* in, ClipWindow* out);  // keeps the size
void ScaleRectAboutCentre(const ClipWindow* in, ClipWindow* out, int32_t sx, int32_t sy);
// The rectangle takes the frame's (picture's) size around its own centre.
void ScaleRectByShape(const ClipWindow* in, ClipWindow* out, const uint8_t* shape, uint32_t size,
                      int32_t frame);
void ScaleRectByImage(const ClipWindow* in, ClipWindow* out, const uint8_t* gif, uint32_t size);
// Fractions to 320 x 200 units: x by 319, y by 199 x aspect (the view mode's vertical extent).
void ScaleRectAspect(ClipWindow* w, float aspect);

// ---- drawing on the 2D kernel (colours are palette indices) -----------------------------------
void DrawRectFrame(const ClipWindow* w, int32_t colour);
void DrawTextRule(const ClipWindow* w, int32_t y, const uint8_t* font, uint32_t font_size, int32_t colour);
void UnderlineString(const ClipWindow* w, const char* text, int32_t x, int32_t y, const uint8_t* font,
                     uint32_t font_size, int32_t colour);
void BoxString(const ClipWindow* w, const char* text, int32_t x, int32_t y, const uint8_t* font,
               uint32_t font_size, int32_t colour);
// Word-wrapped text inside the window's margins; 0 when an argument is missing or the text is empty.
int32_t DrawWrappedText(const ClipWindow* w, const char* text, const uint8_t* font, uint32_t font_size,
                        const uint8_t* colour_map);
// The text's extent enlarged by the margins of DrawWrappedText; null when an argument is missing.
ClipWindow* MeasureText(const char* text, const uint8_t* font, uint32_t font_size, ClipWindow* out);
void TilePicture(const ClipWindow* w, const uint8_t* shape, uint32_t size, int32_t frame);

// ---- resolution ---------------------------------------------------------------------------------
void SetPixelAspect(int32_t width, int32_t height);
void SelectArtResolution(int32_t width, int32_t height);
void SetRes();  // once the world is loaded: layout records to screen pixels

// ---- panel slides -------------------------------------------------------------------------------
struct PanelSlide {
    int32_t active = 0;
    int32_t wasActive = 0;  // the active state before the latest update
    int32_t elapsed = 0;    // ticks
    int32_t duration = 0;   // ticks
    ClipWindow a, b;        // direction 0 moves from a to b, any other from b to a
    ClipWindow out;
};
void StartPanelSlide(PanelSlide* s);
ClipWindow* UpdatePanelSlide(int32_t direction, PanelSlide* s);
// First along one axis, then along the other: direction 0 moves x first, the other y first.
ClipWindow* UpdatePanelSlideTwoPhase(int32_t direction, PanelSlide* s);
enum : int32_t { AXES_BOTH = 0, AXES_X = 1, AXES_Y = 2 };
void InterpolateRect(const ClipWindow* from, const ClipWindow* to, ClipWindow* out, int32_t t, int32_t axes);

}  // namespace krv
