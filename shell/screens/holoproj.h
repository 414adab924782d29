// Module HOLOPROJ: the holoprojector, a paged text viewer laid over a screen (a title, one typed
// page at a time, previous / leave / next buttons in animation slots 26 to 31), over pages a
// screen built, or over an entry of an archive database whose command stream makes the pages
// and links to further entries.
#pragma once

#include <cstdint>

#include "shell/framework/collect.h"

class TMPackDataBaseObj;

namespace krv {

class HotSpotSet;
class Page;
class ShellFont;
class TextSprite;
struct HotSpotRow;

enum : uint32_t { HOLO_OPEN = 1035, HOLO_LEFT = 1029, HOLO_BACK = 1027 };

// The holoprojector's own button table of the briefing, staging and debriefing screens.
extern const HotSpotRow kHoloProjectorRows[4];

class HoloProjector {
public:
    // pages: the screen's pages (they stay the screen's), or null to build them from the archive
    // entry of the database (mode 1: the database is opened from the file named by the title).
    HoloProjector(const char* title, ShellFont* font, int32_t entry, uint8_t mode, TMPackDataBaseObj* database,
                  Collection* pages, const HotSpotRow* layout, int32_t layout_rows);
    ~HoloProjector();
    HoloProjector(const HoloProjector&) = delete;
    HoloProjector& operator=(const HoloProjector&) = delete;

    // One frame: HOLO_OPEN, or HOLO_LEFT / HOLO_BACK when it closed (the caller deletes it).
    uint32_t Run();
    void FirstPage();
    void PreviousPage();
    void NextPage();
    uint32_t FollowLink(int32_t id);
    void ParseArchiveEntry(int32_t entry);
    void AddLink(uint16_t target, int32_t number);

    int32_t CurrentIndex() const { return index; }
    int32_t PageCount() const { return pages ? pages->count : 0; }

private:
    void ShowPage();
    void HideLinks();
    void RestoreButton(int row, int slot);  // puts a page button's hot spot and picture back
    Page* PageAt(int32_t i) const;
    Page* NewArchivePage();

    HotSpotSet* spots = nullptr;
    TMPackDataBaseObj* archive = nullptr;
    ShellFont* font = nullptr;
    TextSprite* title_sprite = nullptr;
    Collection* links = nullptr;
    uint8_t colour_map[256] = {};
    uint8_t mode = 0;
    const HotSpotRow* layout = nullptr;
    int32_t layout_rows = 0;
    Collection* pages = nullptr;
    int32_t index = -1;
    Page* current = nullptr;
    char title[128] = {};
    bool owns_pages = false;  // archive pages are the projector's
};

void ResetHoloProjectorState();

}  // namespace krv
