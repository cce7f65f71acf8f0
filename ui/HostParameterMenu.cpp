#include "ui/HostParameterMenu.h"

namespace velk::ui
{
bool showHostParameterMenu (juce::Component& control, const juce::AudioProcessorParameter& parameter,
                            const juce::MouseEvent& click)
{
    auto* editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return false;

    auto* host = editor->getHostContext();

    if (host == nullptr)
        return false;

    const auto menu = host->getContextMenuForParameter (&parameter);

    if (menu == nullptr)
        return false;

    // The host places its menu relative to the editor's top left corner, in logical pixels.
    menu->showNativeMenu (editor->getLocalPoint (&control, click.getPosition()));
    return true;
}
}
