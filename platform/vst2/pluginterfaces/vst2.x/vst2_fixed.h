// The free VST2 headers declare VstSpeakerArrangement::speakers as an open-ended
// array, while JUCE's VST2 code allocates and fills the struct as holding eight
// speakers. Rename the open struct out of the way and give hosts and the wrapper
// the fixed-size layout they expect.
#pragma once

#ifndef FST2VST
 #define FST2VST 1
#endif

#define VstSpeakerArrangement CorvaneOpenVstSpeakerArrangement
#include <pluginterfaces/fst/fst.h>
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
