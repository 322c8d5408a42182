#pragma once

#include "editor/DulpAudioProcessorEditor.h"
#include "editor/EditorServices.h"
#include "editor/ResizableEditor.h"
#include "support/IsolatedFolders.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{
/** A product editor for tests only: Korvo Pro's header, credit-screen and pop-up pictures laid out
    by its three layout hooks, a knob bound to "Amount", and a record of the order the hooks ran in
    with what each found done before it. */
class TestProductEditor : public DulpAudioProcessorEditor
{
public:
    TestProductEditor (UiProduct& productToEdit, int width, int height);
    ~TestProductEditor() override;

    void initPopups() override;
    void initUI_pregen() override;
    void initUI_gen() override;
    void initUI_postgen() override;
    void initCreditScreen() override;
    void onGlobalBypassStateChanged (bool bypassed) override;
    juce::Point<int> overwriteTooltipPosition() const override;

    UiProduct& product;
    SpriteKnob amountKnob;
    ImageComponent plainImage; // an image without a parameter, for the host's parameter look-up
    std::vector<std::string> hooks;
    std::vector<bool> bypassChanges;
};

/** The editor at one of the four base sizes the products use. */
template <int Width, int Height> class SizedTestEditor : public TestProductEditor
{
public:
    static constexpr int width = Width, height = Height;
    explicit SizedTestEditor (UiProduct& productToEdit) : TestProductEditor (productToEdit, Width, Height) {}
};

using ProSizedEditor = SizedTestEditor<1094, 700>;
using ToneSizedEditor = SizedTestEditor<789, 620>;
using ModSizedEditor = SizedTestEditor<900, 400>;
using TransientSizedEditor = SizedTestEditor<789, 400>;

/** Sees every message box and every open instead of the desktop. */
struct RecordingServices : public EditorServices
{
    struct Box
    {
        juce::String title, message;
    };

    void showMessageBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message) override
    {
        boxes.push_back ({title, message});
    }

    bool openWithDefaultApplication (const juce::String& target) override
    {
        opened.add (target);
        return openSucceeds;
    }

    juce::String lastMessage() const { return boxes.empty() ? juce::String() : boxes.back().message; }

    std::vector<Box> boxes;
    juce::StringArray opened;
    bool openSucceeds = true;
    Scoped scoped{*this};
};

/** Fresh folders for one editor test: settings, a factory folder of two groups ("Mastering": Loud,
    Wide; "Mixing": Warm, Bright) and a user folder (Mine), the folder watcher and the settings
    object recreated over them, Korvo Pro's pictures in the registry. */
class EditorFolders
{
public:
    static constexpr const char* productName = "Korvo UI Test";

    EditorFolders();
    ~EditorFolders();

    juce::File factoryDir() const;
    juce::File userDir() const;

    /** A preset file setting "Amount" to a value. */
    static juce::File writePreset (const juce::File& file, float amount);

    /** Rescans the folders now, as the watcher's thread would within two seconds. */
    static void rescan();

    IsolatedFolders folders;
};

/** What an editor test sets up around its editor: fresh folders, the pictures, and services that
    record what the editor asks of the desktop. */
template <typename Graphics> struct EditorSurroundings
{
    EditorFolders folders;
    Graphics graphics;
    RecordingServices services;
};

/** A window's content put on the desktop for a test's mouse, and taken off again unless a test
    closed the window first. */
struct ShownOnDesktop
{
    explicit ShownOnDesktop (juce::Component& windowToShow) : window (windowToShow), stillOpen (&windowToShow)
    {
        window.setVisible (true);
        window.addToDesktop (0);
        mouse = std::make_unique<PeerMouse> (window);
    }

    ~ShownOnDesktop()
    {
        mouse.reset();
        if (stillOpen != nullptr)
            window.removeFromDesktop();
    }

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> stillOpen;
    std::unique_ptr<PeerMouse> mouse;
};

/** A test with a scene's editor open as a host opens it (S: a scene with `host` and `editor()`), shown
    on the desktop when the test asks for the mouse. */
template <typename S> class EditorTest : public ::testing::Test
{
protected:
    using Scene = S;

    /** Puts the editor's window on the desktop; gives the mouse a person moves over it. */
    PeerMouse& showOnDesktop()
    {
        shown.emplace (*scene.host);
        return *shown->mouse;
    }

    S scene;
    decltype (scene.editor()) editor = scene.editor();
    std::optional<ShownOnDesktop> shown;
};

/** A product with its preset folders and an editor in its host wrapper, as a host opens it. */
template <typename Editor = ProSizedEditor, typename Graphics = ScopedProGraphics>
struct EditorScene : EditorSurroundings<Graphics>
{
    EditorScene()
    {
        product->init();
        host = std::make_unique<ResizableEditor<Editor>> (*product);
    }

    ~EditorScene()
    {
        host.reset();
        product.reset();
    }

    Editor& editor() { return host->getEditor(); }
    PresetManager& presets() { return *product->getPresetManager(); }
    TargetedUndoManager& undo() { return *editor().undoManagerReference.getUndoManager(); }
    int idOf (const juce::String& name) { return presets().findPreset ({}, name).id; }

    std::unique_ptr<UiProduct> product = std::make_unique<UiProduct>();
    std::unique_ptr<ResizableEditor<Editor>> host;
};
/** Puts the host editor on the desktop as a host's window holds it. */
template <typename Editor = ProSizedEditor> struct ShownEditorScene : EditorScene<Editor>, ShownOnDesktop
{
    ShownEditorScene() : ShownOnDesktop (*this->host) {}

    /** Clicks at a point given in a component's own coordinates. */
    void clickOn (juce::Component& component, juce::Point<int> at)
    {
        mouse->click (this->host->getLocalPoint (&component, at.toFloat()));
        drainMessages();
    }

    /** Clicks the middle of a component. */
    void click (juce::Component& component) { clickOn (component, component.getLocalBounds().getCentre()); }

    /** Moves the pointer to a point given in a component's own coordinates. */
    void moveTo (juce::Component& component, juce::Point<int> at)
    {
        mouse->move (this->host->getLocalPoint (&component, at.toFloat()));
        drainMessages();
    }

    void openCreditScreen()
    {
        auto& logo = this->editor().pluginLogoButton;
        clickOn (logo, logo.getLocalBounds().getCentre());
        ASSERT_TRUE (this->editor().creditScreen.isVisible());
    }
};

} // namespace testing_support
