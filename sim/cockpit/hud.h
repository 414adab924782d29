// The player's HUD: the 34 panels, the instruments over the 3D view (compass tape, reticle,
// target brackets), the radar, the readouts, the weapon list, the damage bars and the layout
// file "vants.hud". What the rest of the sim calls is in cockpit.h; this is for the HUD's own
// parts and its tests.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

struct BodySection;
struct VehicleState;

constexpr int kHudPanels = 34;
constexpr int kDisplayPanels = 7;
constexpr int kPanelModes = 14;
constexpr int32_t kHudLayoutSize = 40;  // "vants.hud"

// The panel numbers the HUD draws by name.
enum : int32_t {
    HP_RADAR = 0,
    HP_TARGET_VIEW = 17,
    HP_TARGET_INFO = 18,
    HP_OBJECTIVES = 19,
    HP_STATUS = 20,
    HP_AUTOPILOT = 21,
    HP_SPEED = 22,
    HP_BOOST = 23,
    HP_HEAT_BAR = 24,
    HP_HEAT_RATE = 25,
    HP_ALTITUDE = 26,
    HP_HEADING_FRAME = 27,
    HP_COMPASS = 28,
    HP_KILLS = 29,
};

// The panel's screen rectangle (inclusive pixels); an empty window for a bad index.
ClipWindow HudPanelRect(int32_t panel);
int32_t HudPanelMode(int32_t panel);
int32_t HudPanelVisible(int32_t panel);
void SetHudPanelMode(int32_t panel, int32_t mode);
void SetHudPanelState(int32_t panel, int32_t state);  // 0 sound, 1 damaged, above 2 destroyed
void CyclePanelMode(int32_t panel);
// Places the walker's weapons on the list's panels by the side they are mounted on.
void LayoutWeaponList(VehicleState* vs);
// The panel index a weapon-list item was placed on, -1 none.
int32_t WeaponListPanel(int32_t item);
void ToggleWeaponNames();
void FlickerHudPanels(void* class_data, int32_t heavy);
void ResizeHudPanels();
void ResetHudState();  // every run's start

// The damage diagram: eight views of the damage picture (one per configurable panel that can
// show it, two in panel 2), fifteen parts each, tinted by their section's damage.
constexpr int kDamageViews = 8;
constexpr int kDamageParts = 15;
// 0 undamaged .. 15 from the armour left against the armour class, front or rear, the larger.
int32_t DamageLevel(const BodySection& s);
// The colour a section's parts are drawn in: 0 destroyed, 3 damaged, 11 badly damaged; -1 for an
// undamaged section (its parts keep the picture's own colours).
int32_t DamageColour(const BodySection& s);
ClipWindow DamageViewWindow(int32_t view);            // empty without the picture
ClipWindow DamagePartRect(int32_t view, int32_t part);  // empty for a part the resource leaves out
void DrawDamageDiagram(const VehicleState* vs, int32_t view);
void DrawDamageBars(const VehicleState* vs, const ClipWindow& window);

// Radar: current mode (0 off, 1 small, 2 large, 4 map) and range in world units.
int32_t RadarMode();
int32_t RadarRange();
void CycleRadarMode();
void RequestRadarMode(int32_t mode);
int32_t ZoomRadar(int32_t how);  // 0 start range, 1 in, 2 out; the range after it
// The radar's screen window and the blip position a world offset (dx, dz from the player) gets
// at the player's heading; 0 when it falls outside the circle.
ClipWindow RadarWindow();
int32_t RadarBlipPoint(float dx, float dz, float heading, int32_t* x, int32_t* y);

// Where the walker's aim ray, at its aim range, meets the screen; 0 when off screen.
int32_t GetAimScreenPoint(const VehicleState* vs, int32_t* x, int32_t* y);
// The lead marker's own picture (the numbers after the out-of-sights reticle's belong to the
// enemy blip).
constexpr int32_t kLeadMarkerShape = 112;

// The compass tape's two drawing x positions (within panel 28) for a heading.
void CompassTapePositions(float heading, int32_t* x0, int32_t* x1);

// "vants.hud": written whole by SaveHudLayout; LoadHudLayout keeps the defaults when the file is
// missing, not 40 bytes, or holds a mode or radar mode out of range. 1 when a layout was read.
void SaveHudLayout();
int32_t LoadHudLayout();
int32_t ApplySavedLayout();
void SetDefaultPanels();

// The panel, radar and layout key commands (MFD_CYCLE .. TOGGLE_DAMAGE_DISPLAY, TOGGLE_HUD, the
// radar's, DISPLAY_OBJECTIVES, TOGGLE_RADAR_DAMAGE); 1 when the command is the HUD's.
int32_t HudCommand(int32_t command);
int32_t HudMode();         // 0 standard, 1 the defaults, 2 the saved layout
int32_t ObjectivesPage();  // 0 off, 1 the objectives, 2 the network scores
int32_t CompassShown();
void ToggleMap();

// Texts the readouts use.
void FormatTicks(int32_t ticks, char* out, int32_t size);
void FormatSeconds(int32_t seconds, char* out, int32_t size);
void FormatRadarRange(int32_t range, const char* label, char* out, int32_t size);
void FormatTargetRange(float range, char* out, int32_t size);

}  // namespace krv
