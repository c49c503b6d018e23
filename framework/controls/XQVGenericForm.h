#pragma once

#include "framework/controls/XQVMetaComponent.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

    /** The text of a field by its id, through the getter the form keeps for it;
        nothing when no field has that id. */
    std::optional<std::string> getFieldText (int fieldId) const;

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;

    bool centreVertically = true;
    /** Per field id, how to read the field's text (subclasses fill it). */
    std::map<int, std::function<String()>> fieldTextGetters;

protected:
    std::vector<std::shared_ptr<Component>> fields;

    JUCE_DECLARE_NON_COPYABLE (XQVGenericForm)
};
}
