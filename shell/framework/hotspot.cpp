// Hot spots and the popup panel.
#include "shell/framework/hotspot.h"

#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/textsprite.h"

namespace krv {

// Maps a pointer position to the id of a screen region, shows captions as the pointer moves, and
// puts a centred picture over the background. A HotSpotSet owns its HotSpots through a collection
// of pointers; HitTest asks each of them, and asking also creates or deletes hover captions.
// Permanent captions are made by Add and outlive Disable, so that Enable can show them again.
// PopupPanel stands apart: its constructor saves the background, Show draws into it and Hide
// copies the saved pixels back.
void HotRect::DrawOutline(ShellScreen* d) const {
    if (!d) return;
    d->DrawLine(x1, y1, x2, y1, 1);
    d->DrawLine(x2, y1, x2, y2, 1);
    d->DrawLine(x2, y2, x1, y2, 1);
    d->DrawLine(x1, y2, x1, y1, 1);
}

// Copies the rectangle but keeps the caption pointer, so the text must outlive the spot. The
// permanent sprite becomes the spot's own and is deleted with it.
HotSpot::HotSpot(const HotRect& r, int32_t spot_id, uint8_t vis, const char* text, int32_t cx, int32_t cy,
                 ShellFont* f, TextSprite* perm)
    : caption(text), caption_x(cx), caption_y(cy), font(f), rect(new HotRect(r)), permanent(perm), id(spot_id),
      visible(vis) {}

HotSpot::~HotSpot() {
    delete hover;
    delete permanent;
    delete rect;
}

// More than a test: each call also updates the hover caption. A disabled spot never matches, so it
// takes the path that removes a hover.
int HotSpot::Contains(int32_t px, int32_t py, ShellScreen*) {
    if (enabled && rect->Contains(px, py)) {
        if (!hover && caption && *caption && font) hover = font->AddOverlayText(caption_x, caption_y, caption, hover_map);
        return 1;
    }
    if (hover) {
        delete hover;  // erases it, and perhaps the label under it
        hover = nullptr;
        if (permanent) permanent->Show();
    }
    return 0;
}

// The font argument is ignored in favour of FontC; a null table gives an empty set.
HotSpotSet::HotSpotSet(ShellScreen* d, ShellFont*, uint8_t vis, const HotSpotRow* table, int32_t rows)
    : display(d), font(FontC), visible(vis) {
    CreateCollection(&spots, 10, nullptr, 0, nullptr);
    for (int i = 0; i < 256; ++i) colour_map[i] = uint8_t(i);
    colour_map[0] = 255;
    colour_map[1] = 6;
    for (int32_t i = 0; table && i < rows; ++i) {
        const HotSpotRow& r = table[i];
        Add(r.x1, r.y1, r.x2, r.y2, r.caption_x, r.caption_y, r.caption, i, vis);
    }
}

HotSpotSet::~HotSpotSet() {
    for (int32_t i = 0; i < Count(); ++i) delete At(i);
    DestroyCollection(spots);
}

void HotSpotSet::Add(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy, const char* caption,
                     int32_t id, uint8_t vis) {
    TextSprite* permanent = nullptr;
    if (caption && caption[0] == '<') {
        // Skipping the mark leaves plain text for both sprites: "<Exit" is drawn permanently as
        // "Exit" and hovers as "Exit".
        ++caption;
        if (font) permanent = font->AddOverlayText(cx, cy, caption, colour_map);
    }
    auto* spot = new HotSpot(HotRect{x1, y1, x2, y2}, id, vis, caption, cx, cy, font, permanent);
    if (vis == 1) spot->DrawFrame(display);
    AddPointerToCollection(spots, spot);
}

// Does not stop at the first match, because spots the pointer has left must be asked before they
// drop their hover captions. Where regions overlap, the later one wins: ids 2 and 5, added in that
// order, give 5.
int32_t HotSpotSet::HitTest(int32_t x, int32_t y) {
    int32_t hit = -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i)->Contains(x, y, display)) hit = At(i)->id;
    return hit;
}

// Goes backwards so that a removal leaves the indexes still to be visited in place, and goes on
// after a match, so spots sharing the id all go.
void HotSpotSet::Remove(int32_t id) {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        HotSpot* s = At(i);
        if (s->id != id) continue;
        RemoveFromCollection(spots, reinterpret_cast<CollectionItem>(s), 0);
        delete s;
    }
}

// Compares ids, not positions: with ids 0 to 9, n = 7 removes 7, 8 and 9.
void HotSpotSet::RemoveFrom(int32_t n) {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        HotSpot* s = At(i);
        if (s->id < n) continue;
        RemoveFromCollection(spots, reinterpret_cast<CollectionItem>(s), 0);
        delete s;
    }
}

void HotSpotSet::Enable(int32_t id) {
    for (int32_t i = 0; i < Count(); ++i) {
        HotSpot* s = At(i);
        if (s->id != id || s->enabled) continue;
        s->enabled = 1;
        if (s->permanent && display) {
            display->AddTextSprite(s->permanent, 1);
            s->permanent->Show();
        }
    }
}

void HotSpotSet::Disable(int32_t id) {
    for (int32_t i = 0; i < Count(); ++i) {
        HotSpot* s = At(i);
        if (s->id != id || !s->enabled) continue;
        s->enabled = 0;
        delete s->hover;
        s->hover = nullptr;
        if (!s->permanent) continue;
        const TextSprite* gone = s->permanent;
        // Inclusive corners: X 100 and width 50 give 100 to 149, so the test below counts a
        // caption starting at 149 as touched and one starting at 150 as clear.
        const HotRect erased{gone->X(), gone->Y(), gone->X() + gone->Width() - 1,
                             gone->Y() + gone->Height() - 1};
        s->permanent->Erase();  // kept for a later Enable
        // The erase puts the background back over the whole caption, also over an enabled
        // region's caption that shares its place (the roster's two buttons under one label):
        // that one is drawn again.
        for (int32_t k = 0; k < Count(); ++k) {
            HotSpot* other = At(k);
            const TextSprite* t = other->permanent;
            if (other == s || !other->enabled || !t) continue;
            if (t->X() <= erased.x2 && erased.x1 < t->X() + t->Width() && t->Y() <= erased.y2 &&
                erased.y1 < t->Y() + t->Height())
                other->permanent->Show();
        }
    }
}

void HotSpotSet::DrawFrames() {
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i)->visible) At(i)->DrawFrame(display);
}

// The background is saved here, not in Show, so the screen under the panel must be drawn before
// the panel is built.
PopupPanel::PopupPanel(uint8_t* pic, uint32_t size, ShellScreen* d, int32_t, int32_t, SoundSample* s)
    : picture(pic), picture_size(size), display(d), sound(s) {
    // The frame's own width and height plus 1 each (the kernel's extent is the drawn size).
    uint32_t wh = GFX_ShapeFrameExtent(picture, picture_size, 0);
    // The high half is the width: 0x00C70063 gives 200 by 100, placed at x 220, y 190.
    width = int32_t(wh >> 16) + 1;
    height = int32_t(wh & 0xFFFF) + 1;
    x = (640 - width) / 2;
    y = (480 - height) / 2;
    saved.pixels = static_cast<uint8_t*>(ShellAlloc(size_t(width) * size_t(height), true, "POPUP", __LINE__));
    saved.maxX = width - 1;
    saved.maxY = height - 1;
    saved.width = width;
    saved_window = {&saved, 0, 0, width - 1, height - 1};
    if (display) {
        background_window = {&display->background, x, y, x + width - 1, y + height - 1};
        GFX_Blit8(&background_window, 0, 0, &saved_window, 0, 0, -1);
    }
}

// Hide comes first because it reads the saved pixels freed below.
PopupPanel::~PopupPanel() {
    Hide();
    if (picture) ShellFree(picture);
    if (saved.pixels) ShellFree(saved.pixels);
    StopShellSample(sound);
}

void PopupPanel::Show() {
    if (sound && !ShellSamplePlaying(sound)) PlayShellSample(sound, 127);
    if (!display) return;
    GFX_DrawShape8(&display->backgroundWindow, picture, picture_size, 0, 319, 239);
    display->RestoreRect(x, y, width, height);
    display->ShowLayer(0);
    display->ShowLayer(1);
}

// The saved copy is not used up, so hiding twice is harmless, but whatever was drawn into this
// part of the background since construction is overwritten.
void PopupPanel::Hide() {
    if (!display) return;
    GFX_Blit8(&saved_window, 0, 0, &background_window, 0, 0, -1);
    display->RestoreRect(x, y, width, height);
    display->ShowLayer(0);
    display->ShowLayer(1);
}

}  // namespace krv
