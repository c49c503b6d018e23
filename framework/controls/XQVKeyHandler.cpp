/*
 * Turns JUCE's key callbacks into one press and one release per key code. A press goes through
 * recordKeyDown, which stores it when the keyDown hook takes it; a later key-up callback polls the
 * stored codes and passes the released ones to keyUp. Both callbacks leave events alone when
 * acceptsKeysFrom refuses their component.
 */
#include "framework/controls/XQVKeyHandler.h"

#include "framework/controls/XQVControlClock.h"

#include <vector>

namespace juce
{
XQVKeyHandler::XQVKeyHandler (Component& owner)
    : isKeyStillDown ([] (int keyCode) { return KeyPress::isKeyCurrentlyDown (keyCode); }),
      keyOwner (owner)
{
}

XQVKeyHandler::~XQVKeyHandler() = default;

bool XQVKeyHandler::keyDown (const HeldKey&) { return false; }
bool XQVKeyHandler::keyUp (const HeldKey&) { return false; }

bool XQVKeyHandler::acceptsKeysFrom (Component* component) const
{
    return component == &keyOwner;
}

bool XQVKeyHandler::keyPressed (const KeyPress& key, Component* originatingComponent)
{
    if (! acceptsKeysFrom (originatingComponent))
        return false;

    const auto now = XQVControlClock::wallMilliseconds();
    return recordKeyDown ({ key, now, now, false });
}

bool XQVKeyHandler::recordKeyDown (HeldKey key)
{
    const auto code = key.key.getKeyCode();
    if (heldKeys.find (code) != heldKeys.end())
    {
        if (ignoreKeyRepeat)
            return true;
        key.repeat = true;
    }

    // A keyDown that calls clearHeldKeys sets this flag, so the key is not stored straight after
    // the clear.
    cleared = false;
    const bool handled = keyDown (key);
    if (handled && ! cleared)
        heldKeys[code] = key;
    return handled;
}

bool XQVKeyHandler::keyStateChanged (bool isKeyDown, Component* originatingComponent)
{
    if (isKeyDown || ! acceptsKeysFrom (originatingComponent))
        return false;

    // The codes are copied because keyUp may change heldKeys, which would upset a direct walk over
    // the map.
    std::vector<int> codes;
    for (const auto& entry : heldKeys)
        codes.push_back (entry.first);

    bool handled = false;
    for (const auto code : codes)
    {
        // keyUp of an earlier key may have cleared the map.
        const auto found = heldKeys.find (code);
        if (found == heldKeys.end() || isKeyStillDown (code))
            continue;

        auto released = found->second;
        // Erased before the hook runs, so isHoldingKeys no longer counts this key inside keyUp.
        heldKeys.erase (found);
        released.eventTime = XQVControlClock::wallMilliseconds();
        handled = keyUp (released) || handled;
    }
    return handled;
}

void XQVKeyHandler::clearHeldKeys()
{
    heldKeys.clear();
    cleared = true;
}
}
