// The cockpit voice: a queue of eight messages by priority, one or two clips each, spoken one
// at a time on an exclusive voice, or shown on the HUD message line when voice is off.
#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "sim/audio/audio.h"
#include "sim/audio/sound_internal.h"
#include "sim/audio/voice_tables.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/voicefile.h"

namespace krv {

namespace {

// Messages sit in a fixed pool and are linked into a list. The Say functions pick clips from
// tables and pass them to QueueVoiceMessage, which starts a message at once when there is no head,
// or links it in behind the head by priority. ServiceVoiceQueue has to be called repeatedly: it
// retires a finished head and starts the next entry that can play. The functions share g_voice,
// whose current word is also handed to the sound player, so a spoken message ends when that word
// goes back to zero.
constexpr int kQueueEntries = 8;
constexpr int kTextChars = 51;

// An entry with first_memory set owns that voice file until playback takes it over or the entry is
// freed. A text_expiry of zero means the message is spoken, and any other value is the tick at
// which its shown text ends.
struct QueueEntry {
    int32_t in_use;
    int32_t first_sound, second_sound;
    uint8_t *first_memory, *second_memory;
    int32_t text_expiry;
    int32_t priority;
    char text[kTextChars + 1];
    QueueEntry* next;
};

struct LanceSlot {
    int32_t set, toggle;
};

struct VoiceState {
    QueueEntry entries[kQueueEntries] = {};
    QueueEntry* head = nullptr;
    // The current voice sample word: non-zero while the head is spoken; the player clears it
    // when the sound ends (the end callback runs on the main thread).
    int32_t current = 0;
    // Index into the player's voices, meaningful only while current is non-zero.
    int32_t current_voice = -1;
    int32_t closed = 0;
    // A set of -1 leaves the slot without clips. Slot 4 stays on set 32 because SetLancemateVoice
    // does not accept it.
    LanceSlot slots[6] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {32, 0}, {32, 0}};
};
VoiceState g_voice;

// Builds a fresh record, because QueueVoiceMessage edits the records it is given and must not
// change the tables.
VoiceMessage Clip(const VoiceClip& c) {
    return {c.sound, c.text, nullptr};
}

// Cuts the text at 51 characters, leaving room for the terminator that strncat adds. With 45
// characters present, at most 6 more go in.
void AppendCut(char* text, const char* more) {
    size_t have = std::strlen(text);
    if (have >= kTextChars) return;
    std::strncat(text, more, kTextChars - have);
}

// For entries not yet linked into the list; it does not repair any neighbour's next pointer.
void FreeEntry(QueueEntry* e) {
    if (e->first_memory) FreeVoiceFile(e->first_memory);
    e->first_memory = nullptr;
    e->in_use = 0;
    e->next = nullptr;
}

}  // namespace

// Null unless a message is being spoken. The test of current matters because the voice index stays
// behind after the sound ends, when the voice may serve another sound.
pf::Voice CurrentVoiceSample() {
    if (!g_voice.current || !Sound.player || g_voice.current_voice < 0) return nullptr;
    return Sound.player->voices[g_voice.current_voice].sample;
}

// Also reopens a closed queue and puts the lance slots back to their default sets.
void ResetVoiceState() {
    g_voice = VoiceState{};
}

// Counts the pool rather than the list, so the head is included.
int32_t VoiceQueueLength() {
    int32_t n = 0;
    for (const QueueEntry& e : g_voice.entries) n += e.in_use ? 1 : 0;
    return n;
}

const char* VoiceHeadText() {
    return g_voice.head ? g_voice.head->text : "";
}

// Returns the following entry so that callers can relink or walk on; the caller must update
// whatever pointed at this one. QueueVoiceMessage never fills second_memory, hence the warning if
// it is set.
QueueEntry* RemoveBettyQueue(QueueEntry* e) {
    QueueEntry* next = e->next;
    e->in_use = 0;
    e->next = nullptr;
    if (e->first_memory) FreeVoiceFile(e->first_memory);
    e->first_memory = nullptr;
    if (e->second_memory) ReportWarningCode(32, "RemoveBettyQueue: bug");
    return next;
}

// Returns 1 if the message was started and 0 if it cannot be, in which case the caller drops the
// entry. Text is used when voice is off and also when there is no sound player.
static int32_t PlayVoiceMessage(QueueEntry* e) {
    g_voice.current = 0;
    g_voice.current_voice = -1;
    const bool voice_on = (LiveSettings.audio_flags & 0x2) != 0;
    if (voice_on && Sound.player) {
        e->text_expiry = 0;
        int32_t a = e->first_sound, b = e->second_sound;
        if (a == 0) a = b, b = 0;
        int32_t voice = -1;
        // With voice on, a message that has neither sound nor voice file fails here, even if it
        // has text.
        if (a == 0) {
            if (!e->first_memory) return 0;
            // The player owns the voice file from here on.
            uint8_t* memory = e->first_memory;
            e->first_memory = nullptr;
            voice = PlaySample(0, 0, -1, memory, 100, LiveSettings.voice_volume, 64, 11025, &g_voice.current,
                               0x100);
        } else if (b) {
            // Both clips must load before the first one starts, so a message is not left half
            // spoken. The hold on b passes to the voice, or is released if no voice was obtained.
            if (!GetResource(b, "SNDS", nullptr)) return 0;
            if (!GetResource(a, "SNDS", nullptr)) {
                ReleaseResource(b, "SNDS");
                return 0;
            }
            ReleaseResource(a, "SNDS");  // the start below takes its own hold
            voice = PlaySample(0, 0, a, nullptr, 100, LiveSettings.voice_volume, 64, 11025, &g_voice.current,
                               0x100);
            if (voice >= 0)
                pf::VoiceSetUserData(Sound.player->voices[voice].sample, 3, b);  // b follows on this voice
            else
                ReleaseResource(b, "SNDS");
        } else {
            voice = PlaySample(0, 0, a, nullptr, 100, LiveSettings.voice_volume, 64, 11025, &g_voice.current,
                               0x100);
        }
        if (voice >= 0) {
            g_voice.current = 1;
            g_voice.current_voice = voice;
        }
        return g_voice.current ? 1 : 0;
    }
    if (e->text[0] == 0) return 0;
    ShowMessage(e->text, 0, 1810, 50);
    // At the 12 ticks per 64 ms used in the tests, 1810 ticks is a little over 9.6 seconds.
    e->text_expiry = GameTicks + 1810;
    return 1;
}

// Returns 1 if the message was started or queued, 0 if refused. The records may be changed in
// place, and a voice file in the first one passes to the queue, which frees it when the pool is
// full.
int32_t QueueVoiceMessage(VoiceMessage* first, VoiceMessage* second, int32_t priority) {
    if (g_voice.closed) return 0;
    if (!first) first = second, second = nullptr;
    if (!first) return 0;
    if (first->sound < 0 || first->memory) first->sound = first->memory ? 0 : 0;
    if (first->text && !first->text[0]) first->text = nullptr;
    // An empty first part gives way to the second, so callers may pass a blank or null first
    // record.
    if (first->sound == 0 && !first->text && !first->memory) first = second, second = nullptr;
    if (!first) return 0;
    if (second) {
        if (second->sound < 0) second->sound = 0;
        // A second part needs a table sound; without one its text is dropped too.
        if (second->memory || second->sound == 0) second = nullptr;
        if (second && second->text && !second->text[0]) second->text = nullptr;
    }
    QueueEntry* e = nullptr;
    for (QueueEntry& q : g_voice.entries)
        if (!q.in_use) {
            e = &q;
            break;
        }
    if (!e) {
        if (first->memory) FreeVoiceFile(first->memory);
        return 0;
    }
    *e = QueueEntry{};
    e->in_use = 1;
    e->first_sound = first->sound;
    e->first_memory = first->memory;
    e->second_sound = second ? second->sound : 0;
    if (first->text) AppendCut(e->text, first->text);
    if (second && second->text) {
        AppendCut(e->text, " ");
        AppendCut(e->text, second->text);
    }
    if (e->text[0]) AppendCut(e->text, ".");
    // Priority -1 asks for the sound's own priority. An entry without a sound keeps the -1 and so
    // ranks low.
    e->priority = (priority == -1 && e->first_sound) ? SoundPriority(e->first_sound) : priority;

    // The head is set only after a successful start, so a message that cannot play never blocks
    // the queue.
    if (!g_voice.head) {
        if (PlayVoiceMessage(e)) {
            g_voice.head = e;
            return 1;
        }
        FreeEntry(e);
        return 0;
    }
    QueueEntry* prev = g_voice.head;
    int32_t equal = 0;
    // The search begins behind the head, so a playing message is neither displaced nor counted as
    // a duplicate.
    for (QueueEntry* q = g_voice.head->next; q; prev = q, q = q->next) {
        if (q->first_memory) {
            if (e->first_memory && q->first_memory == e->first_memory) {
                e->first_memory = nullptr;  // the queued one holds it
                FreeEntry(e);
                return 0;
            }
            // Waiting voice files skip the priority test, so a new entry is not placed directly in
            // front of one.
            continue;
        }
        if (q->first_sound == e->first_sound &&
            (q->second_sound == 0 || q->second_sound == e->second_sound)) {
            int32_t limit = SoundInstanceLimit(e->first_sound);
            // A limit of -1 refuses the first match. With a limit of 2, one waiting match lets the
            // new entry in and two refuse it.
            if (limit == -1 || ++equal >= limit) {
                FreeEntry(e);
                return 0;
            }
        }
        // The strict comparison keeps equal priorities in order of arrival: 60 goes between 80 and
        // 50, but behind another 60.
        if (q->priority < e->priority) break;
    }
    // In front of the first lower entry (prev's next), or at the end.
    e->next = prev->next;
    prev->next = e;
    return 1;
}

KRV_LOOP_CODE void ServiceVoiceQueue() {
    QueueEntry* h = g_voice.head;
    if (!h) return;
    // Shown text ends by the clock, speech when the player clears current.
    const bool done = h->text_expiry ? GameTicks >= h->text_expiry : !g_voice.current;
    if (!done) return;
    QueueEntry* next = RemoveBettyQueue(h);
    g_voice.head = nullptr;
    // Entries that fail to start are discarded until one plays; if none does, the head stays null
    // and the next message starts at once.
    while (next) {
        if (PlayVoiceMessage(next)) {
            g_voice.head = next;
            return;
        }
        next = RemoveBettyQueue(next);
    }
}

// Prunes the queue and closes it to new messages until OpenVoiceQueue. An empty or already closed
// queue is left as it is.
void FlushVoiceQueue(int32_t keep_important) {
    QueueEntry* h = g_voice.head;
    if (!h || g_voice.closed) return;
    // A head that is text only, a voice file, or of priority 80 and up is left to finish.
    if (h->first_sound && h->priority < 80) {
        if (pf::Voice s = CurrentVoiceSample()) pf::VoiceEnd(s);
        g_voice.head = RemoveBettyQueue(h);
        h = g_voice.head;
        if (!h) {
            g_voice.closed = 1;
            return;
        }
    }
    QueueEntry* prev = h;
    for (QueueEntry* q = h->next; q;) {
        // With keep_important zero, everything behind the head goes.
        bool keep = keep_important && (q->first_memory || (q->first_sound && q->priority >= 80));
        if (keep) {
            prev = q;
            q = q->next;
        } else {
            q = RemoveBettyQueue(q);
            prev->next = q;
        }
    }
    g_voice.closed = 1;
}

void OpenVoiceQueue() {
    g_voice.closed = 0;
}

// Drops the waiting messages but leaves the head linked and current untouched, so
// ResumeVoiceVolume can still find the stopped voice.
void StopVoiceMessages() {
    if (g_voice.head) {
        QueueEntry* q = g_voice.head->next;
        while (q) q = RemoveBettyQueue(q);
        g_voice.head->next = nullptr;
    }
    if (pf::Voice s = CurrentVoiceSample()) pf::VoiceStop(s);
}

void ResumeVoiceVolume() {
    pf::Voice s = CurrentVoiceSample();
    if (!s) return;
    // Worked out again from the settings, so a volume changed while the voice was stopped takes
    // effect.
    int32_t v = ScaleVolume(LiveSettings.voice_volume, 100);
    Sound.player->voices[g_voice.current_voice].volume = v;
    pf::VoiceSetVolume(s, v);
    pf::VoiceResume(s);
}

// Part 1 or 2 adds a second clip, part 0 says nothing, and other values such as -1 give the
// message alone. Message 29 with part 1 speaks sound 60, then 75.
int32_t SayCockpitMessage(int32_t message, int32_t part) {
    if (message < 0 || message >= kCockpitMessages || part == 0) return 0;
    VoiceMessage first = Clip(CockpitMessages[message]);
    if (part == 1 || part == 2) {
        VoiceMessage second = Clip(SecondParts[part]);
        return QueueVoiceMessage(&first, &second, -1);
    }
    return QueueVoiceMessage(&first, nullptr, -1);
}

int32_t SayCriticalHit(int32_t part) {
    if (part < 0 || part >= 8) return 0;
    VoiceMessage first = Clip(CockpitMessages[11]), second = Clip(HitParts[part]);
    return QueueVoiceMessage(&first, &second, -1);
}

// The fixed priority 80 is just enough to survive a flush that keeps important messages.
int32_t SayMessageRecord(VoiceMessage* record) {
    return QueueVoiceMessage(record, nullptr, 80);
}

int32_t SayCallSign(int32_t call_sign) {
    if (call_sign < 0 || call_sign > 2) return 0;
    VoiceMessage first = Clip(CallSigns[call_sign]);
    return QueueVoiceMessage(&first, nullptr, -1);
}

namespace {
// The clip of one lance slot, or null; clip 0 alternates between the two acknowledgements.
const VoiceClip* SlotClip(int32_t slot, int32_t clip) {
    LanceSlot& s = g_voice.slots[slot];
    if (s.set < 0 || s.set >= kVoiceSets) return nullptr;
    // The toggle flips on lookup, even if the queue then refuses the message. Asking for clip 1
    // gets the second acknowledgement directly and leaves the toggle alone.
    if (clip == 0) {
        clip = s.toggle;
        s.toggle ^= 1;
    }
    return &VoiceSets[s.set][clip];
}
}  // namespace

int32_t SelectLancemateClip(int32_t slot, int32_t clip) {
    if ((slot != 0 && slot != 1 && slot != 2 && slot != 4) || clip < 0 || clip > 7) return 0;
    // Slot 0 speaks for slots 1 and 2 in one message; if only one has a voice set, its clip is
    // used alone.
    if (slot == 0) {
        const VoiceClip* a = SlotClip(1, clip);
        const VoiceClip* b = SlotClip(2, clip);
        if (!a && !b) return 0;
        VoiceMessage first = a ? Clip(*a) : VoiceMessage{0, nullptr, nullptr};
        VoiceMessage second = b ? Clip(*b) : VoiceMessage{0, nullptr, nullptr};
        return QueueVoiceMessage(a ? &first : nullptr, b ? &second : nullptr, -1);
    }
    const VoiceClip* c = SlotClip(slot, clip);
    if (!c) return 0;
    VoiceMessage first = Clip(*c);
    return QueueVoiceMessage(&first, nullptr, -1);
}

int32_t SayLancemateReport(int32_t type, int32_t call_sign) {
    if (call_sign < 0 || type == -1 || type > 10 || type < -1) return 0;
    // Maps a report type to a clip number, so type 2 gives clip 4. Types 0, 7 and 8 have no clip
    // here because they are built from a call sign and a phrase.
    static const int8_t kClip[11] = {-1, 2, 4, 3, 5, 6, 7, -1, -1, 1, -1};
    if (type == 10) return 0;
    if (type == 0 || type == 7 || type == 8) {
        if (call_sign > 2) return 0;
        VoiceMessage first = Clip(CallSigns[call_sign]), second = Clip(ReportPhrases[type]);
        return QueueVoiceMessage(&first, &second, -1);
    }
    // The call sign serves as the slot number, and SelectLancemateClip refuses those that do not
    // speak.
    return SelectLancemateClip(call_sign, kClip[type]);
}

int32_t SayJoiningFormation() {
    // Type 2 with call sign 0 becomes clip 4 for slots 1 and 2 together.
    return SayLancemateReport(2, 0);
}

// Values out of range are ignored and the slot keeps its old set; the toggle is not reset.
void SetLancemateVoice(int32_t slot, int32_t set) {
    if ((slot == 1 || slot == 2 || slot == 3 || slot == 5) && set >= 0 && set <= 32)
        g_voice.slots[slot].set = set;
}

}  // namespace krv
