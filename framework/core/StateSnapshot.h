#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{
class XQVAudioParameter;
class AudioProcessor;

/** What a snapshot needs of the preset controller, bound to the controller's lifetime
    (every function is a no-op, and isModified true, once the controller is gone). */
struct XQVPresetAccess
{
    std::function<bool()> isModified = [] { return true; };
    /** Makes a preset the current selection without applying it. */
    std::function<void (const String&, bool)> restoreSelection = [] (const String&, bool) {};
    /** Sets the modified flag, announcing it when it changed. */
    std::function<void (bool)> setModified = [] (bool) {};

    /** Binds to any controller with a public `presetModified` flag, `restoreSelection`
        and a `presetModifiedChanged` signal, held weakly. */
    template <typename Controller>
    static std::shared_ptr<const XQVPresetAccess> of (std::weak_ptr<Controller> controller)
    {
        auto access = std::make_shared<XQVPresetAccess>();
        access->isModified = [controller] {
            auto c = controller.lock();
            return c == nullptr || c->presetModified;
        };
        access->restoreSelection = [controller] (const String& selection, bool modified) {
            if (auto c = controller.lock())
                c->restoreSelection (selection, modified);
        };
        access->setModified = [controller] (bool modified) {
            if (auto c = controller.lock(); c != nullptr && c->presetModified != modified)
            {
                c->presetModified = modified;
                c->presetModifiedChanged (modified);
            }
        };
        return access;
    }
};

/** The normalised values of every parameter at one moment, with the preset selection
    and its modified flag: the two sides of an undoable change, and the A/B states.
    Message thread. */
struct StateSnapshot
{
    /** The processor's parameters by index; they outlive every snapshot. */
    using Parameters = std::shared_ptr<const std::vector<XQVAudioParameter*>>;

    StateSnapshot (Parameters parameterSource, std::shared_ptr<const XQVPresetAccess> presetAccess);

    /** Every parameter's value in index order, the selection and the modified flag. */
    void capture (const String& selectionToStore);

    /** Sets and announces every stored value, then restores the selection (or just the
        modified flag when there is none). */
    void apply() const;

    /** Sets the value of index, appending it when it is not there yet. */
    void put (uint32_t index, float value);

    /** Appends the value of index unless the index is there already (its earlier value
        stays): one entry per index. */
    void addIfAbsent (uint32_t index, float value);

    bool contains (uint32_t index) const noexcept;

    /** Same entries (in any order) and the same selection. */
    bool holdsSameAs (const StateSnapshot& other) const;

    void recordModified() { modified = presets->isModified(); }

    Parameters parameters;
    Array<std::pair<uint32_t, float>> values;
    String selection;
    bool modified = true;
    std::shared_ptr<const XQVPresetAccess> presets;
};

} // namespace juce
