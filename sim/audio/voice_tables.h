// The cockpit's spoken messages: sound numbers and texts, shared by the voice queue and the
// content generator that speaks them.
#pragma once

#include <cstdint>

namespace krv {

struct VoiceClip {
    int32_t sound;
    const char* text;
};

constexpr int kCockpitMessages = 39;
constexpr int kVoiceSets = 33;
constexpr int kVoiceClips = 8;
extern const VoiceClip CockpitMessages[kCockpitMessages];
extern const VoiceClip SecondParts[3];
extern const VoiceClip HitParts[8];
extern const VoiceClip CallSigns[3];
extern const VoiceClip ReportPhrases[11];
extern const VoiceClip VoiceSets[kVoiceSets][kVoiceClips];

}  // namespace krv
