/*
 * Builds a test editor surface holding the module panels over a real processor, placing each
 * panel's parts at the fixed editor coordinates in proPanels. The constructor picks a graphics
 * scope, creates and initialises the processor, installs an undo manager that targets it, and then
 * makes the panels in three passes: all glows, then each panel's controls through layOut, then
 * initUI_postgen once everything is placed. The destructor undoes this in reverse, letting
 * animations finish before the panels go and detaching the undo manager before the processor is
 * destroyed. setMode and setSolo turn an index into a normalised value and pass it to set, and
 * snapshot cuts one panel's area out of the editor.
 */
#include "editor/ModulePanelFixture.h"

#include "support/TestHelpers.h"

namespace testing_support
{
// The rows of Korvo Pro's editor layout for the panels.
const PanelLayout proPanels[TelvarPluginProcessor::numModules] = {
    {"pro-sat-glow",
     "sat-bypass-button",
     "saturate-module-title",
     "pro-sat-icon-",
     "sat-mode-",
     {19, 70},
     {10, 72},
     {44, 73},
     {140, 70},
     {26, 135},
     {157, 135},
     {61, 106},
     {51, 179},
     {94, 203},
     {155, 182},
     {142, 197}},
    {"pro-dyn-glow",
     "dyn-bypass-button",
     "dynamics-module-title",
     "pro-dyn-icon-",
     "dyn-mode-",
     {211, 73},
     {198, 72},
     {232, 73},
     {328, 70},
     {214, 135},
     {345, 135},
     {249, 106},
     {239, 179},
     {282, 203},
     {343, 182},
     {330, 197}},
    {"pro-tone-glow",
     "tone-bypass-button",
     "tone-module-title",
     "pro-tone-icon-",
     "tone-mode-",
     {440, 55},
     {461, 72},
     {495, 73},
     {591, 70},
     {477, 135},
     {608, 135},
     {512, 106},
     {502, 179},
     {545, 203},
     {606, 182},
     {593, 197}},
    {"pro-mod-glow",
     "mod-bypass-button",
     "modulate-module-title",
     "pro-mod-icon-",
     "mod-mode-",
     {726, 72},
     {725, 72},
     {758, 73},
     {855, 70},
     {741, 135},
     {872, 135},
     {776, 106},
     {766, 179},
     {809, 203},
     {870, 182},
     {857, 197}},
    {"pro-max-glow",
     "max-bypass-button",
     "maximize-module-title",
     "pro-max-icon-",
     "max-mode-",
     {913, 70},
     {913, 72},
     {947, 73},
     {1043, 70},
     {929, 135},
     {1060, 135},
     {964, 106},
     {954, 179},
     {997, 203},
     {1058, 182},
     {1045, 197}},
};

namespace
{
// Fixed size of the trim text editor; the layout table stores only its top-left corner.
constexpr int trimEditorWidth = 39, trimEditorHeight = 12;

// Moves the component to a top-left point without resizing it, makes it visible and appends it to
// the editor, so later calls stack above earlier ones.
void place (juce::Component& editor, juce::Component& component, juce::Point<int> at)
{
    component.setTopLeftPosition (at);
    component.setVisible (true);
    editor.addChildComponent (component);
}

// Appends the one-based index padded to two digits: index 0 gives prefix + "01" and index 9 gives
// prefix + "10".
juce::String numbered (const char* prefix, int index) { return prefix + juce::String (index + 1).paddedLeft ('0', 2); }

/** The statements of the generated layout for one panel, in the layout's order. */
void layOut (juce::Component& editor, ModuleDisplay& panel, const PanelLayout& layout, bool singleModule)
{
    // A single-module panel is built without a solo parameter, enable or trim, so its bypass,
    // title and solo parts are not placed.
    if (!singleModule)
    {
        panel.bypassButton->setImageResourceName (layout.bypass);
        place (editor, *panel.bypassButton, layout.bypassAt);
        panel.header.setImageResourceName (layout.title);
        place (editor, panel.header, layout.titleAt);
        panel.soloButton->setImageResourceName ("module-solo-button");
        place (editor, *panel.soloButton, layout.soloAt);
    }

    // Every panel uses the same previous and next pictures; only their positions come from the
    // table.
    panel.prevModeButton.setImageResourceName ("prev-mode");
    place (editor, panel.prevModeButton, layout.prevAt);
    panel.nextModeButton.setImageResourceName ("next-mode");
    place (editor, panel.nextModeButton, layout.nextAt);

    // All icons are stacked on one point, and the same goes for the labels below, so each picture
    // is told apart only by its numbered resource name.
    for (int i = 0; i < panel.modeIcons.size(); ++i)
    {
        panel.modeIcons[i]->setImageResourceName (numbered (layout.iconPrefix, i));
        place (editor, *panel.modeIcons[i], layout.iconAt);
    }

    for (int i = 0; i < panel.modeLabels.size(); ++i)
    {
        panel.modeLabels[i]->setImageResourceName (numbered (layout.labelPrefix, i));
        place (editor, *panel.modeLabels[i], layout.labelAt);
    }

    // Only the first mode selector is given a picture and a position.
    panel.modeSelectors[0]->setImageResourceName ("mode-selector");
    place (editor, *panel.modeSelectors[0], layout.selectorAt);

    if (!singleModule)
    {
        panel.trimKnob->setImageResourceName ("trim");
        place (editor, *panel.trimKnob, layout.trimAt);
        // Uses setBounds rather than place because the text editor needs its size as well as its
        // corner.
        panel.trimEditor->setBounds ({layout.trimEditorAt.x, layout.trimEditorAt.y, trimEditorWidth, trimEditorHeight});
        panel.trimEditor->setVisible (true);
        editor.addChildComponent (*panel.trimEditor);
    }
}
} // namespace

ModulePanels::ModulePanels (bool singleModule, bool realPictures)
{
    // The chosen graphics scope is held for the fixture's whole life, so pictures resolve the same
    // way in every test that uses it.
    if (realPictures)
        proGraphics = std::make_unique<ScopedProGraphics>();
    else
        codedGraphics = std::make_unique<ScopedFrameCodedProGraphics>();

    pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    undo.setUndoManager (new TargetedUndoManager (pro.get()), true);
    // The layout coordinates are in this editor's space, with the editor's top-left corner at 0,
    // 0.
    editor.setBounds (0, 0, 1094, 700);

    if (realPictures)
    {
        // Added before any panel part, so the background sits at the bottom of the stack.
        background.setImageResourceName ("pro-background");
        place (editor, background, {0, 0});
    }

    const auto count = singleModule ? 1 : TelvarPluginProcessor::numModules;

    for (int module = 0; module < count; ++module)
    {
        const auto m = static_cast<size_t> (module);
        // With several panels, each is given its 1-based module number (module 2 shows as 3), the
        // shared solo parameter and that module's enable and trim; the single panel gets -1 and
        // nulls.
        panels[m] = singleModule
                        ? std::make_unique<ModuleDisplay> (*pro, &undo, pro->getModeManager (module), nullptr, -1,
                                                           nullptr, nullptr)
                        : std::make_unique<ModuleDisplay> (*pro, &undo, pro->getModeManager (module), pro->paramSolo,
                                                           module + 1, pro->moduleEnables[m], pro->moduleTrims[m]);
        // The glows come first in the layout, behind everything.
        panels[m]->glow.setImageResourceName (proPanels[m].glow);
        // Running this loop on its own means every glow goes in before any control, so a glow lies
        // behind the controls of its neighbouring panels as well as its own.
        place (editor, panels[m]->glow, proPanels[m].glowAt);
    }

    for (int module = 0; module < count; ++module)
        layOut (editor, panel (module), proPanels[module], singleModule);

    // Runs only after every panel's parts have been added to the editor.
    for (int module = 0; module < count; ++module)
        panel (module).initUI_postgen();
}

ModulePanels::~ModulePanels()
{
    // Animations are finished while the panels still exist, so none is left running on a destroyed
    // component.
    finishAnimations();

    for (auto& panel : panels)
        panel.reset();

    // The undo manager is detached only after the panels are gone and before the processor it
    // targets is destroyed.
    undo.setUndoManager (nullptr, false);
    pro.reset();
    // Delivers any messages posted during teardown before the fixture ends.
    drainMessages();
}

void ModulePanels::setMode (int module, int modeIndex)
{
    auto* mode = pro->getModeManager (module).modeParameter;
    // The index is mapped through the mode parameter's own range to 0..1, so callers pass a plain
    // mode number.
    set (*mode, mode->convertTo0to1 (static_cast<float> (modeIndex)));
}

void ModulePanels::setSolo (int soloIndex)
{
    set (*pro->paramSolo, pro->paramSolo->convertTo0to1 (static_cast<float> (soloIndex)));
}

bool ModulePanels::finishAnimations()
{
    // Returns whatever pumpUntil reports, which callers assert on to learn whether the animator
    // stopped.
    return pumpUntil ([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); });
}

juce::Image ModulePanels::snapshot (int module, float scale)
{
    const auto& layout = proPanels[module];
    // A 200 × 170 box from y 50, starting 10 px left of the bypass button; for module 1 the bypass
    // x is 198, so the box spans x 188 to 388.
    const juce::Rectangle<int> area (layout.bypassAt.x - 10, 50, 200, 170);
    return editor.createComponentSnapshot (area, true, scale);
}
} // namespace testing_support
