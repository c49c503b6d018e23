#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace juce
{
/** The key mix-in of the parameter controls, the range control and the sketch base:
    turns JUCE's key callbacks into a press and a release per key. JUCE only reports
    that some key went up, so on every release the held keys are polled and each one
    no longer down is reported to keyUp.

    A key is remembered only when keyDown handled it, so a key nobody took at its
    press never produces a keyUp. Message thread. */
class XQVKeyHandler : public KeyListener
{
public:
    /** One key as keyDown and keyUp see it. Times are wall-clock milliseconds. */
    struct HeldKey
    {
        KeyPress key;
        /** The press, or the release in keyUp. */
        int64 eventTime = 0;
        /** The last press or auto-repeat. */
        int64 pressTime = 0;
        /** The key was already held: an auto-repeat. */
        bool repeat = false;
    };

    /** owner: the component whose keys this handler takes. */
    explicit XQVKeyHandler (Component& owner);
    ~XQVKeyHandler() override;

    bool keyPressed (const KeyPress& key, Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, Component* originatingComponent) override;

    /** Hooks of the owner; both answer false here. */
    virtual bool keyDown (const HeldKey& key);
    virtual bool keyUp (const HeldKey& key);
    /** True for the owner's own keys. */
    virtual bool acceptsKeysFrom (Component* component) const;

    /** Remembers a handled press; an auto-repeat of a held key is swallowed with
        ignoreKeyRepeat, else handed on marked as a repeat. */
    bool recordKeyDown (HeldKey key);
    /** Forgets every held key: they will give no keyUp. */
    void clearHeldKeys();
    bool isHoldingKeys() const noexcept { return ! heldKeys.empty(); }

    bool ignoreKeyRepeat = false;

    /** Whether a key is still down (KeyPress::isKeyCurrentlyDown); tests replace it. */
    std::function<bool (int keyCode)> isKeyStillDown;

private:
    Component& keyOwner;
    bool cleared = false;
    std::map<int, HeldKey> heldKeys;

    JUCE_DECLARE_NON_COPYABLE (XQVKeyHandler)
};
}
