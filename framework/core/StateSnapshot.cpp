/*
 * Records parameter values together with a preset selection and modified flag, and writes them
 * back through the parameters. capture fills the list from the live parameters, while put and
 * addIfAbsent build one entry at a time with no duplicate index. apply works on whatever entries
 * are there, so a partial snapshot leaves the other parameters to themselves.
 */
#include "framework/core/StateSnapshot.h"

#include "framework/core/XQVAudioParameter.h"

namespace juce
{

StateSnapshot::StateSnapshot (Parameters parameterSource, std::shared_ptr<const XQVPresetAccess> presetAccess)
    : parameters (std::move (parameterSource)), presets (std::move (presetAccess))
{
    // Both sources are replaced when null, so the other methods dereference them without a check.
    if (parameters == nullptr)
        parameters = std::make_shared<const std::vector<XQVAudioParameter*>>();
    if (presets == nullptr)
        presets = std::make_shared<XQVPresetAccess>();
}

void StateSnapshot::capture (const String& selectionToStore)
{
    values.clearQuick();
    const auto& list = *parameters;
    // Stores the value rounded to its step: on a linear 0..1 range with steps of 0.1, a written
    // 0.52 is kept as 0.5. The index is the position in the list, so null entries leave gaps in
    // the numbering.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != nullptr)
            values.add ({ static_cast<uint32_t> (i), list[i]->convertPlain (list[i]->getPlainValue(), XQVAudioParameter::convertNormalise) });

    selection = selectionToStore;
    recordModified();
}

void StateSnapshot::apply() const
{
    const auto& list = *parameters;
    for (const auto& [index, value] : values)
    {
        if (index >= list.size() || list[index] == nullptr)
            continue;
        list[index]->setValue (value);
        list[index]->sendValueChangedMessageToListeners (value);
    }

    // Comes after the values, so that whatever their listeners did to the modified flag, the
    // stored one is passed on last.
    if (selection.isNotEmpty())
        presets->restoreSelection (selection, modified);
    else
        presets->setModified (modified);
}

void StateSnapshot::put (uint32_t index, float value)
{
    for (auto& entry : values)
    {
        if (entry.first == index)
        {
            entry.second = value;
            return;
        }
    }
    values.add ({ index, value });
}

void StateSnapshot::addIfAbsent (uint32_t index, float value)
{
    if (! contains (index))
        values.add ({ index, value });
}

bool StateSnapshot::contains (uint32_t index) const noexcept
{
    for (const auto& entry : values)
        if (entry.first == index)
            return true;
    return false;
}

bool StateSnapshot::holdsSameAs (const StateSnapshot& other) const
{
    // With equal sizes and one entry per index, looking up each entry of one side in the other is
    // enough. The modified flag is not compared.
    if (values.size() != other.values.size() || selection != other.selection)
        return false;

    for (const auto& entry : values)
    {
        bool found = false;
        for (const auto& o : other.values)
        {
            if (o.first == entry.first)
            {
                found = o.second == entry.second;
                break;
            }
        }
        if (! found)
            return false;
    }
    return true;
}

} // namespace juce
