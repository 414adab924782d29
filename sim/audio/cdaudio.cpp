// Mission music: the game disc's audio tracks, read as sound files from its "music" folder
// (trackNN.ogg, .flac or .wav; a "music" folder in the working directory stands for the disc
// when none is found), with the drive's modes, the track table and the watchdog that restarts a
// finished track. A missing folder or track means no music; nothing here ends the mission.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "sim/audio/audio.h"
#include "sim/audio/sound_internal.h"
#include "sim/util/kernel/cddrive.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {

// Finds the music folder, lists its numbered tracks, and plays the one the mission's "MUS"
// resource names. All state sits in g_cd. FirstCdAudio must succeed before a track can play, since
// the calls that touch the track table or the volume do nothing while open is 0. StartMissionMusic
// reads the track number once and starts it, and ServiceMusic later compares the current mode with
// last_mode to notice a track that ended. The modes are 2 for idle, 3 for playing, 4 for paused
// and 5 for not open.
constexpr int kMaxTracks = 99;
const char* const kTrackKinds[] = {".ogg", ".flac", ".wav"};

struct CdState {
    int32_t open = 0;
    std::string folder;               // the music folder standing for the disc
    std::vector<std::string> tracks;  // file of track i at i - 1 ("" when absent)
    // The mode PollCdMedia last saw; a different one counts as a change.
    int32_t last_mode = 5;
    pf::Stream stream = nullptr;  // the track being played
    int32_t stream_track = 0;
    // Set once the "MUS" resource has been tried, whether or not it gave a track.
    int32_t read_mus = 0;
    // Track of the mission, -1 for none; a failed start sets it back to -1, which keeps the
    // watchdog from trying again.
    int32_t cd_track = -1;
    int32_t midi_sequence = -1;
    int32_t paused = 0;
    int32_t watchdog = 0;
    // One above the 65535 that SetCdVolume allows, so PlayCdTrack limits it again before scaling.
    int32_t volume = 65536;
};
CdState g_cd;

std::string Join(const std::string& a, const std::string& b) {
    return a.empty() ? b : a + "/" + b;
}

std::string FindMusicFolder() {
    if (int letter = FindCdDrive()) {
        std::string root = pf::DriveRoot(char(letter));
        if (!root.empty() && pf::IsDirectory(Join(root, "music")))
            return pf::ResolvePath(Join(root, "music"));
    }
    if (pf::IsDirectory("music")) return pf::ResolvePath("music");
    return {};
}

// The track table: the highest numbered track file gives the count.
int32_t ReadTrackTable() {
    if (!g_cd.open) return 1;
    g_cd.tracks.clear();
    for (int t = 1; t <= kMaxTracks; ++t) {
        char name[16];
        std::string found;
        // The kinds are tried in order and the first file found wins, so an .ogg hides a .wav of
        // the same number.
        for (const char* kind : kTrackKinds) {
            std::snprintf(name, sizeof name, "track%02d%s", t, kind);
            if (pf::FileExists(Join(g_cd.folder, name))) {
                found = pf::ResolvePath(Join(g_cd.folder, name));
                break;
            }
        }
        // Absent tracks are stored as "" to keep track t at index t - 1. With only track02 and
        // track05 present the table ends with five entries, and IsCdTrackValid refuses 1, 3 and 4.
        g_cd.tracks.push_back(found);
    }
    while (!g_cd.tracks.empty() && g_cd.tracks.back().empty()) g_cd.tracks.pop_back();
    return 0;
}

void CloseStream() {
    if (g_cd.stream) pf::StreamClose(g_cd.stream);
    g_cd.stream = nullptr;
    g_cd.stream_track = 0;
}

}  // namespace

// Forgets the stream handle without closing it, so LastCdAudio has to run first if a track is
// open.
void ResetCdState() {
    g_cd = CdState{};
}

int32_t FirstCdAudio() {
    std::string folder = FindMusicFolder();
    if (folder.empty() || !pf::AudioIsOpen()) return 0;
    g_cd.folder = folder;
    // Set before the table is read, because ReadTrackTable returns at once while open is 0; it is
    // taken back below if no track turns up.
    g_cd.open = 1;
    ReadTrackTable();
    if (g_cd.tracks.empty()) {
        g_cd.open = 0;
        return 0;
    }
    g_cd.last_mode = 2;
    // Has to follow open = 1, or SetCdVolume would ignore the value.
    SetCdVolume(LiveSettings.music_volume);
    return 1;
}

void LastCdAudio() {
    CloseStream();
    g_cd.tracks.clear();
    g_cd.open = 0;
}

int32_t CdAudioOpen() {
    return g_cd.open;
}

int32_t CdTrackCount() {
    return g_cd.open ? int32_t(g_cd.tracks.size()) : 0;
}

// Derives the mode from the stream on each call. A finished track falls to the default and reads
// as 2, the same as no stream at all.
int32_t CdAudioMode() {
    if (!g_cd.open) return 5;
    if (!g_cd.stream) return 2;
    switch (pf::StreamStatus(g_cd.stream)) {
        case pf::kAudioPlaying:
            return 3;
        case pf::kAudioStopped:
            return 4;
        default:
            return 2;
    }
}

void UpdateCdMode() {
    g_cd.last_mode = CdAudioMode();
}

int32_t IsCdTrackValid(int32_t track) {
    return g_cd.open && track >= 1 && track <= int32_t(g_cd.tracks.size()) &&
           !g_cd.tracks[size_t(track - 1)].empty();
}

void PlayCdTrack(int32_t track) {
    int32_t mode = CdAudioMode();
    if (mode < 2 || mode > 4 || !IsCdTrackValid(track)) return;
    // Asking for the track already loaded skips the reopening and just plays its stream again,
    // which is how the watchdog repeats a track.
    if (g_cd.stream_track != track) {
        CloseStream();
        g_cd.stream = pf::StreamOpen(g_cd.tracks[size_t(track - 1)]);
        if (!g_cd.stream) return;  // an unreadable track: no music
        g_cd.stream_track = track;
        // Maps 0..65535 to 0..127, rounding down: 32768 gives 63.
        pf::StreamSetVolume(g_cd.stream, int(std::min(g_cd.volume, 65535) * 127 / 65535));
    }
    pf::StreamPlay(g_cd.stream);
}

// Pauses or resumes by the current mode; when idle it starts track 1, so PauseMusic and
// ResumeMusic check the mode before calling it.
void ToggleCdPlay() {
    switch (CdAudioMode()) {
        case 2:
            PlayCdTrack(1);
            break;
        case 3:
            pf::StreamPause(g_cd.stream);
            break;
        case 4:
            pf::StreamResume(g_cd.stream);
            break;
        default:
            break;
    }
}

void StopCd() {
    if (g_cd.stream) pf::StreamStopPlay(g_cd.stream);
}

int32_t SetCdVolume(int32_t value) {
    if (!g_cd.open) return 0;
    g_cd.volume = std::max(0, std::min(value, 65535));
    if (g_cd.stream) pf::StreamSetVolume(g_cd.stream, int(g_cd.volume * 127 / 65535));
    return 1;
}

void ApplyCdVolume() {
    SetCdVolume(LiveSettings.music_volume);
}

// Reports each change of mode once, since the new mode is stored before returning 1.
int32_t PollCdMedia() {
    if (!g_cd.open) return 0;
    int32_t mode = CdAudioMode();
    if (mode == g_cd.last_mode) return 0;
    g_cd.last_mode = mode;
    return 1;
}

int32_t MissionCdTrack() {
    return g_cd.cd_track;
}

void StartMissionMusic() {
    if (!g_cd.read_mus) {
        g_cd.read_mus = 1;
        int32_t number = WorldEnv.music;
        if (number <= 0) return;
        int32_t size = 0;
        const char* text = static_cast<const char*>(GetResource(number, "MUS", &size));
        if (!text) return;
        // The resource's text need not end in a zero, so at most 31 bytes are copied into a
        // terminated buffer before parsing.
        char buf[32] = {};
        std::snprintf(buf, sizeof buf, "%.*s", int(std::min<int32_t>(size, 31)), text);
        int track = -1, sequence = -1;
        if (std::sscanf(buf, "%d %d", &track, &sequence) < 1) track = -1;
        ReleaseResource(number, "MUS");
        g_cd.cd_track = track;
    }
    if (!g_cd.open || !IsCdTrackValid(g_cd.cd_track)) {
        g_cd.cd_track = -1;
    } else if (LiveSettings.audio_flags & 0x8) {
        PlayCdTrack(g_cd.cd_track);
        // Records the mode just started, so the next poll does not take this start for a change.
        UpdateCdMode();
        if (g_cd.last_mode != 3) g_cd.cd_track = -1;
    }
    g_cd.midi_sequence = -1;  // the sim plays no MIDI music
}

void PauseMusic() {
    // Pauses do not nest: after two calls, one ResumeMusic is enough.
    if (g_cd.paused) return;
    if (g_cd.midi_sequence >= 0 && (LiveSettings.audio_flags & 0x4)) StopSequences();
    if (g_cd.cd_track >= 0 && (LiveSettings.audio_flags & 0x8) && CdAudioMode() == 3) ToggleCdPlay();
    g_cd.paused = 1;
}

void ResumeMusic() {
    if (!g_cd.paused) return;
    if (g_cd.midi_sequence >= 0 && (LiveSettings.audio_flags & 0x4)) ResumeSequences();
    if (g_cd.cd_track >= 0 && (LiveSettings.audio_flags & 0x8) && CdAudioMode() == 4) ToggleCdPlay();
    g_cd.paused = 0;
}

void StopMusic() {
    if (g_cd.cd_track >= 0) StopCd();
    if (g_cd.midi_sequence >= 0) StopAllSequences();
}

KRV_LOOP_CODE void ServiceMusic() {
    g_cd.watchdog += FrameTicks;
    // Checks the music once at least 362 ticks have gathered; any excess is dropped.
    if (g_cd.watchdog < 362) return;
    g_cd.watchdog = 0;
    // PollCdMedia comes after the pause and settings tests so that a change is not used up while
    // music is held. When a track ends, mode 2 differs from the stored 3, the track is played
    // again and the stored mode returns to 3.
    if (!g_cd.paused && (LiveSettings.audio_flags & 0x8) && PollCdMedia() && g_cd.cd_track >= 0) {
        PlayCdTrack(g_cd.cd_track);
        UpdateCdMode();
    }
}

}  // namespace krv
