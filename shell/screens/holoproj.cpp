// The holoprojector: pages forward and back with its buttons and with Page Up, Page Down and
// Home; the first page carries the title.
#include "shell/screens/holoproj.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "shell/framework/anim.h"
#include "shell/framework/basic.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/framework/textpage.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/screenkit.h"

namespace krv {

// Shows a set of pages, either handed in or parsed from an archive entry of title, text, picture
// and link commands. The constructor gathers the pages and shows the first; the owner then calls
// Run once a frame until it returns something other than HOLO_OPEN. Spot ids tie the parts
// together: 0 leaves, 1 and 2 turn back and forward, 3 goes to the first page or back out, and 4
// upwards are links. A link opens a nested projector on the same archive and layout, and the
// button state is shared between the two.
const HotSpotRow kHoloProjectorRows[4] = {
    {278, 437, 361, 465, -1, -1, nullptr},
    {116, 437, 204, 465, -1, -1, nullptr},
    {436, 437, 524, 465, -1, -1, nullptr},
    {510, 550, 609, 574, 560, 555, nullptr},
};

namespace {

struct HoloButtons {
    uint8_t exit_shown = 1;
    uint8_t next_enabled = 1;
    uint8_t previous_enabled = 1;
    uint32_t set_up = 1;  // the button animations start at the next Run
};
HoloButtons Buttons;

// The numbers must stay consecutive, because Run walks from kSlotNextLit to kSlotPrevious to
// finish the animations on leaving.
enum : int32_t {
    kSlotNextLit = 26,
    kSlotNext = 27,
    kSlotLeaveLit = 28,
    kSlotLeave = 29,
    kSlotPreviousLit = 30,
    kSlotPrevious = 31,
};
enum : int32_t { kKeyHome = 194, kKeyPageUp = 196, kKeyPageDown = 197 };
// Command words are stored low byte first, so the bytes 00 02 read as 0x0200, a text command.
enum : uint16_t { kCmdTitle = 0x0100, kCmdText = 0x0200, kCmdPicture = 0x0300, kCmdLink = 0x0400, kCmdEnd = 0xFF00 };

// The id is the hot spot id of the link and the target is the archive entry it opens.
struct LinkRecord {
    uint32_t id;
    uint16_t target;
};

void Hide(int32_t slot) {
    SetAnimationFlags(slot, ANIM_HIDDEN, ANIM_HIDDEN);
}

// The archive's faults end the program, as a broken archive cannot be shown.
[[noreturn]] void ArchiveFault(const char* first, const char* second = nullptr) {
    DestroyShellScreen();
    std::fputs(first, stderr);
    if (second) std::fputs(second, stderr);
    pf::ExitProgram(1);
}

}  // namespace

// In mode 1 the title text is also the file name of an archive opened and owned here; otherwise
// the database is borrowed. Pages handed in stay the caller's, while parsed pages belong to the
// projector.
HoloProjector::HoloProjector(const char* title_text, ShellFont* page_font, int32_t entry, uint8_t open_mode,
                             TMPackDataBaseObj* database, Collection* given, const HotSpotRow* rows, int32_t count)
    : font(page_font), mode(open_mode), layout(rows), layout_rows(count) {
    std::snprintf(title, sizeof title, "%s", title_text ? title_text : "");
    for (int i = 0; i < 256; ++i) colour_map[i] = uint8_t(i);
    colour_map[0] = 255;
    colour_map[1] = 5;
    CreateCollection(&pages, 10, nullptr, 0, nullptr);
    CreateCollection(&links, 3, nullptr, 0, nullptr);
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(0);
    spots = new HotSpotSet(ShellScreenObj, font, 0, layout, layout_rows);
    if (layout && layout_rows > 3) {
        const HotSpotRow& r = layout[3];
        spots->Add(r.x1, r.y1, r.x2, r.y2, r.caption_x, r.caption_y, r.caption, 3, 0);
    }
    if (mode == 1) {
        if (!pf::FileExists(title)) ArchiveFault("Could not open archive database\n");
        archive = new TMPackDataBaseObj(title);
    } else {
        archive = database;
    }
    if (given) {
        for (int32_t i = 0; i < given->count; ++i) AddToCollection(pages, GetCollectionItem(given, i));
        index = 0;
    } else {
        owns_pages = true;
        ParseArchiveEntry(entry);
    }
    // With the index at 0 or -1 this lands on page 0, which sets up the title and the buttons and
    // shows the page without a separate opening path.
    PreviousPage();
}

HoloProjector::~HoloProjector() {
    for (int32_t i = 0; i < PageCount(); ++i) {
        PageAt(i)->Hide();
        if (owns_pages) delete PageAt(i);
    }
    delete spots;
    if (mode == 1) delete archive;
    delete title_sprite;
    // Link records come from ShellAlloc, so they go back through ShellFree. The collection must
    // outlive this loop.
    for (int32_t i = 0; i < links->count; ++i) ShellFree(GetCollectionPointer<LinkRecord>(links, i));
    DestroyCollection(links);
    DestroyCollection(pages);
}

Page* HoloProjector::PageAt(int32_t i) const {
    return GetCollectionPointer<Page>(pages, i);
}

// Links are given ids from 4 up, and 0 to 3 belong to the buttons, which have to survive a page
// change.
void HoloProjector::HideLinks() {
    if (archive) spots->RemoveFrom(4);
}

void HoloProjector::ShowPage() {
    if (index < 0 || index >= PageCount()) return;
    current = PageAt(index);
    for (int32_t i = 0; i < current->LinkCount(); ++i) {
        const PageLink* l = current->Link(i);
        // The offset must match the one in AddLink: link 1 becomes spot 5, and FollowLink looks
        // for the record with id 5.
        spots->Add(l->x1, l->y1, l->x2, l->y2, -1, -1, nullptr, l->id + 4, 0);
    }
    current->StartTyping();
}

uint32_t HoloProjector::Run() {
    // Runs on the first frame and again after a leave. A nested projector finds the flag clear and
    // uses the animations its parent started.
    if (Buttons.set_up) {
        Buttons.set_up = 0;
        Buttons.exit_shown = 1;
        Buttons.previous_enabled = 0;
        StartAnimation(kSlotPrevious, "whkam001", 116, 437, 68, 0);
        StartAnimation(kSlotPreviousLit, "whkamg01", 116, 437, 68, 0);
        StartAnimation(kSlotLeave, "whkam002", 278, 437, 68, 0);
        StartAnimation(kSlotLeaveLit, "whkamg02", 278, 437, 68, 0);
        StartAnimation(kSlotNext, "whkam003", 436, 437, 68, 0);
        StartAnimation(kSlotNextLit, "whkamg03", 436, 437, 68, 0);
        ShowAnimation(kSlotLeave);
        Buttons.next_enabled ? ShowAnimation(kSlotNext) : Hide(kSlotNext);
        for (int32_t s : {kSlotPreviousLit, kSlotPrevious, kSlotLeaveLit, kSlotNextLit}) Hide(s);
    }
    if (current) current->TypeStep();
    // FollowLink deletes the title, so this brings it back once the nested projector has returned.
    if (!title_sprite && FontB) title_sprite = FontB->AddText(320, 50, title, nullptr);
    int32_t id = ShellCursor ? spots->HitTest(ShellCursor->X(), ShellCursor->Y()) : -1;
    const int32_t key = ShellKeys.LastKey();
    // A key is turned into a click on the matching spot, so keys and mouse share the cases below.
    // The page methods clamp the index, so Page Up on the first page stays there. The flush keeps
    // one press from acting again on the next frame.
    if (key == kKeyHome || key == kKeyPageUp || key == kKeyPageDown) {
        if (ShellCursor) ShellCursor->InjectClick(0);
        id = key == kKeyHome ? 3 : key == kKeyPageUp ? 1 : 2;
        ShellKeys.Flush();
    }
    ServeAnimations();
    // Read after the key handling so that an injected click counts in this frame.
    const bool clicked = ShellCursor && ShellCursor->LeftClicked();
    switch (id) {
        case 0:
            Hide(kSlotLeave);
            ShowAnimation(kSlotLeaveLit);
            if (!clicked) return HOLO_OPEN;
            Buttons.set_up = 1;
            for (int32_t s = kSlotNextLit; s <= kSlotPrevious; ++s) SetAnimationFlags(s, ANIM_FINISHED, ANIM_FINISHED);
            return HOLO_LEFT;
        case 1:
            Hide(kSlotPrevious);
            ShowAnimation(kSlotPreviousLit);
            if (clicked) PreviousPage();
            return HOLO_OPEN;
        case 2:
            Hide(kSlotNext);
            ShowAnimation(kSlotNextLit);
            if (clicked) NextPage();
            return HOLO_OPEN;
        case 3:
            if (!clicked) return HOLO_OPEN;
            // On the first page this closes the projector, which is how a nested one returns to
            // its parent; on a later page it goes to the first.
            if (index == 0) return HOLO_BACK;
            FirstPage();
            return HOLO_OPEN;
        default:
            if (archive && id != -1) return clicked ? FollowLink(id) : HOLO_OPEN;
            break;
    }
    // Reached when the pointer is on no spot: the enabled buttons get their plain images back and
    // the lit ones are hidden.
    if (Buttons.previous_enabled) ShowAnimation(kSlotPrevious);
    if (Buttons.exit_shown) ShowAnimation(kSlotLeave);
    if (Buttons.next_enabled) ShowAnimation(kSlotNext);
    for (int32_t s : {kSlotLeaveLit, kSlotNextLit, kSlotPreviousLit}) Hide(s);
    return HOLO_OPEN;
}

void HoloProjector::PreviousPage() {
    const int32_t count = PageCount();
    if (count == 1) {
        spots->Remove(2);
        Hide(kSlotNext);
        Buttons.next_enabled = 0;
    }
    // The old page must be hidden before the index moves, as the index is what finds it. Page 0 is
    // not hidden, since there is no page before it.
    if (index > 0 && index < count) {
        PageAt(index)->Hide();
        HideLinks();
    }
    index = index > 0 ? index - 1 : 0;
    if (index == 0) {
        spots->Remove(1);
        Hide(kSlotPrevious);
        Buttons.previous_enabled = 0;
        delete title_sprite;
        title_sprite = FontB ? FontB->AddText(320, 50, title, nullptr) : nullptr;
    }
    // The row count is checked because RestoreButton reads layout[2].
    if (index < count && count > 1 && layout_rows > 2) {
        RestoreButton(2, kSlotNext);
        Buttons.next_enabled = 1;
    }
    ShowPage();
}

void HoloProjector::RestoreButton(int row, int slot) {
    // Removing first keeps the row from standing in the set twice when the button was already
    // active.
    spots->Remove(row);
    const HotSpotRow& r = layout[row];
    spots->Add(r.x1, r.y1, r.x2, r.y2, r.caption_x, r.caption_y, r.caption, row, 0);
    ShowAnimation(slot);
}

void HoloProjector::NextPage() {
    const int32_t count = PageCount();
    if (index >= 0 && index < count - 1) {
        PageAt(index)->Hide();
        HideLinks();
    }
    // Holds at the last page: of three pages, index 1 goes to 2 and index 2 stays. Without pages
    // the result is -1, which ShowPage turns away.
    index = index + 1 < count ? index + 1 : count - 1;
    if (index == count - 1) {
        spots->Remove(2);
        Hide(kSlotNext);
        Buttons.next_enabled = 0;
    }
    if (index > 0 && layout_rows > 1) {
        RestoreButton(1, kSlotPrevious);
        Buttons.previous_enabled = 1;
    }
    ShowPage();
}

void HoloProjector::FirstPage() {
    const int32_t count = PageCount();
    if (count == 1) spots->Remove(2);
    if (index > 0 && index < count) {
        // Hidden here because the index is set to 0 next, and PreviousPage hides a page only when
        // the index is above 0.
        PageAt(index)->Hide();
        HideLinks();
    }
    index = 0;
    PreviousPage();
}

Page* HoloProjector::NewArchivePage() {
    Page* p = new Page(font, ShellScreenObj, colour_map, 88, 70, 466, 222);
    AddPointerToCollection(pages, p);
    return p;
}

// Reads the entry as a title followed by commands, with the offset at moved past each item read. A
// missing title or an unknown command ends the program, while a failed read later on ends the
// parse and keeps the pages built so far.
void HoloProjector::ParseArchiveEntry(int32_t entry) {
    uint8_t word[2];
    uint32_t at = 0;
    if (!archive || archive->ReadItemBytes(entry, at, word, 2) != 0) ArchiveFault("Could not access Archive DB entry\n");
    uint16_t code = uint16_t(word[0] | word[1] << 8);
    if (code != kCmdTitle) {
        char found[32];
        std::snprintf(found, sizeof found, "Found: %d\n", code);
        ArchiveFault("Cmd Title not found\n", found);
    }
    at += 2;
    char text[128];
    archive->ReadItemString(entry, at, text, 127);
    at += uint32_t(std::strlen(text)) + 1;
    std::snprintf(title, sizeof title, "~%.126s", text);
    Page* pending = nullptr;  // a page a picture command opened
    int32_t link_number = 0;
    for (;;) {
        if (archive->ReadItemBytes(entry, at, word, 2) != 0) break;
        at += 2;
        code = uint16_t(word[0] | word[1] << 8);
        if (code == kCmdEnd) break;
        if (code == kCmdText) {
            std::string joined;
            char line[1024];
            for (;;) {
                // Result 1 ends the text with nothing to skip, 2 ends it after a tail that is
                // stepped over but not shown, and other results add a line.
                int r = archive->ReadItemLine(entry, at, line, sizeof line - 1);
                if (r == 1) break;
                size_t n = std::strlen(line);
                if (r == 2) {
                    at += uint32_t(n) + 1;  // the unused tail and its NUL
                    break;
                }
                at += uint32_t(n) + 1;
                // The offset has already moved, so a line that does not fit is dropped without
                // losing the place. At 65530 characters, a line of 4 with its space just fits and
                // one of 5 does not.
                if (joined.size() + n + 1 <= 65535) joined.append(line).append(" ");
            }
            if (joined.size() >= 2048) {
                if (SoundSample* typing = LoadScreenSample(79)) {
                    typing->Play();
                    delete typing;
                }
            }
            // Build returns the text that did not fit, or null when all is placed, and each
            // remainder goes to a new page. The joined string must stay unchanged during this
            // loop, as rest points into it.
            const char* rest = joined.c_str();
            Page* p = pending ? pending : NewArchivePage();
            while ((rest = p->Build(rest)) != nullptr) p = NewArchivePage();
            pending = nullptr;
        } else if (code == kCmdPicture) {
            uint8_t operands[2];
            if (archive->ReadItemBytes(entry, at, operands, 2) != 0) break;
            at += 2;
            uint8_t* data = nullptr;
            uint32_t size = 0;
            // Pictures that follow one another before any text share a page, and the next text
            // fills that same page.
            if (!pending) pending = NewArchivePage();
            // The item number is a single byte, so a picture must be among items 0 to 255 of the
            // archive.
            if (archive->GetDBItem(operands[0], &data, &size) == 0 && data) pending->CreatePanel(data, size);
        } else if (code == kCmdLink) {
            uint8_t target[2];
            if (archive->ReadItemBytes(entry, at, target, 2) != 0) break;
            at += 2;
            char label[512];
            // The label is read for its length alone, to step over it to the next command.
            archive->ReadItemString(entry, at, label, 511);
            at += uint32_t(std::strlen(label)) + 1;
            // Links are numbered through the whole entry, from 0, not anew on each page.
            AddLink(uint16_t(target[0] | target[1] << 8), link_number++);
        } else {
            ArchiveFault("Unknown Archive Command Code\n");
        }
    }
    index = PageCount() > 0 ? 0 : -1;
}

void HoloProjector::AddLink(uint16_t target, int32_t number) {
    auto* r = static_cast<LinkRecord*>(TrackAllocation(ShellAlloc(sizeof(LinkRecord), true, "HOLOPROJ", __LINE__),
                                                       "HOLOPROJ", __LINE__));
    r->id = uint32_t(number + 4);
    r->target = target;
    AddPointerToCollection(links, r);
}

// Runs the link's target in a nested projector and does not return until that one closes or
// PumpMessage returns false.
uint32_t HoloProjector::FollowLink(int32_t id) {
    if (current) current->Hide();
    const LinkRecord* found = nullptr;
    for (int32_t i = 0; i < links->count; ++i) {
        const LinkRecord* r = GetCollectionPointer<LinkRecord>(links, i);
        if (r->id == uint32_t(id)) found = r;
    }
    if (!found) return HOLO_BACK;
    // Removed so that it does not stay on screen together with the nested projector's title.
    delete title_sprite;
    title_sprite = nullptr;
    // Mode 0 makes the nested projector borrow the archive, so its destructor leaves the archive
    // open for this one.
    HoloProjector nested(title, FontF, found->target, 0, archive, nullptr, layout, layout_rows);
    // The nested projector gets the shell's frames: cursor, animations and present go on.
    uint32_t result = HOLO_OPEN;
    while ((result = nested.Run()) == HOLO_OPEN) {
        if (!PumpMessage()) break;
        UpdateShellCursor();
        ShellScreenPresent();
    }
    // Going back resumes this page. Any other result is handed up, so HOLO_LEFT from a nested
    // projector closes its parents as well.
    if (result == HOLO_BACK) {
        if (current) current->StartTyping();
        return HOLO_OPEN;
    }
    return result;
}

void ResetHoloProjectorState() {
    Buttons = HoloButtons{};
}

}  // namespace krv
