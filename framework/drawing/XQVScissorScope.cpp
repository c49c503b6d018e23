/*
 * Saves the scissor switch and box, sets a narrower box or none, and puts both back on
 * destruction, so nested scopes can shrink the area but not widen it.
 */
#include "framework/drawing/XQVScissorScope.h"

using namespace juce::gl;

XQVScissorScope::XQVScissorScope (std::optional<juce::Rectangle<GLint>> box)
{
    wasEnabled = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv (GL_SCISSOR_BOX, saved);
    if (! box.has_value())
    {
        glDisable (GL_SCISSOR_TEST);
        return;
    }
    auto area = *box;
    // The saved box counts only while the test was on; boxes that do not overlap give an empty
    // area, which lets nothing through.
    if (wasEnabled)
        area = area.getIntersection ({ saved[0], saved[1], saved[2], saved[3] });
    glEnable (GL_SCISSOR_TEST);
    glScissor (area.getX(), area.getY(), std::max (0, area.getWidth()), std::max (0, area.getHeight()));
}

XQVScissorScope::~XQVScissorScope()
{
    glScissor (saved[0], saved[1], saved[2], saved[3]);
    if (wasEnabled)
        glEnable (GL_SCISSOR_TEST);
    else
        glDisable (GL_SCISSOR_TEST);
}
