// The host wrapper: its size from the "uiScale" setting for each base size, free resizing, the
// limits that keep a hand-edited setting or a host's forced size sane, and the parameter look-up.

#include "editor/EditorTestSupport.h"
#include "framework/SettingsFile.h"
#include "framework/UIUrls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace resizable_editor_tests
{

using namespace testing_support;

namespace
{
// Writes the "uiScale" setting, then drains the message queue so that anything the change posts
// (the host resizing, the scale buttons re-marking) has run before the caller checks sizes.
void setUIScale (int percent)
{
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
    drainMessages();
}

/** round(base × percent / 100) in single precision, halves to even. */
int expectedLength (int base, int percent) { return (int)std::nearbyint ((float)base * ((float)percent / 100.0f)); }

struct SizeCase
{
    int percent;
    // Each Point is the host wrapper's width and height at this percent, e.g. the Pro base 1094 ×
    // 700 at 120 % gives 1312.8 → 1313 and 840.
    juce::Point<int> proSize, toneSize, modSize, transientSize; // host editor sizes of the four bases
};

// The sizes the UI-scale buttons give, written out for each base size (789 × 0.5 = 394.5 goes to 394).
const std::array<SizeCase, 5> sizeCases{{
    {50, {547, 350}, {394, 310}, {450, 200}, {394, 200}},
    {80, {875, 560}, {631, 496}, {720, 320}, {631, 320}},
    {100, {1094, 700}, {789, 620}, {900, 400}, {789, 400}},
    {120, {1313, 840}, {947, 744}, {1080, 480}, {947, 480}},
    {150, {1641, 1050}, {1184, 930}, {1350, 600}, {1184, 600}},
}};

// The pointer to member picks this base size's column in sizeCases. For every row it checks the
// host size, that a fixed scale is not resizable, that the inner editor keeps its own width, and
// that its transform is a uniform scale by the smaller of the two host-to-base ratios.
template <typename Editor> void checkFixedSizes (juce::Point<int> SizeCase::*size)
{
    // One scene serves all five rows, so each setUIScale resizes a host that still has the
    // previous row's size.
    EditorScene<Editor> scene;
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.percent);
        setUIScale (c.percent);
        auto& host = *scene.host;
        EXPECT_EQ (juce::Point<int> (host.getWidth(), host.getHeight()), c.*size);
        EXPECT_FALSE (host.isResizable());
        EXPECT_EQ (host.getEditor().getWidth(), Editor::width) << "the product editor keeps its own size";
        const float s = (float)c.percent / 100.0f;
        // Worked example: Pro at 80 % gives 875 × 560, so the ratios are 875/1094 ≈ 0.7998 and
        // 560/700 = 0.8, and jmin takes 0.7998.
        EXPECT_EQ (host.getEditor().getTransform(),
                   juce::AffineTransform::scale (juce::jmin ((float)host.getWidth() / (float)Editor::width,
                                                             (float)host.getHeight() / (float)Editor::height)));
        // The 0.01 tolerance absorbs the rounding of the host size to whole pixels, as in the
        // 0.7998 against 0.8 above, or Tone at 50 % with 394/789 ≈ 0.4994.
        EXPECT_NEAR (host.getEditor().getTransform().mat00, s, 0.01f);
    }
}
} // namespace

// Runs the same table against each of the four base sizes in turn.
TEST (ResizableEditor, FixedScalesGiveTheTableSizesForEachBaseSize)
{
    checkFixedSizes<ProSizedEditor> (&SizeCase::proSize);
    checkFixedSizes<ToneSizedEditor> (&SizeCase::toneSize);
    checkFixedSizes<ModSizedEditor> (&SizeCase::modSize);
    checkFixedSizes<TransientSizedEditor> (&SizeCase::transientSize);
}

// Starting at 120 % leaves a size other than the base size (1313 wide), so the checks below can
// show that switching to free resizing keeps the current size instead of snapping.
TEST (ResizableEditor, ZeroOrBelowLetsTheHostResizeWithACornerAndBackTo100SnapsToTheBaseSize)
{
    EditorScene<ProSizedEditor> scene;
    auto& host = *scene.host;
    setUIScale (120);

    // Both zero and a negative value are tried, because any value at or below zero selects free
    // resizing.
    for (int percent : {0, -5})
    {
        SCOPED_TRACE (percent);
        setUIScale (percent);
        EXPECT_TRUE (host.isResizable());
        EXPECT_NE (host.getConstrainer(), nullptr);
        EXPECT_EQ (host.getWidth(), 1313) << "the size is left as it was";

        bool hasCorner = false;
        // Only the host's direct children are searched for the resize corner.
        for (auto* child : host.getChildren())
            hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
        EXPECT_TRUE (hasCorner);
    }

    // 547/1094 = 0.5 and 400/700 ≈ 0.571, so the transform takes 0.5 on both axes and the editor
    // fits inside the host without distortion.
    host.setSize (547, 400); // a host dragging to another aspect ratio
    EXPECT_FLOAT_EQ (host.getEditor().getTransform().mat00, 0.5f) << "the smaller of the two ratios";
    EXPECT_FLOAT_EQ (host.getEditor().getTransform().mat11, 0.5f);

    // Going back to 100 % restores the fixed base size 1094 × 700 and removes the corner.
    setUIScale (100);
    EXPECT_FALSE (host.isResizable());
    EXPECT_EQ (juce::Point<int> (host.getWidth(), host.getHeight()), juce::Point<int> (1094, 700));
    for (auto* child : host.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "the corner is gone";
}

TEST (ResizableEditor, KeepsEverySizeWithinAQuarterAndThreeTimesTheBaseSize)
{
    EditorScene<ToneSizedEditor> scene;
    auto& host = *scene.host;

    struct Case
    {
        const char* why;
        int percent;
        juce::Point<int> size;
    };
    // Out-of-range settings are clamped: 5000 acts as maxPercent and 1 as minPercent. The height
    // column writes 300 and 25 outright, which also pins those limits, e.g. 789 × 3 = 2367 and 620
    // × 0.25 = 155.
    const Case fixed[] = {
        {"a hand-edited 5000", 5000, {expectedLength (789, UIScaleLimits::maxPercent), expectedLength (620, 300)}},
        {"a hand-edited 1", 1, {expectedLength (789, UIScaleLimits::minPercent), expectedLength (620, 25)}},
    };
    for (const auto& c : fixed)
    {
        SCOPED_TRACE (c.why);
        setUIScale (c.percent);
        EXPECT_EQ (juce::Point<int> (host.getWidth(), host.getHeight()), c.size);
    }

    // In free mode the constrainer bounds the width to 25 % to 300 % of 789 (197.25 → 197, and
    // 2367) and fixes the aspect ratio at 789 : 620.
    setUIScale (0);
    const auto* constrainer = host.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), expectedLength (789, 25));
    EXPECT_EQ (constrainer->getMaximumWidth(), expectedLength (789, 300));
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 789.0 / 620.0);

    struct Forced
    {
        const char* why;
        juce::Point<int> size;
        float scale;
    };
    // Each scale is the smaller host-to-base ratio, clamped to the limits. 0 × 0 gives 0, raised
    // to minScale; 5000 × 700 gives min(6.34, 1.129), so 700/620; 50000 square is far above the
    // limit and clamps to maxScale.
    const Forced forced[] = {
        {"a host forcing 0 x 0", {0, 0}, UIScaleLimits::minScale},
        {"a host forcing 5000 x 700", {5000, 700}, 700.0f / 620.0f},
        {"a host forcing 50000 x 50000", {50000, 50000}, UIScaleLimits::maxScale},
    };
    for (const auto& c : forced)
    {
        SCOPED_TRACE (c.why);
        host.setSize (c.size.x, c.size.y);
        const auto t = host.getEditor().getTransform();
        // A zero scale could not be inverted, so getLocalPoint below would have no finite answer;
        // the clamped scale keeps both non-singular.
        EXPECT_FALSE (t.isSingularity());
        EXPECT_FLOAT_EQ (t.mat00, c.scale);
        EXPECT_FLOAT_EQ (t.mat11, t.mat00) << "the aspect ratio is kept";
        // With no translation the scaled editor sits at the host's top-left corner.
        EXPECT_EQ (t.getTranslationX(), 0.0f);
        // Coordinate conversions stay finite.
        const auto p = host.getEditor().getLocalPoint (&host, juce::Point<float> (10.0f, 10.0f));
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    }
}

// A knob bound to a parameter reports that parameter's index to the host; the image components
// have none and give -1.
TEST (ResizableEditor, TellsTheHostTheParameterOfABoundControlAndNoneForAnImage)
{
    EditorScene<ModSizedEditor> scene;
    auto& editor = scene.editor();
    EXPECT_EQ (scene.host->getControlParameterIndex (editor.amountKnob), scene.product->amount->getParameterIndex());
    EXPECT_EQ (scene.host->getControlParameterIndex (editor.plainImage), -1);
    EXPECT_EQ (scene.host->getControlParameterIndex (editor.backgroundImage), -1);
}

// At 50 %, a product editor that resizes itself to 900 × 400 makes the host 450 × 200, and
// baseBounds takes the new unscaled size.
TEST (ResizableEditor, FollowsTheProductEditorsOwnSizeChange)
{
    EditorScene<ProSizedEditor> scene;
    setUIScale (50);
    scene.editor().setSize (900, 400);
    EXPECT_EQ (juce::Point<int> (scene.host->getWidth(), scene.host->getHeight()), juce::Point<int> (450, 200));
    EXPECT_EQ (scene.host->baseBounds, juce::Rectangle<int> (0, 0, 900, 400));
}

//==============================================================================
// The credit screen: its UI-scale buttons as a user clicks them, and its documents.

namespace
{
// Reads the vertical sprite row of each scale button's first sprite in table order: 1 marks the
// selected scale, 0 the others.
std::vector<int> markedRows (const DulpAudioProcessorEditor& editor)
{
    std::vector<int> rows;
    for (const auto& button : editor.uiScaleButtons)
        rows.push_back (button.sprites[0].y);
    return rows;
}

// Each button is clicked twice: once on its picture's centre, and once at a point off the picture
// to its upper left. The setting, the button's name, the single marked row and the host size must
// follow the click, and the credit screen must stay open.
template <typename Editor> void clickEveryScaleButton (juce::Point<int> SizeCase::*size)
{
    ShownEditorScene<Editor> scene;
    scene.openCreditScreen();
    auto& editor = scene.editor();
    // With no uiScale entry yet, the third button (100 %) is marked as the default.
    EXPECT_EQ (markedRows (editor), (std::vector<int>{0, 0, 1, 0, 0})) << "no uiScale entry marks 100 %";

    for (size_t i = 0; i < sizeCases.size(); ++i)
    {
        const auto& c = sizeCases[i];
        auto& button = editor.uiScaleButtons[i];
        const auto picture = button.insets.subtractedFrom (button.getLocalBounds());
        const std::pair<const char*, juce::Point<int>> places[] = {
            {"on the picture", picture.getCentre()},
            {"19 px left of and 14 px above it", picture.getTopLeft() - juce::Point<int> (19, 14)},
        };

        for (const auto& [where, at] : places)
        {
            SCOPED_TRACE (juce::String (c.percent) + " % " + where);
            // Starting at a different scale makes the click itself change the setting; the 100 %
            // button starts from 50 %, since starting at 100 would pass without any click.
            setUIScale (c.percent == 100 ? 50 : 100); // start elsewhere
            scene.clickOn (button, at);

            EXPECT_EQ (SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey), c.percent);
            EXPECT_EQ (button.getName(), "uiscale_" + juce::String (c.percent));
            // Exactly one row, the clicked button's, should be marked.
            std::vector<int> expected (5, 0);
            expected[i] = 1;
            EXPECT_EQ (markedRows (editor), expected);
            EXPECT_EQ (juce::Point<int> (scene.host->getWidth(), scene.host->getHeight()), c.*size);
            EXPECT_TRUE (editor.creditScreen.isVisible());
        }
    }
}
} // namespace

TEST (CreditScreen, EachScaleButtonWritesItsValueMarksItselfAndSizesTheHostEditor)
{
    clickEveryScaleButton<ProSizedEditor> (&SizeCase::proSize);
    clickEveryScaleButton<ToneSizedEditor> (&SizeCase::toneSize);
    clickEveryScaleButton<ModSizedEditor> (&SizeCase::modSize);
    clickEveryScaleButton<TransientSizedEditor> (&SizeCase::transientSize);
}

TEST (CreditScreen, ASecondOpenEditorFollowsTheScaleChosenInTheFirst)
{
    ShownEditorScene<ProSizedEditor> scene;
    // A second wrapper on the same product hears the setting change made in the first editor and
    // resizes too.
    ResizableEditor<ProSizedEditor> second (*scene.product);
    scene.openCreditScreen();

    // Button 4 is 150 %, which is 1641 × 1050 for the Pro base size.
    scene.clickOn (scene.editor().uiScaleButtons[4], scene.editor().uiScaleButtons[4].getLocalBounds().getCentre());

    EXPECT_EQ (markedRows (second.getEditor()), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ (juce::Point<int> (second.getWidth(), second.getHeight()), juce::Point<int> (1641, 1050));

    // 0 selects free resizing, which no button stands for, so no row is marked.
    setUIScale (0); // written by hand: matches no button
    EXPECT_EQ (markedRows (second.getEditor()), (std::vector<int>{0, 0, 0, 0, 0}));
}

// The credit screen covers the editor: clicks aimed at the knob and the bypass button land on it,
// so the amount, the enable state, the undo history and the opened links all stay untouched.
TEST (CreditScreen, TakesEveryClickOnItsBackgroundAndClosesOnlyByItsCloseButton)
{
    ShownEditorScene<ProSizedEditor> scene;
    auto& editor = scene.editor();
    scene.openCreditScreen();
    const float amountBefore = scene.product->amount->get();

    scene.clickOn (editor.amountKnob, editor.amountKnob.getLocalBounds().getCentre());
    scene.clickOn (editor.bypassButton, editor.bypassButton.getLocalBounds().getCentre());

    EXPECT_EQ (scene.product->amount->get(), amountBefore) << "the knob underneath heard nothing";
    EXPECT_TRUE (scene.product->getGlobalEnable()->get()) << "nor the bypass button";
    EXPECT_FALSE (scene.undo().canUndo());
    EXPECT_TRUE (editor.creditScreen.isVisible());
    EXPECT_TRUE (scene.services.opened.isEmpty());

    scene.clickOn (editor.creditCloseButton, editor.creditCloseButton.getLocalBounds().getCentre());
    EXPECT_FALSE (editor.creditScreen.isVisible());
}

// The steps build on each other. A missing guide gives an alert naming its full path. Once the
// file exists it is opened once and no new alert appears. An opener that fails gives a second
// alert with the same path. Web links are opened without any alert.
TEST (CreditScreen, OpensTheUserGuideOrNamesItsFullPathWhenItCannotBeOpened)
{
    ShownEditorScene<ProSizedEditor> scene;
    auto& editor = scene.editor();
    scene.openCreditScreen();
    const auto guide = UIUrls::getUserGuideFile();
    const auto clickGuide = [&]
    { scene.clickOn (editor.creditPdfButton, editor.creditPdfButton.getLocalBounds().getCentre()); };

    clickGuide();
    ASSERT_EQ (scene.services.boxes.size(), 1u) << "the guide is missing";
    EXPECT_EQ (scene.services.boxes[0].title, "User guide could not be opened!");
    EXPECT_EQ (scene.services.boxes[0].message, guide.getFullPathName());
    EXPECT_TRUE (scene.services.opened.isEmpty());
    EXPECT_TRUE (editor.creditScreen.isVisible());

    guide.getParentDirectory().createDirectory();
    // A minimal file at the guide's path makes the guide present for the next click.
    guide.replaceWithText ("%PDF-1.4");
    clickGuide();
    EXPECT_EQ (scene.services.opened, juce::StringArray (guide.getFullPathName())) << "the path, once";
    EXPECT_EQ (scene.services.boxes.size(), 1u);

    // Makes every later open through the services fail, which the guide click reports with a
    // second alert.
    scene.services.openSucceeds = false; // no opener could be started
    clickGuide();
    EXPECT_EQ (scene.services.boxes.size(), 2u);
    EXPECT_EQ (scene.services.lastMessage(), guide.getFullPathName());

    scene.services.opened.clear();
    scene.clickOn (editor.creditUpdateButton, editor.creditUpdateButton.getLocalBounds().getCentre());
    scene.clickOn (editor.creditSupportButton, editor.creditSupportButton.getLocalBounds().getCentre());
    EXPECT_EQ (scene.services.opened,
               juce::StringArray (UIUrls::updateUrl.toString (true), UIUrls::supportUrl.toString (true)));
    // openSucceeds is still false here, so the unchanged count shows that a failed web open raises
    // no alert.
    EXPECT_EQ (scene.services.boxes.size(), 2u) << "a web page's result is ignored";
    EXPECT_EQ (editor.creditVersionLabel.getText(), "Version 1.0.4");
}

} // namespace resizable_editor_tests
