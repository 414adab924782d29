// The cockpit controls page (Options menu): choose up to four input devices, edit the bindings
// row by row on four pages of alternatives, load, save and reset configurations, and accept the
// result, which writes the control map "inputw.map" that the next mission reads.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/devlist.h"
#include "shell/framework/font.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/least.h"
#include "shell/framework/menubar.h"
#include "shell/framework/movies.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/controlmap.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/screenkit.h"
#include "sim/cockpit/devices.h"

namespace krv {

namespace {

// Runs a two-page menu screen that edits the shared configuration returned by Controls(): one page
// picks the input devices, the other edits the bindings, the name and the stored slots. Each page
// is a flat list of text rows, some of which carry an action. Rebuild fills that list from the
// current state and turns it into sprites; a click found by RowAt runs the row's action and the
// list is then built again, so an action only has to change state. EnterCockpitControlsPage has to
// enumerate the devices, load slot 0 and make the colour maps before CockpitControlsMenuFunction
// is registered to serve the frames.
constexpr int32_t kRowTop = 132, kRowStep = 10;
constexpr int32_t kButtonRows = 18;
constexpr int32_t kNameMax = 62, kNameWidth = 150;

// A row without an action is a plain label that RowAt passes over. The action receives `arg` and
// whether the click was a right one. A width of 0 means "as wide as the text" and is filled in by
// Rebuild once the sprite exists.
struct PageRow {
    int32_t x, y, width;
    std::string text;
    void (*action)(int32_t arg, bool right);
    int32_t arg;
    int32_t colour;  // 0 normal, 1 highlight, 2 grey
};

struct ControlsPageState {
    MenuPageFrame frame;
    bool custom = false;  // the custom configuration page, else the device page
    int32_t row = -1;     // the selected row, -1 none
    // Counts only for the row in `row`; it decides whether PickButton fills index or index2, and
    // which of the row's two cells is highlighted.
    bool second = false;  // choosing the selected row's second button
    int32_t first_button = 0;
    // Set by ToggleDevice when the selection really changed. Accept and ShowCustom then reset the
    // configuration first, because the bindings were made for another set of devices.
    bool devices_changed = false;
    bool close = false;
    int32_t device_count = 0;
    // Device number of the first device named "keyboard". ToggleDevice refuses to switch it off
    // and falls back to it when no lower selected device is left.
    int32_t keyboard = -1;
    std::vector<PageRow> rows;
    // Owned through plain pointers: ClearSprites has to delete them, since the vector's destructor
    // does not.
    std::vector<TextSprite*> sprites;
    uint8_t normal[256] = {}, highlight[256] = {}, grey[256] = {};
};
ControlsPageState Page;

ControlsState& C() {
    return Controls();
}
// Bindings lie page after page with 37 rows each, so row 5 on page 2 is entry 2 * 37 + 5 = 79.
// Rows 31 to 36 of each page exist in the array but are not shown.
ControlBinding& Binding(int32_t row) {
    return C().config.bindings[C().page * kControlRows + row];
}
// An entry without a driver counts as no device, so callers need to test only for null.
const InputDevice* Dev(int32_t n) {
    const ControlDevice* d = GetControlDevice(n);
    return d && d->driver ? &d->device : nullptr;
}
const InputDevice* Current() {
    return Dev(C().current_device);
}
int32_t SelectedCount() {
    int32_t n = 0;
    for (bool s : C().selected) n += s ? 1 : 0;
    return n;
}

// A control whose short name is missing, empty or starts with '*' cannot be reached by stepping
// through the controls, and shows as "----" in a cell.
bool Usable(const char* name) {
    return name && name[0] && name[0] != '*';
}
const char* AxisShort(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->axis_count && i < d->axis_short.count ? d->axis_short.names[i] : nullptr;
}
const char* ButtonShort(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->button_count && i < d->button_short.count ? d->button_short.names[i]
                                                                           : nullptr;
}
const char* AxisLong(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->axis_long.count ? d->axis_long.names[i] : nullptr;
}
// Falls back to the short name when the device has no long name at this index, so the button list
// can still show something.
const char* ButtonLong(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->button_long.count && d->button_long.names ? d->button_long.names[i]
                                                                           : ButtonShort(d, i);
}

// The next usable control after `from` (-1: the first); -1 past the last.
int32_t NextAxis(const InputDevice* d, int32_t from) {
    for (int32_t i = from + 1; d && i < d->axis_count; ++i)
        if (Usable(AxisShort(d, i))) return i;
    return -1;
}
int32_t NextButton(const InputDevice* d, int32_t from) {
    for (int32_t i = from + 1; d && i < d->button_count; ++i)
        if (Usable(ButtonShort(d, i))) return i;
    return -1;
}

// Row kinds come in two families: kind 1 rows stay button rows for good, while the others switch
// between axis and button pair. An emptied pair therefore goes back to an axis row, and a kind 1
// row keeps its kind. Keyboard modifiers are dropped, but the inverted direction survives.
void Unbind(ControlBinding& b) {
    b.device = -1;
    if (b.kind == BIND_TWO_BUTTONS) b.kind = BIND_AXIS;
    b.flags &= BIND_INVERTED;
    b.flags2 = 0;
    b.index = b.index2 = -1;
}

// Puts the button at the top of the list unless that would leave empty lines below the last one.
// With 32 buttons the list starts at 14 at the latest, so button 20 gives 14 and button 5 gives 5.
// Fewer than 18 buttons, or an index of -1, give 0.
void ScrollTo(int32_t button) {
    const InputDevice* d = Current();
    int32_t count = d ? d->button_count : 0;
    int32_t first = button;
    if (first > count - kButtonRows) first = count - kButtonRows;
    Page.first_button = first < 0 ? 0 : first;
}

// Keeps just the digits of a name that begins with 'j', so a device named "joy2" would be titled
// "Joystick 2"; other devices show their display name.
std::string DeviceTitle(const InputDevice* d) {
    if (!d) return "";
    if (d->name[0] == 'j') {
        std::string digits;
        for (const char* c = d->name; *c; ++c)
            if (*c >= '0' && *c <= '9') digits += *c;
        return "Joystick " + digits;
    }
    return d->display_name;
}

// A device's name for its entry, shortened with an ellipsis to fit the column.
std::string EntryName(const InputDevice* d) {
    std::string name = d ? d->display_name : "";
    if (!FontC) return name;
    std::string shown = name;
    // `name` loses one character per round and the ellipsis is added to a fresh copy, so the dots
    // are part of the measured width and do not pile up.
    while (!shown.empty() && FontC->StringWidth(shown.c_str()) >= 176) {
        name.pop_back();
        shown = name + "...";
    }
    return shown;
}

// The second cell names a button in any case; the first names an axis just for kind 0. A device
// that is not present or a control that is not usable gives "----". An example: button "F1" of the
// keyboard reads "key F1" in the first cell and "/F1" in the second.
std::string CellText(const ControlBinding& b, bool second) {
    const InputDevice* d = Dev(b.device);
    if (!d) return "----";
    const char* control = nullptr;
    if (b.kind == BIND_AXIS && !second)
        control = AxisShort(d, b.index);
    else
        control = ButtonShort(d, second ? b.index2 : b.index);
    if (!Usable(control)) return "----";
    const char* device = std::strcmp(d->name, "keyboard") == 0 ? "key" : d->name;
    return second ? std::string("/") + control : std::string(device) + " " + control;
}

void Add(int32_t x, int32_t y, const std::string& text, void (*action)(int32_t, bool) = nullptr,
         int32_t arg = 0, int32_t colour = 0, int32_t width = 0) {
    Page.rows.push_back({x, y, width, text, action, arg, colour});
}

void Rebuild();

// ---- device page --------------------------------------------------------------------------

// A changed number of devices starts the configuration afresh.
void Recount() {
    int32_t n = EnumerateControlDevices(1);
    if (n != Page.device_count) {
        Page.device_count = n;
        ResetControlConfig();
    }
}

// At most four devices can be selected, the keyboard among them; a fifth is ignored and does not
// mark the selection as changed. When the current device is switched off, the nearest lower
// selected number takes over: with 0, 2 and 5 selected and 5 current, switching off 5 makes 2
// current.
void ToggleDevice(int32_t d, bool) {
    Recount();
    if (d == Page.keyboard || !Dev(d)) return;
    ControlsState& s = C();
    if (s.selected[d]) {
        s.selected[d] = false;
        if (s.current_device == d) {
            int32_t next = Page.keyboard;
            for (int32_t k = d - 1; k >= 0; --k)
                if (s.selected[k]) {
                    next = k;
                    break;
                }
            s.current_device = next;
        }
    } else if (SelectedCount() < 4) {
        s.selected[d] = true;
        s.current_device = d;
    } else {
        return;
    }
    Page.devices_changed = true;
}

void NoJoysticks(int32_t, bool) {
    Recount();
    if (Page.device_count <= 2) ShowDeviceMessage(102, nullptr);
}

// The Windows joystick control panel does not exist on this system: say where sticks are set up.
void JoystickPanel(int32_t, bool) {
    ShellMessageBox(
        "Joysticks are set up by the system.|Plug the stick in and press REFRESH;|it is listed once it is "
        "found.#Ok",
        1);
}

void RefreshDevices(int32_t, bool) {
    CloseControlDevices();
    Page.device_count = EnumerateControlDevices(1);
    // The current number may lie past the end of a shorter list. Its selection is cleared before
    // the last remaining device becomes current.
    if (C().current_device >= Page.device_count) {
        if (C().current_device >= 0 && C().current_device < kControlDevices)
            C().selected[C().current_device] = false;
        C().current_device = Page.device_count - 1;
    }
    ResetControlConfig();
}

// The page stays open when AcceptControlMap returns false, so the user can change the bindings and
// try again.
void Accept(int32_t, bool) {
    if (Page.devices_changed) ResetControlConfig();
    if (AcceptControlMap()) Page.close = true;
}

void ShowCustom(int32_t, bool) {
    if (Page.devices_changed) ResetControlConfig();
    // The reset has been done. Left set, this flag would make ACCEPT on the custom page reset the
    // configuration again and lose the edits made there.
    Page.devices_changed = false;
    Page.custom = true;
    Page.close = false;
}

void Abort(int32_t, bool) {
    Page.close = true;
}

void DevicePage() {
    ControlsState& s = C();
    Add(0, 110, "Current Config:");
    Add(100, 110, s.config.name);
    Add(0, 144, "SELECT INPUT DEVICES");
    int32_t y = 164;
    // Once four devices are selected the remaining ones turn grey, matching the clicks that
    // ToggleDevice then ignores.
    bool full = SelectedCount() >= 4;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        const InputDevice* dev = Dev(d);
        if (!dev) continue;
        Add(0, y, EntryName(dev), ToggleDevice, d, s.selected[d] ? 1 : full ? 2 : 0, 170);
        y += 14;
    }
    if (Page.device_count <= 2) Add(0, y += 6, "No joysticks configured", NoJoysticks, 0, 0, 170);
    Add(0, y += 24, "JOYSTICK CONTROL PANEL", JoystickPanel, 0, 0, 170);
    Add(0, y += 24, "REFRESH", RefreshDevices, 0, 0, 170);
    Add(0, 400, "ACCEPT", Accept, 0, 0, 170);
    Add(0, 420, "CUSTOM CONFIGURATION", ShowCustom, 0, 0, 170);
    Add(0, 440, "ABORT", Abort, 0, 0, 170);
}

// ---- custom page --------------------------------------------------------------------------

void NextPage(int32_t, bool) {
    C().page = (C().page + 1) % kControlPages;
    // The selection refers to a row of the page just left; without this the next pick in the
    // device columns would change the same row on the new page.
    Page.row = -1;
}

void FlipAxis(int32_t row, bool) {
    Binding(row).flags ^= BIND_INVERTED;
}

// Goes from none to Ctrl to Shift and back to none. Alt and combinations, which a loaded
// configuration can hold, go to none on the first click. Bits outside the three modifiers, such as
// the inverted direction, stay as they are.
void CycleModifier(int32_t row, bool) {
    uint32_t& f = Binding(row).flags;
    uint32_t m = f & BIND_MODIFIERS;
    uint32_t next = m == 0 ? uint32_t(BIND_CTRL) : m == BIND_CTRL ? uint32_t(BIND_SHIFT) : 0u;
    f = (f & ~BIND_MODIFIERS) | next;
}

// Moves the first control on to the next usable one of the current device, and past the last one
// clears it. A binding to another device starts from that device's first usable control instead.
// With axes named "X", "*" and "Z", clicks give axis 0, then 2, then unbound, then 0 again.
void StepFirst(ControlBinding& b) {
    const InputDevice* d = Current();
    int32_t dev = C().current_device;
    if (b.kind == BIND_AXIS) {
        if (!d || d->axis_count == 0) return;
        int32_t next = NextAxis(d, b.device == dev ? b.index : -1);
        if (next < 0) return Unbind(b);
        b.device = dev;
        b.index = next;
    } else if (b.kind == BIND_BUTTON) {
        if (!d || d->button_count == 0) return;
        int32_t next = NextButton(d, b.device == dev ? b.index : -1);
        if (next < 0) return Unbind(b);
        b.device = dev;
        b.index = next;
    } else if (b.device == dev) {
        int32_t next = NextButton(d, b.index);
        if (next < 0) {
            // Running out of first buttons leaves a second one in place; the pair is dissolved
            // only when both are gone.
            b.index = -1;
            if (b.index2 < 0) {
                b.kind = BIND_AXIS;
                Unbind(b);
            }
        } else {
            b.index = next;
        }
    } else if (d && d->button_count > 0) {
        b.device = dev;
        b.index = NextButton(d, -1);
        // One device number serves both buttons, so a second button chosen on the old device
        // cannot be kept.
        b.index2 = -1;
    } else {
        b.kind = BIND_AXIS;
        b.device = dev;
        b.index = NextAxis(d, -1);
    }
    ScrollTo(b.index);
}

// A right click on a row's cell clears the row, whatever its kind, and selects it.
void ClearAndSelect(int32_t row) {
    Unbind(Binding(row));
    Page.row = row;
    Page.second = false;
}

void RowCell(int32_t row, bool right) {
    ControlBinding& b = Binding(row);
    if (right) return ClearAndSelect(row);
    // The first click on a cell only selects it; a further click on the already selected cell
    // steps the binding.
    if (Page.row != row || Page.second) {
        Page.row = row;
        Page.second = false;
        return;
    }
    StepFirst(b);
}

void SecondCell(int32_t row, bool right) {
    ControlBinding& b = Binding(row);
    if (right) return ClearAndSelect(row);
    // Axis rows show an empty second cell that is still clickable: a left click does nothing
    // there, a right click clears the row.
    if (b.kind != BIND_TWO_BUTTONS) return;
    if (Page.row != row || !Page.second) {
        Page.row = row;
        Page.second = true;
        return;
    }
    const InputDevice* d = Current();
    // A device with axes but no buttons cannot supply a second button, so the row becomes an axis
    // row bound to axis 0.
    if (d && d->button_count == 0 && d->axis_count > 0) {
        b.kind = BIND_AXIS;
        b.device = C().current_device;
        b.index = 0;
        b.index2 = -1;
        return;
    }
    int32_t next = NextButton(d, b.device == C().current_device ? b.index2 : -1);
    if (next < 0) {
        b.index2 = -1;
        if (b.index < 0) Unbind(b);
        return;
    }
    b.device = C().current_device;
    b.index2 = next;
    ScrollTo(next);
}

void PickAxis(int32_t axis, bool) {
    if (Page.row < 0) return;
    ControlBinding& b = Binding(Page.row);
    // Button rows, kind 1, refuse an axis; the axis list is drawn grey for them. A button pair
    // gives way to the axis and loses its second button.
    if (b.kind == BIND_BUTTON) return;
    b.kind = BIND_AXIS;
    b.device = C().current_device;
    b.index = axis;
    b.index2 = -1;
    Page.second = false;
}

// Fills the second button when the selection waits for it, else the first. An axis row becomes a
// pair: with it selected, button 3 gives kind 2 with index 3 and moves the selection to the second
// cell, then button 4 sets index2 and moves it back. Changing device drops the other button,
// because both share one device number.
void PickButton(int32_t button, bool) {
    if (Page.row < 0) return;
    ControlBinding& b = Binding(Page.row);
    int32_t dev = C().current_device;
    if (Page.second && b.kind == BIND_TWO_BUTTONS) {
        if (b.device != dev) b.index = -1;
        b.device = dev;
        b.index2 = button;
        Page.second = false;
    } else {
        if (b.kind == BIND_AXIS) b.kind = BIND_TWO_BUTTONS;
        if (b.device != dev) b.index2 = -1;
        b.device = dev;
        b.index = button;
        if (b.kind == BIND_TWO_BUTTONS && b.index2 < 0) Page.second = true;  // waits for the second
    }
    ScrollTo(button);
}

void Scroll(int32_t step, bool) {
    const InputDevice* d = Current();
    int32_t last = d ? d->button_count - kButtonRows : 0;
    int32_t first = Page.first_button + step;
    // `last` is negative when the device has fewer than 18 buttons, and the list then stays at 0.
    Page.first_button = first < 0 ? 0 : first > last ? (last < 0 ? 0 : last) : first;
}

void PickDevice(int32_t d, bool) {
    // Devices not chosen on the device page are listed in grey and cannot become current here.
    if (!C().selected[d]) return;
    C().current_device = d;
    Page.first_button = 0;
}

// Typed into the cell itself: printable characters the font draws, while the line with its
// cursor fits; Enter, Escape or a click ends it with the text kept, a quit without a change.
void EditName(int32_t y, bool) {
    // Works on a copy, so the configuration's name changes only once the loop has ended. Each
    // round deletes and redraws the line, because the text may have changed and the cursor is part
    // of it.
    std::string text = C().config.name;
    std::string before = text;
    TextSprite* line = nullptr;
    ShellKeys.Flush();
    for (;;) {
        delete line;
        line = FontC ? FontC->AddOverlayText(20, y, (text + "_").c_str(), Page.highlight) : nullptr;
        ServeAnimations();
        ShellScreenPresent();
        if (!PumpMessage()) {
            text = before;
            break;
        }
        UpdateShellCursor();
        if (ShellCursor && ShellCursor->LeftClicked()) break;
        int32_t r = ShellKeys.Poll();
        if (r == 0) continue;
        if (r == 3) break;
        int32_t key = ShellKeys.LastKey() & 0xFF;
        if (key == 13) break;
        if (key == 8) {
            if (!text.empty()) text.pop_back();
            continue;
        }
        // The limit of 62 characters leaves room for the terminator in the 64-byte name field.
        if (key < 32 || key > 127 || key == '~' || int32_t(text.size()) >= kNameMax) continue;
        if (FontC && FontC->GlyphWidth(key) == 0) continue;
        std::string longer = text + char(key);
        // The cursor is measured too, so the line still fits its cell while being typed.
        if (FontC && FontC->StringWidth((longer + "_").c_str()) >= kNameWidth) continue;
        text = longer;
    }
    delete line;
    std::snprintf(C().config.name, sizeof C().config.name, "%s", text.c_str());
}

void Reset(int32_t, bool) {
    ResetControlConfig();
}
void Load(int32_t slot, bool) {
    LoadControlConfig(slot);
    Page.row = -1;
}
void Save(int32_t slot, bool) {
    SaveControlConfig(slot);
}

void CustomPage() {
    static const char* const kPageTitles[4] = {"Primary Controls", "Secondary Controls", "Tertiary Controls",
                                               "Quaternary Controls"};
    static const char* const kConfigNames[5] = {"Default", "Custom 1", "Custom 2", "Custom 3", "Custom 4"};
    ControlsState& s = C();
    Add(175, 110, "GAME CONTROLS");
    Add(320, 110, kPageTitles[s.page], NextPage, 0, 1, 140);
    for (int32_t r = 0; r < kControlRowsUsed; ++r) {
        const ControlBinding& b = Binding(r);
        int32_t y = kRowTop + r * kRowStep;
        Add(175, y, kControlRowInfo[r].label);
        // The first seven rows are the ones that can hold an axis; they alone get the direction
        // switch and the second cell.
        if (r < 7) {
            static const char* const kAxis[7][2] = {{"-/+", "+/-"}, {"L/R", "R/L"}, {"L/R", "R/L"},
                                                    {"D/U", "U/D"}, {"L/R", "R/L"}, {"D/U", "U/D"},
                                                    {"I/O", "O/I"}};
            Add(262, y, kAxis[r][(b.flags & BIND_INVERTED) ? 1 : 0], FlipAxis, r, 0, 28);
        }
        uint32_t m = b.flags & BIND_MODIFIERS;
        Add(292, y,
            m == BIND_CTRL    ? "Ctrl"
            : m == BIND_ALT   ? "Alt"
            : m == BIND_SHIFT ? "Shft"
                              : "--",
            CycleModifier, r, 0, 20);
        bool selected = Page.row == r;
        Add(320, y, CellText(b, false), RowCell, r, selected && !Page.second ? 1 : 0, r < 7 ? 78 : 150);
        // The fixed width of 50 keeps the cell clickable when its text is empty, since Rebuild
        // would otherwise give it the width of the text.
        if (r < 7)
            Add(400, y, b.kind == BIND_TWO_BUTTONS ? CellText(b, true) : "", SecondCell, r,
                selected && Page.second ? 1 : 0, 50);
    }
    const InputDevice* d = Current();
    Add(480, 110, DeviceTitle(d));
    int32_t selected_kind = Page.row >= 0 ? Binding(Page.row).kind : -1;
    bool axes_grey = Page.row < 0 || selected_kind == BIND_BUTTON;
    Add(480, 128, "Directional");
    for (int32_t a = 0; a < 7; ++a) {
        const char* shown = AxisLong(d, a);
        if (!shown || !AxisShort(d, a)) continue;
        Add(480, 142 + a * 11, shown, PickAxis, a, axes_grey ? 2 : 0, 120);
    }
    Add(480, 226, "Buttons");
    int32_t count = d ? d->button_count : 0;
    for (int32_t i = 0; i < kButtonRows && Page.first_button + i < count; ++i) {
        int32_t button = Page.first_button + i;
        const char* name = ButtonLong(d, button);
        // A button with an unusable short name is still listed, so the lines match the button
        // numbers, but gets no action.
        bool reserved = !Usable(ButtonShort(d, button));
        Add(480, 240 + i * 11, name && name[0] ? name : "----", reserved ? nullptr : PickButton, button,
            reserved || Page.row < 0 ? 2 : 0, 115);
    }
    // The arrows appear from 19 buttons on, when the 18 lines no longer hold the list; they sit
    // beside its first and last line.
    if (count >= kButtonRows + 1) {
        Add(600, 240, "\x01", Scroll, -1, Page.first_button == 0 ? 2 : 0, 10);
        Add(600, 240 + 17 * 11, "\x02", Scroll, 1, Page.first_button >= count - kButtonRows ? 2 : 0, 10);
    }
    Add(0, 110, "INPUT DEVICES");
    int32_t y = 126;
    for (int32_t k = 0; k < kControlDevices; ++k) {
        const InputDevice* dev = Dev(k);
        if (!dev) continue;
        Add(0, y, EntryName(dev), PickDevice, k, k == s.current_device ? 1 : s.selected[k] ? 0 : 2, 170);
        y += 12;
    }
    Add(0, y += 10, "Current Config:");
    Add(104, y, kConfigNames[s.config_number >= 0 && s.config_number <= 4 ? s.config_number : 0]);
    y += 14;
    Add(20, y, s.config.name, EditName, y, 1, kNameWidth);
    Add(0, y += 20, "RESET DEFAULTS", Reset, 0, 0, 170);
    for (int32_t n = 1; n <= 4; ++n) Add(0, y += 13, "Load Custom " + std::to_string(n), Load, n, 0, 170);
    for (int32_t n = 1; n <= 4; ++n) Add(0, y += 13, "Save Custom " + std::to_string(n), Save, n, 0, 170);
    Add(0, 430, "ACCEPT CONFIG AND EXIT", Accept, 0, 0, 170);
    Add(0, 450, "ABORT", Abort, 0, 0, 170);
}

void ClearSprites() {
    for (TextSprite* t : Page.sprites) delete t;
    Page.sprites.clear();
}

void Rebuild() {
    // The old sprites go before the columns are restored, and the restored columns are written on
    // last.
    ClearSprites();
    Page.rows.clear();
    if (ShellScreenObj) {
        // The columns are cleared to the page's colour 0 before they are written again.
        ShellScreenObj->RestoreRect(0, 100, 172, 370);
        ShellScreenObj->RestoreRect(173, 100, 304, 370);
        ShellScreenObj->RestoreRect(478, 100, 162, 370);
    }
    if (Page.custom)
        CustomPage();
    else
        DevicePage();
    if (!FontC) return;
    for (PageRow& r : Page.rows) {
        const uint8_t* map = r.colour == 1 ? Page.highlight : r.colour == 2 ? Page.grey : Page.normal;
        Page.sprites.push_back(FontC->AddText(r.x, r.y, r.text.c_str(), map));
        if (r.width == 0) r.width = Page.sprites.back() ? Page.sprites.back()->Width() : 0;
    }
}

// The first row with an action whose box holds the point wins. Left and top edges belong to the
// box, right and bottom edges do not: x 262 with width 28 covers 262 to 289. The pointer is valid
// until the next Rebuild or ClosePage.
const PageRow* RowAt(int32_t x, int32_t y) {
    int32_t h = FontC ? FontC->LineHeight() : 10;
    for (const PageRow& r : Page.rows)
        if (r.action && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + h) return &r;
    return nullptr;
}

void ClosePage() {
    UnregisterMenuFunction(CockpitControlsMenuFunction);
    ClearSprites();
    Page.rows.clear();
    CloseControlDevices();
    CloseMenuPageFrame(&Page.frame, MENU_COCKPIT_CONTROLS);
}

}  // namespace

void FreeControlsPageState() {
    ClearSprites();
    Page.rows.clear();
}

// Destroys and constructs the state in place to restore each field's initial value. The sprites
// are not deleted by this, so FreeControlsPageState has to come first if there are any.
void ResetControlsPageState() {
    Page.~ControlsPageState();
    new (&Page) ControlsPageState();
}

void CockpitControlsMenuFunction(uint32_t active) {
    if (!active) {
        ClosePage();
        return;
    }
    if (Page.frame.logo) Page.frame.logo->Step();
    if (!ShellCursor) return;
    bool left = ShellCursor->LeftClicked() != 0, right = ShellCursor->RightClicked() != 0;
    if ((left || (right && Page.custom))) {
        if (const PageRow* r = RowAt(ShellCursor->X(), ShellCursor->Y())) {
            // A left click wins when both buttons were clicked. `r` points into Page.rows, so the
            // list must not be rebuilt before the action has returned.
            r->action(r->arg, !left);
            if (!Page.close) Rebuild();
        }
    }
    // On the custom page a right click clears bindings, so it closes the device page alone.
    if (ShellKeys.Poll() == 3 || (right && !Page.custom)) Page.close = true;
    if (Page.close) ClosePage();
}

void EnterCockpitControlsPage() {
    Page.~ControlsPageState();
    new (&Page) ControlsPageState();
    OpenMenuPageFrame(&Page.frame, 4);
    ShellScreenPresent();
    Page.device_count = EnumerateControlDevices(1);
    ControlsState& s = C();
    ResetControlsState();
    Page.keyboard = -1;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        const InputDevice* dev = Dev(d);
        // The device table is filled before the reset and the load below; a missing device gets
        // number -1 and an empty type.
        s.config.devices[d] = {dev ? d : -1, {}};
        if (dev) std::memcpy(s.config.devices[d].type, dev->type, sizeof s.config.devices[d].type);
        if (dev && std::strcmp(dev->name, "keyboard") == 0 && Page.keyboard < 0) {
            Page.keyboard = d;
            s.current_device = d;
            s.selected[d] = true;
        }
    }
    // Without a keyboard the page closes again, and its menu function is never registered.
    if (Page.keyboard < 0) {
        ShellMessageBox("Error: keyboard not initialized.#Ok", 1);
        CloseControlDevices();
        CloseMenuPageFrame(&Page.frame, MENU_COCKPIT_CONTROLS);
        return;
    }
    std::snprintf(s.config.name, sizeof s.config.name, "NO CONFIG");
    ResetControlConfig();
    // Slot 0 is loaded over the fresh defaults, and the devices are selected from what the load
    // left.
    LoadControlConfig(-1);
    SelectUsedDevices();
    Page.row = -1;
    C().page = 0;
    ShellKeys.Flush();
    MakeInkMap(Page.normal, 6);
    // Selected entries in white: the palette's colour 16 is the darkest blue of the sky.
    MakeInkMap(Page.highlight, 1);
    MakeInkMap(Page.grey, 7);
    Rebuild();
    RegisterMenuFunction(CockpitControlsMenuFunction);
}

}  // namespace krv
