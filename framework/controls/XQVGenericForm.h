#pragma once

#include "framework/controls/XQVMetaComponent.h"

#include <memory>
#include <vector>

namespace juce
{
/** The base of the modal forms: stacks its fields in a column centred
    horizontally, with the column's top at the golden-section point of the free
    height, and moves the keyboard focus through the fields in their listed
    order, wrapping at either end. A child whose property "floating" is true
    keeps its place instead of joining the column. */
class XQVGenericForm : public XQVMetaComponent
{
public:
    /** Moves through a copy of the form's fields taken when it is made. */
    class GenericFormFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        explicit GenericFormFocusTraverser (std::vector<std::shared_ptr<Component>> fields);
        ~GenericFormFocusTraverser() override;

        /** None: the editor decides where the focus starts. */
        Component* getDefaultComponent (Component* parent) override;
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;

    private:
        Component* step (Component* current, int direction) const;

        std::vector<std::shared_ptr<Component>> order;
    };

    /** Where the column's top sits in the free height. */
    static constexpr float verticalPlacement = 0.38196602f;

    XQVGenericForm();
    ~XQVGenericForm() override;

    /** The fields in keyboard order; they replace every child. */
    void setFields (std::vector<std::shared_ptr<Component>> fields);
    const std::vector<std::shared_ptr<Component>>& getFields() const noexcept { return fields; }

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;

    bool centreVertically = true;

protected:
    std::vector<std::shared_ptr<Component>> fields;

    JUCE_DECLARE_NON_COPYABLE (XQVGenericForm)
};
}
