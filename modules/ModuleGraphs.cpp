/*
 * Finds a node in a built graph by name, walking every processor the root reports and keeping the
 * first whose name matches.
 */
#include "modules/ModuleGraphs.h"

namespace ModuleGraphs
{
kwfx::Processor* findNode (kwfx::Processor& root, const juce::String& name)
{
    kwfx::Processor* found = nullptr;

    root.forEachContainedProcessor (
        [&] (kwfx::Processor& node)
        {
            // The walk cannot stop early, so the found check keeps the first match and ignores
            // later duplicates.
            if (found == nullptr && node.getName() == name)
                found = &node;
        });

    return found;
}
} // namespace ModuleGraphs
