// The free VST2 headers leave a few things as their authors could not confirm them, and
// JUCE's VST2 code (client and host) relies on the documented forms. This wrapper gives
// hosts and the wrapper those forms:
// - VstSpeakerArrangement::speakers is declared open-ended, while JUCE allocates and fills
//   the struct as holding eight speakers;
// - VstPinProperties lacks its reserved tail, into which JUCE's client writes one byte
//   past the eight-byte short label (and which real hosts provide);
// - the pin flags are left unknown (0), so every pin would read as a mono, inactive pin.
#pragma once

#ifndef FST2VST
 #define FST2VST 1
#endif

#define VstSpeakerArrangement CorvaneOpenVstSpeakerArrangement
#define VstPinProperties CorvaneShortVstPinProperties
#define kVstPinIsActive CorvaneUnknownPinIsActive
#define kVstPinUseSpeaker CorvaneUnknownPinUseSpeaker
#define kVstPinIsStereo CorvaneUnknownPinIsStereo
#include <pluginterfaces/fst/fst.h>
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef kVstPinIsActive
#undef VstPinProperties
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (sizeof (VstSpeakerArrangement) == 2 * sizeof (int) + 8 * sizeof (VstSpeakerProperties),
               "VstSpeakerArrangement must hold exactly eight speakers");
static_assert (sizeof (VstSpeakerProperties) == 112, "unexpected VstSpeakerProperties layout");

struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
};

static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties must carry its reserved tail");

/** VstPinProperties::flags. */
enum
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};
