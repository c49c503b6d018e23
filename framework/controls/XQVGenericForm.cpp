/*
 * Lays out a list of fields as one centred column and moves the keyboard focus through them in
 * list order. setFields makes them children and keeps shared ownership, resized places them by
 * transform alone, and each focus traverser works on its own copy of the list, unaffected by a
 * later setFields.
 */
#include "framework/controls/XQVGenericForm.h"

#include <algorithm>
#include <cmath>

namespace juce
{
XQVGenericForm::GenericFormFocusTraverser::GenericFormFocusTraverser (std::vector<std::shared_ptr<Component>> fields)
    : order (std::move (fields))
{
}

XQVGenericForm::GenericFormFocusTraverser::~GenericFormFocusTraverser() = default;

Component* XQVGenericForm::GenericFormFocusTraverser::getDefaultComponent (Component*)
{
    return nullptr;
}

// Wraps at both ends. A component that is not in the list counts as -1, so going forward starts at
// the first field and going back at the last. The final try comes back to the current field, so a
// lone willing field returns itself.
Component* XQVGenericForm::GenericFormFocusTraverser::step (Component* current, int direction) const
{
    const int n = (int) order.size();
    if (n == 0)
        return nullptr;

    auto it = std::find_if (order.begin(), order.end(), [current] (const auto& f) { return f.get() == current; });
    int index = it == order.end() ? -1 : (int) (it - order.begin());

    // One full pass at most: a form whose fields all refuse the focus gives none.
    for (int tries = 0; tries < n; ++tries)
    {
        if (direction > 0)
            index = (index < 0 || index >= n - 1) ? 0 : index + 1;
        else
            index = (index <= 0) ? n - 1 : index - 1;

        auto* candidate = order[(size_t) index].get();
        if (candidate != nullptr && candidate->getWantsKeyboardFocus() && candidate->isEnabled())
            return candidate;
    }
    return nullptr;
}

Component* XQVGenericForm::GenericFormFocusTraverser::getNextComponent (Component* current)
{
    return step (current, 1);
}

Component* XQVGenericForm::GenericFormFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, -1);
}

//==============================================================================
XQVGenericForm::XQVGenericForm() = default;

XQVGenericForm::~XQVGenericForm()
{
    removeAllChildren();
}

void XQVGenericForm::setFields (std::vector<std::shared_ptr<Component>> newFields)
{
    // The old children are detached before the assignment below can destroy them.
    removeAllChildren();
    fields = std::move (newFields);
    for (const auto& field : fields)
    {
        if (field == nullptr)
            continue;
        if (auto widget = std::dynamic_pointer_cast<XQVComponent> (field))
        {
            addChild (widget, true);
        }
        else
        {
            // addChildComponent neither shows the field nor owns it; the fields list keeps it
            // alive.
            field->setVisible (true);
            addChildComponent (field.get());
        }
    }
    markAllForRedraw();
}

std::optional<std::string> XQVGenericForm::getFieldText (int fieldId) const
{
    // No getter gives nullopt, which differs from the empty string of a field left blank.
    const auto it = fieldTextGetters.find (fieldId);
    if (it == fieldTextGetters.end() || ! it->second)
        return std::nullopt;
    return it->second().toStdString();
}

std::unique_ptr<ComponentTraverser> XQVGenericForm::createKeyboardFocusTraverser()
{
    return std::make_unique<GenericFormFocusTraverser> (fields);
}

void XQVGenericForm::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto isFloating = [] (const Component& c) { return (bool) c.getProperties()["floating"]; };

    // The column is as wide as the furthest right edge. Floating children count neither here nor
    // in the stacked height, yet are moved along with the rest.
    int column = 0;
    for (auto* child : getChildren())
        if (! isFloating (*child))
            column = std::max (column, child->getRight());

    float stacked = 0.0f;
    for (auto* child : getChildren())
    {
        // In a column of 200, a child at x = 0 with width 100 moves right by 50. Setting the
        // transform afresh keeps repeated calls from adding up, as the bounds themselves never
        // change here.
        const float dx = std::round ((float) (column - child->getX() - child->getWidth()) / 2.0f);
        child->setTransform (AffineTransform::translation (dx, stacked));
        if (! isFloating (*child))
            stacked += (float) child->getBottom();
    }

    const float dx = std::round ((float) (getWidth() - column) / 2.0f);
    // verticalPlacement is the share of spare height left above: 300 high with 200 stacked and 0.5
    // gives 50. Content taller than the form makes the shift negative.
    const float dy = centreVertically ? std::round (((float) getHeight() - stacked) * verticalPlacement) : 0.0f;
    for (auto* child : getChildren())
        child->setTransform (child->getTransform().translated (dx, dy));
}
}
