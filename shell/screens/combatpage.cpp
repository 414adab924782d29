// The combat variables page: difficulty, heat tracking, detail and video settings, the
// automatic adjustment, the altered-reality switches and three volume sliders. It edits the
// option bytes (krvdif.cfg) and the page's copy of the settings record; both are stored when
// the page closes, however it closes.
#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "platform/system.h"
#include "shell/framework/anim.h"
#include "shell/framework/basic.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/least.h"
#include "shell/framework/menubar.h"
#include "shell/framework/movies.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/settings.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/combatvars.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/screenkit.h"

namespace krv {

namespace {

// Draws and edits the combat options through a table of widget rows, each with a draw function, a
// click function and a pointer to the value it shows. Opening the page loads both sets of
// settings, binds the rows to them and registers a function that then runs the page. A click
// changes the bound value and the list is refreshed from it. Difficulty options are changed in the
// shell's shared bytes, while the other settings live in a working copy that is handed back at
// closing. A slider drag runs its own loop until the button is released.
constexpr int32_t kEntryX = 393, kEntryWidth = 100;
constexpr int32_t kSliderX = 335, kSliderWidth = 285, kSliderHeight = 21;
constexpr int32_t kSliderItem = 8, kSliderSound = 119;
// Sets how much of the settings block is copied when the page opens: 21 words, or 84 bytes.
constexpr int32_t kWords = 21;

// One static instance outlives each visit, so closing must null what it releases, while the
// warning flag carries over to the next opening.
struct CombatPageState {
    MenuPageFrame frame;
    // Shape data from the graphics database, released with ShellFree when the page closes.
    uint8_t* slider = nullptr;
    uint32_t slider_size = 0;
    SoundSample* slider_sound = nullptr;
    uint8_t text_map[256] = {};
    uint8_t grey_map[256] = {};
    // The page's working copy of the settings block; the rows point straight into it.
    uint32_t words[kWords] = {};
    bool open = false;
    // The auto-adjust warning is offered once per run (and once per installation).
    bool adjust_warning = true;
};
CombatPageState Page;

// Points into the shared difficulty bytes, not a copy, so an edit is visible there at once.
uint8_t* Option(int32_t byte) {
    return &krvshell::ShellDifficulty().bytes[byte];
}
uint32_t& Word(uint32_t offset) {
    // Offsets count bytes, as in the settings block: offset 8 is word 2. They must be multiples of
    // 4 and below 84.
    return Page.words[offset / 4];
}
char* VideoDriver() {
    // The driver name is text lying inside the word array; an empty name stands for 320x200.
    return reinterpret_cast<char*>(&Page.words[SNDCFG_VIDEO_DRIVER / 4]);
}

TextSprite* Show(WidgetRecord* r, const char* text, bool grey = false) {
    if (!FontCur) return nullptr;
    // For the column at 393 the centre is 443; a text without the leading "~" starts at 429.
    int32_t centre = r->x + kEntryWidth / 2;
    // The dishonourable texts start left of the centre; the others are centred on it.
    int32_t x = text[0] == '~' ? centre : centre - 14;
    TextSprite* s = FontCur->AddText(x, r->y, text, grey ? Page.grey_map : Page.text_map);
    return s;
}

TextSprite* DrawDifficulty(WidgetRecord* r) {
    static const char* const kTexts[] = {"~EASY", "~MEDIUM", "~HARD"};
    // A stored byte above 2 is shown as MEDIUM, which keeps the index inside the three texts.
    uint8_t v = *Option(krvshell::kOptDifficulty);
    return Show(r, kTexts[v <= 2 ? v : 1]);
}
TextSprite* DrawHeat(WidgetRecord* r) {
    return Show(r, *Option(krvshell::kOptHeatTracking) ? "~ON" : "OFF (Dishonorable)");
}
TextSprite* DrawTexture(WidgetRecord* r) {
    uint32_t& w = *static_cast<uint32_t*>(r->value);
    // Textures need HIGH detail. Below that, drawing the row also sets its value to 0, so a click
    // on it does not last past the next draw, and going back to HIGH leaves textures off until
    // they are clicked again.
    bool low_detail = Word(SNDCFG_DETAIL) < 2;
    if (low_detail) w = 0;
    return Show(r, w ? "~ON" : "~OFF", low_detail);
}
TextSprite* DrawDetail(WidgetRecord* r) {
    uint32_t d = Word(SNDCFG_DETAIL);
    // Values other than 1 and 2 read as LOW.
    return Show(r, d == 2 ? "~HIGH" : d == 1 ? "~MEDIUM" : "~LOW");
}
TextSprite* DrawDensity(WidgetRecord* r) {
    return Show(r, Word(SNDCFG_DENSITY) ? "~HIGH" : "~LOW");
}
TextSprite* DrawOnOff(WidgetRecord* r) {
    return Show(r, *static_cast<uint32_t*>(r->value) ? "~ON" : "~OFF");
}
TextSprite* DrawResolution(WidgetRecord* r) {
    return Show(r, VideoDriver()[0] ? "~640x480" : "~320x200");
}
TextSprite* DrawAdjust(WidgetRecord* r) {
    // The state comes from GetAutoAdjust, so this row needs no bound value.
    return Show(r, GetAutoAdjust() ? "~AUTO" : "~MANUAL");
}
TextSprite* DrawDishonourOn(WidgetRecord* r) {
    return Show(r, *static_cast<uint8_t*>(r->value) ? "ON (Dishonorable)" : "~OFF");
}
TextSprite* DrawCollision(WidgetRecord* r) {
    // Reads the opposite way to DrawDishonourOn: a zero byte, meaning no collision damage, is the
    // dishonourable ON.
    return Show(r, *Option(krvshell::kOptCollisionDamage) ? "~OFF" : "ON (Dishonorable)");
}

// The panel behind the sliders is cleared (to the page's erase colour) before they are drawn,
// with the row above it, where the knobs' top edge lies.
TextSprite* DrawSliderPanel(WidgetRecord* r) {
    // The panel covers rows 127 to 205, which takes in the lowest knob, drawn from 175 to 203.
    if (ShellScreenObj) ShellScreenObj->RestoreRect(r->x, r->y - 1, r->width, r->height + 1);
    return nullptr;
}
TextSprite* DrawSlider(WidgetRecord* r) {
    if (!ShellScreenObj || !Page.slider) return nullptr;
    int32_t value = int32_t(*static_cast<uint32_t*>(r->value));
    ShellScreenObj->DrawShapeRect(Page.slider, Page.slider_size, 1, r->x, r->y, r->width, r->height);
    // The value runs from 0 to 65536 and moves the knob one pixel per 256. At 32768 the knob's
    // left edge is 335 + 128 + 8 = 471.
    ShellScreenObj->DrawShapeRect(Page.slider, Page.slider_size, 0, r->x + value / 256 + 8, r->y - 1, 15, 29);
    return nullptr;
}

void ClickDifficulty(WidgetRecord*) {
    krvshell::CycleDifficulty();
}
void ClickOptionByte(WidgetRecord* r) {
    // The option number is recovered from the distance to the first byte, so the row's value must
    // point into the difficulty bytes.
    krvshell::ToggleOption(int32_t(static_cast<uint8_t*>(r->value) - Option(0)));
}
void ClickWord(WidgetRecord* r) {
    uint32_t& w = *static_cast<uint32_t*>(r->value);
    // Any non-zero word counts as on and goes to 0; from 0 it becomes exactly 1.
    w = w ? 0 : 1;
}
void ClickDetail(WidgetRecord*) {
    uint32_t& d = Word(SNDCFG_DETAIL);
    // Cycles LOW, MEDIUM, HIGH and back to LOW; a stored value above 2 also goes to LOW.
    d = d >= 2 ? 0 : d + 1;
}
void ClickResolution(WidgetRecord*) {
    char* name = VideoDriver();
    // The name itself is the switch: clearing all 16 bytes selects 320x200, and writing one
    // selects 640x480.
    if (name[0])
        std::memset(name, 0, 16);
    else
        std::snprintf(name, 16, "%.15s", "vesa480.dll");
}

// Declared ahead because DragSlider redraws the table, while the table's rows name DragSlider.
WidgetRecord* Entries();

void AdjustWarning() {
    if (!Page.adjust_warning) return;
    uint32_t stored = 0;
    // The presence of the entry is enough; the number read is not looked at.
    if (pf::SettingGetNumber(kShellRegistryKey, "AdjustWarning", &stored)) {
        Page.adjust_warning = false;
        return;
    }
    ShellMessageBox(
        "AUTO ADJUST has been configured to optimize the frame rate and gameplay for your machine. By "
        "setting "
        "this option to MANUAL, you can override the automatic settings and change your graphics "
        "configuration. However, you may experience undesirable frame rate that can lead to undesirable "
        "gameplay. This will never be the case if AUTO ADJUST is left on the AUTO setting. For more "
        "information on this subject, please consult the README.TXT file.#OK",
        1);
    // Set as well as the stored entry, so the warning stays away for this run even if the entry
    // cannot be written.
    Page.adjust_warning = false;
    pf::SettingSetNumber(kShellRegistryKey, "AdjustWarning", 1);
}
void ClickAdjust(WidgetRecord*) {
    // Read before the toggle, because the warning belongs only to the change from AUTO to MANUAL.
    bool was_auto = GetAutoAdjust() != 0;
    ToggleAutoAdjust();
    if (was_auto) AdjustWarning();
}

void ApplyVolumes() {
    // Only music and effects are passed on to the running shell; the voice slider changes just its
    // word.
    ShellAudio.music_master = int32_t(Word(SNDCFG_MUSIC));
    ShellAudio.effects_master = int32_t(Word(SNDCFG_EFFECTS));
}

void LoadSettingsForPage() {
    // A failed load is reported, but the page still opens.
    if (!LoadSoundConfig()) ShellMessageBox("Error Openning AutoAdjustment File.#Ok", 1);
    // Without a record (a first start) the page edits the shell's defaults.
    const SoundConfigBlock* b = GetSoundConfig();
    // Kept in a local so that the copy below has a source when GetSoundConfig returns null.
    SoundConfigBlock defaults = ShellDefaultSoundConfig();
    std::memcpy(Page.words, (b ? b : &defaults)->bytes, sizeof Page.words);
}

void StoreSettingsFromPage() {
    // The edited words must be handed over before the save that follows.
    SetSoundConfig(Page.words);
    if (!SaveSoundConfig()) ShellMessageBox("Error Writing AutoAdjustment File.#Ok", 1);
}

// Drags the knob while the left button stays down; the slider's sound plays at the new
// effects volume whenever the value has moved far enough.
void DragSlider(WidgetRecord* r) {
    uint32_t& value = *static_cast<uint32_t*>(r->value);
    // Remembers the value at which the sound last played, so that small movements stay silent.
    uint32_t sounded = value;
    // The click itself places the knob; a held button then drags it.
    for (bool first = true; ShellCursor && (first || ShellCursor->LeftDown()); first = false) {
        // The 15 is the knob's margin of 8 plus half its width of 15, which centres the knob under
        // the cursor: X 478 gives 128.
        int32_t v = ShellCursor->X() - (r->x + 15);
        // The cursor may leave the slider during a drag; the value then stays at the nearer end.
        v = v < 0 ? 0 : v > 256 ? 256 : v;
        value = uint32_t(v) * 256;
        // 2560 is ten pixels of travel. The larger value is taken first because an unsigned
        // difference would wrap.
        if ((value > sounded ? value - sounded : sounded - value) >= 2560) {
            sounded = value;
            // The effects volume is borrowed for the sample, so the music and voice sliders are
            // also heard at their own level, and then put back. For the effects slider both names
            // mean the same word, so the restore changes nothing.
            uint32_t saved = Word(SNDCFG_EFFECTS);
            Word(SNDCFG_EFFECTS) = value;
            ApplyVolumes();
            PlayShellSample(Page.slider_sound, 50);
            Word(SNDCFG_EFFECTS) = saved;
            ApplyVolumes();
        }
        // The page function does not run again until the drag returns, so redrawing, the logo, the
        // cursor and presenting are done here on each pass.
        RefreshWidgetList(Entries());
        if (Page.frame.logo) Page.frame.logo->Step();
        UpdateShellCursor();
        ShellScreenPresent();
        ApplyVolumes();
        // When the message pump reports the end, the drag stops even with the button still down.
        if (!PumpMessage()) break;
    }
}

// BindEntries addresses these rows by number, so a row inserted here shifts its indices too. The
// panel stands before the sliders because it erases the area they are drawn on, and the row with x
// of -1 ends the table.
WidgetRecord kEntries[] = {
    {kEntryX, 219, kEntryWidth, -1, 0, 0, nullptr, DrawDifficulty, ClickDifficulty, nullptr, 0},
    {kEntryX, 239, kEntryWidth, -1, 0, 0, nullptr, DrawHeat, ClickOptionByte, nullptr, 0},
    {kEntryX, 277, kEntryWidth, -1, 0, 0, nullptr, DrawTexture, ClickWord, nullptr, 0},
    {kEntryX, 297, kEntryWidth, -1, 0, 0, nullptr, DrawTexture, ClickWord, nullptr, 0},
    {kEntryX, 317, kEntryWidth, -1, 0, 0, nullptr, DrawDetail, ClickDetail, nullptr, 0},
    {kEntryX, 337, kEntryWidth, -1, 0, 0, nullptr, DrawDensity, ClickWord, nullptr, 0},
    {kEntryX, 357, kEntryWidth, -1, 0, 0, nullptr, DrawOnOff, ClickWord, nullptr, 0},
    {kEntryX, 377, kEntryWidth, -1, 0, 0, nullptr, DrawResolution, ClickResolution, nullptr, 0},
    {kEntryX, 397, kEntryWidth, -1, 0, 0, nullptr, DrawAdjust, ClickAdjust, nullptr, 0},
    {kEntryX, 416, kEntryWidth, -1, 0, 0, nullptr, DrawDishonourOn, ClickOptionByte, nullptr, 0},
    {kEntryX, 436, kEntryWidth, -1, 0, 0, nullptr, DrawDishonourOn, ClickOptionByte, nullptr, 0},
    {kEntryX, 456, kEntryWidth, -1, 0, 0, nullptr, DrawCollision, ClickOptionByte, nullptr, 0},
    {kSliderX, 128, kSliderWidth, 78, 0, 0, nullptr, DrawSliderPanel, nullptr, nullptr, 0},
    {kSliderX, 128, kSliderWidth, kSliderHeight, 0, 0, nullptr, DrawSlider, DragSlider, nullptr, 0},
    {kSliderX, 152, kSliderWidth, kSliderHeight, 0, 0, nullptr, DrawSlider, DragSlider, nullptr, 0},
    {kSliderX, 176, kSliderWidth, kSliderHeight, 0, 0, nullptr, DrawSlider, DragSlider, nullptr, 0},
    {-1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0},
};

WidgetRecord* Entries() {
    return kEntries;
}

void BindEntries() {
    // Rows 8 and 12 are left out because their functions do not use the value pointer.
    kEntries[0].value = Option(krvshell::kOptDifficulty);
    kEntries[1].value = Option(krvshell::kOptHeatTracking);
    kEntries[1].action = ClickOptionByte;
    kEntries[2].value = &Word(SNDCFG_OBJECT_TEXTURES);
    kEntries[3].value = &Word(SNDCFG_TERRAIN_TEXTURES);
    kEntries[4].value = &Word(SNDCFG_DETAIL);
    kEntries[5].value = &Word(SNDCFG_DENSITY);
    kEntries[6].value = &Word(SNDCFG_CHUNKS);
    kEntries[7].value = VideoDriver();
    kEntries[9].value = Option(krvshell::kOptInvulnerable);
    kEntries[10].value = Option(krvshell::kOptUnlimitedAmmo);
    kEntries[11].value = Option(krvshell::kOptCollisionDamage);
    kEntries[13].value = &Word(SNDCFG_MUSIC);
    kEntries[14].value = &Word(SNDCFG_EFFECTS);
    kEntries[15].value = &Word(SNDCFG_VOICE);
    // The heights follow the font; the table is laid out afresh each time the page opens.
    for (int i = 0; i < 12; ++i) kEntries[i].height = -1;
}

void ClosePage() {
    // Unregistered first, so the page function is no longer called while its data is being
    // released.
    UnregisterMenuFunction(CombatVariablesMenuFunction);
    ReleaseWidgetList(kEntries);
    // Stored on every way out; the page has no cancel that would drop the edits.
    StoreSettingsFromPage();
    krvshell::SaveDifficultyConfig();
    delete Page.slider_sound;
    // Nulled because Page lives on, and a later close would otherwise delete the sample twice.
    Page.slider_sound = nullptr;
    if (Page.slider) ShellFree(Page.slider);
    Page.slider = nullptr;
    CloseMenuPageFrame(&Page.frame, MENU_COMBAT_VARIABLES);
    Page.open = false;
}

}  // namespace

void ResetCombatPageState() {
    // Also sets the warning flag back to true, so the next switch to MANUAL consults the stored
    // entry again.
    Page = CombatPageState{};
}

const uint32_t* CombatPageSettings() {
    // The live working copy, 21 words long. After closing it still holds the values of the last
    // visit.
    return Page.words;
}

void CombatVariablesMenuFunction(uint32_t active) {
    // A call with zero asks the page to close, and the edits are stored then too.
    if (!active) {
        ClosePage();
        return;
    }
    if (Page.frame.logo) Page.frame.logo->Step();
    if (!ShellCursor) return;
    // A right click or any key closes the page; this is tested before left clicks, so a click in
    // the same frame is dropped.
    bool closing = ShellCursor->RightClicked() != 0;
    if (!closing && ShellKeys.Poll() != 0) closing = true;
    if (closing) {
        ClosePage();
        return;
    }
    if (!ShellCursor->LeftClicked()) return;
    WidgetRecord* r = WidgetAt(kEntries, ShellCursor->X(), ShellCursor->Y());
    if (!r) return;
    r->action(r);
    // Click functions change only values, so the refresh is what makes the change visible.
    RefreshWidgetList(kEntries);
}

void EnterCombatVariablesPage() {
    // Only the frame is renewed; resetting the whole state would bring the warning back on each
    // visit.
    Page.frame = MenuPageFrame{};
    if (GraphicsDb) GraphicsDb->GetDBItem(kSliderItem, &Page.slider, &Page.slider_size);
    Page.slider_sound = LoadScreenSample(kSliderSound);
    OpenMenuPageFrame(&Page.frame, 3);
    if (ShellScreenObj) ShellScreenObj->RestoreRect(375, 124, 258, 352);
    MakeInkMap(Page.text_map, 6);
    MakeInkMap(Page.grey_map, 12);
    // A key still waiting from before the page opened would close it in its first frame.
    ShellKeys.Flush();
    // Both loads come before the rows are bound and created, since the draw functions read these
    // values.
    LoadSettingsForPage();
    krvshell::LoadDifficultyConfig();
    BindEntries();
    CreateWidgetList(kEntries);
    Page.open = true;
    // Registered last, when the table, maps and frame that the page function uses are ready.
    RegisterMenuFunction(CombatVariablesMenuFunction);
}

}  // namespace krv
