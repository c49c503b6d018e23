#pragma once

#include <juce_opengl/juce_opengl.h>

#include <optional>

/** Scope guard for the GL scissor: narrows it to a box (framebuffer pixels, bottom-left
    origin) for its life, the intersection with the box already in force when scissoring
    is on, or switches scissoring off for its life; the earlier state comes back at its
    end, also by an exception. Drawing that clips itself stays inside a frame composed by
    regions, and drawing into a target of its own is not cut by the frame's box. GL thread. */
class XQVScissorScope
{
public:
    /** Narrows to box; none switches scissoring off. */
    explicit XQVScissorScope (std::optional<juce::Rectangle<GLint>> box);
    ~XQVScissorScope();

    /** Switches scissoring off until the scope ends. */
    static XQVScissorScope suspended() { return XQVScissorScope (std::nullopt); }

private:
    bool wasEnabled = false;
    GLint saved[4] {};

    JUCE_DECLARE_NON_COPYABLE (XQVScissorScope)
};
