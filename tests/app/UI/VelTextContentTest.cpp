/*
 * Runs the notice and description text blocks on a live engine and checks how their height follows
 * their text. Blocks are cloned from templates and written to inside a frame's update; the fit
 * that sets the height comes one frame later, so most tests run a further frame before they
 * measure. The last test follows links from their markup through the label's link objects to the
 * browser or the wizard's history.
 */
#include "app/UI/MissingReferenceError.h"
#include "app/UI/WidgetFixture.h"

#include "app/ExternalServices/Services.h"
#include "platform/browser/InAppBrowser.h"
#include "rx/Timers.h"
#include "ui/TextLinks.h"

#include <gtest/gtest.h>

namespace {

using Vellor::UI::VelDescription;
using Vellor::UI::VelNotice;
using Vellor::UI::VelTextContent;

class VelTextContentTest : public vtest::WidgetFixture {
protected:
    // Both templates sit under the inactive root, so what is returned is the clone made under the
    // content column, not the template itself.
    VelTextContent* Make(bool notice, bool withBackground) {
        if (notice) return Rent(TextTemplate<VelNotice>(withBackground));
        return Rent(TextTemplate<VelDescription>(withBackground));
    }
    // Writes as the screen does: inside a frame's update, before that frame's layout pass.
    void WriteInFrame(VelTextContent* block, const std::string& text) {
        // The text is captured by value because the lambda runs only in the frame below. AddTo
        // ties the subscription to the block's object, which keeps the raw block pointer from
        // being used after that object is gone.
        rx::NextFrame().Subscribe([block, text](rx::Unit) { block->TextContent(text); }).AddTo(block->Owner());
        RunFrames(1);
    }
    static float Height(VelTextContent* block) { return block->RectTextContent()->Height(); }
    // What the fit is expected to read: the background's height, else the text's.
    static float Expected(VelTextContent* block) {
        if (auto* background = block->RectBackgroundTextContent()) return background->Height();
        return block->TxtTextContent()->TextBounds().size.y;
    }
};

TEST_F(VelTextContentTest, FitsTheBlockHeightOneFrameAfterEachWrite) {
    const std::string shortText = "One line.";
    const std::string longText = "A paragraph long enough to wrap over several lines of the block, "
                                 "with a second sentence that makes it wrap once or twice more.";
    for (bool notice : {false, true}) {
        for (bool withBackground : {false, true}) {
            SCOPED_TRACE(testing::Message() << "notice " << notice << ", background " << withBackground);
            VelTextContent* block = Make(notice, withBackground);
            RunFrames(1);
            // Taken after a frame without any write, so the comparison below starts from a settled
            // height.
            const float before = Height(block);

            WriteInFrame(block, shortText);
            // Exact equality is right here: no fit has run, so the value must be untouched rather
            // than recomputed to something close.
            EXPECT_EQ(Height(block), before) << "the fit waits for the next frame";
            RunFrames(1);
            const float shortHeight = Height(block);
            EXPECT_GT(shortHeight, 0);
            EXPECT_FLOAT_EQ(shortHeight, Expected(block));
            EXPECT_EQ(block->TxtTextContent()->Text(), shortText);

            WriteInFrame(block, longText);
            RunFrames(1);
            const float longHeight = Height(block);
            // With a background both heights carry the same 40 of padding, so n lines of height L
            // give roughly (nL + 40) / (L + 40) rather than n. The factor 1.5 leaves room for that
            // and still demands real wrapping.
            EXPECT_GT(longHeight, shortHeight * 1.5f);
            EXPECT_FLOAT_EQ(longHeight, Expected(block));

            WriteInFrame(block, shortText);
            RunFrames(1);
            EXPECT_FLOAT_EQ(Height(block), shortHeight) << "a shorter text makes it shorter again";
        }
    }
}

TEST_F(VelTextContentTest, AFittedBlockFitsAgainAtOnceWhenItsWidthChanges) {
    const std::string text = "A paragraph long enough to wrap over several lines of the block, "
                             "with a second sentence that makes it wrap once or twice more.";
    for (bool notice : {false, true}) {
        for (bool withBackground : {false, true}) {
            SCOPED_TRACE(testing::Message() << "notice " << notice << ", background " << withBackground);
            VelTextContent* block = Make(notice, withBackground);
            // The column is 800 wide and the block stretches across it. The widths in this test
            // therefore go 800, 400 before the first fit, then 200, then 400 again.
            ui::RectTransform* rect = block->RectTextContent();
            // Not fitted yet: a width change leaves the first fit to its frame.
            rect->Width(rect->Width() / 2);
            WriteInFrame(block, text);
            EXPECT_EQ(block->TxtTextContent()->Text(), text);
            RunFrames(1);
            // Despite its name this is the height at the wider of the two fitted widths, 400.
            // Going back to that width at the end must give the same height.
            const float wide = Height(block);
            ASSERT_FLOAT_EQ(wide, Expected(block));

            rect->Width(rect->Width() / 2);  // as a narrower window lays the column out
            EXPECT_GT(Height(block), wide) << "the text wraps onto more lines, no frame later";
            EXPECT_FLOAT_EQ(Height(block), Expected(block));
            rect->Width(rect->Width() * 2);
            EXPECT_FLOAT_EQ(Height(block), wide);
        }
    }
}

TEST_F(VelTextContentTest, TheFitUsesTheBackgroundRatherThanTheText) {
    VelTextContent* block = Make(false, true);
    WriteInFrame(block, "Padded text");
    RunFrames(1);
    const float textHeight = block->TxtTextContent()->TextBounds().size.y;
    // TextTemplate pads the label by 20 above and 20 below, which makes the 40. The 10 on each
    // side narrows the text but adds no height.
    EXPECT_FLOAT_EQ(Height(block), textHeight + 40) << "the background adds its padding to the text";
}

TEST_F(VelTextContentTest, DisposeEmptiesTheLabelAndZeroesTheHeightAtOnce) {
    // No background here, because its padding would keep the height above zero even with an empty
    // label.
    VelTextContent* block = Make(false, false);
    // Written between frames, unlike WriteInFrame, so the single frame below is already the one in
    // which the fit runs.
    block->TextContent("Something to clear");
    RunFrames(1);
    ASSERT_GT(Height(block), 0);

    block->Dispose();
    EXPECT_EQ(block->TxtTextContent()->Text(), "");
    EXPECT_EQ(Height(block), 0);
    // Gives a fit started by the clearing its chance to run, which must not bring the old height
    // back.
    RunFrames(1);
    EXPECT_EQ(Height(block), 0) << "the empty text fits to no height without a background";
}

TEST_F(VelTextContentTest, NoFitRunsOnceTheBlockIsDestroyed) {
    VelTextContent* block = Make(false, true);
    // Fetched while the block still exists, since the block cannot be asked for it after Destroy.
    ui::RectTransform* rect = block->RectTextContent();
    const float before = rect->Height();
    block->TextContent("Gone before the next frame");
    engine::Destroy(block);  // the component only: its object and rectangle stay
    RunFrames(3);
    EXPECT_EQ(rect->Height(), before);
}

TEST_F(VelTextContentTest, ABlockWithoutALabelFailsOnItsFirstWrite) {
    auto* bare = Element("Bare", templates);
    // Cloning succeeds without a label. The missing reference shows only when TextContent needs
    // it.
    auto* block = Rent(bare->AddComponent<VelDescription>());
    EXPECT_THROW(block->TextContent("text"), Vellor::UI::MissingReferenceError);
}

// The in-app browser as the links see it: the addresses opened.
class RecordingBrowser final : public platform::IInAppBrowser {
public:
    void Open(const std::string& url, const platform::BrowserDisplayOptions&) override { opened.push_back(url); }
    void Close() override {}
    std::vector<std::string> opened;
};

TEST_F(VelTextContentTest, LinksOpenTheirPageOntoTheHistoryOrTheirAddressInTheBrowser) {
    using Vellor::ExternalServices::Platform;
    auto browser = std::make_shared<RecordingBrowser>();
    Platform::Use({.inAppBrowser = browser});
    // A guard object rather than a last statement: a failing ASSERT returns from the test early,
    // and the destructor still puts the default services back.
    struct Restore {
        ~Restore() { Platform::Use({}); }
    } restore;
    auto* target = Page("target");
    // The catalogue holds this one page, so the id "target" resolves and "gone" does not.
    settings->rootItems = {engine::Ref<Vellor::Contents::Item>(target)};
    ::ContentWizard* wizard = ::ContentWizard::Instance();
    wizard->OnFinishShow.Execute();  // open for navigation

    VelTextContent* block = Make(true, true);
    // One link of each kind: a catalogue id, a web address and an id that no item has.
    WriteInFrame(block, "Go [there](target), [away](https://example.org/x) or [nowhere](gone).");
    RunFrames(1);
    // Links are numbered from 0 in the order they appear. An unknown id still becomes a link,
    // because it is looked up only when followed.
    EXPECT_EQ(block->TxtTextContent()->Text(), "Go <link=0>there</link>, <link=1>away</link> or <link=2>nowhere</link>.");
    ASSERT_EQ(block->Links().size(), 3u);
    auto* pieces = block->TxtTextContent()->GetComponent<ui::TextLinks>();
    ASSERT_NE(pieces, nullptr);
    ASSERT_NE(pieces->LinkObject(1), nullptr);

    // A press of the link's button (a click or Enter) follows it.
    pieces->LinkObject(1)->GetComponent<ui::Button>()->Press();
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://example.org/x"}));
    EXPECT_FALSE(block->FollowLink(2)) << "an id gone from the catalogue leads nowhere";
    // With three links the valid indices are 0 to 2, so 3 is the first one past the end and is
    // refused without a throw.
    EXPECT_FALSE(block->FollowLink(3));
    // Neither the web address nor the two refused links may touch the history.
    EXPECT_TRUE(wizard->Stack().empty());

    pieces->LinkObject(0)->GetComponent<ui::Button>()->Press();
    ASSERT_EQ(wizard->Stack().size(), 1u);
    EXPECT_EQ(wizard->Stack().top().Get(), target);
    // The same link worked a moment ago. No frame has run since the press, so the transition it
    // started is still under way.
    EXPECT_FALSE(block->FollowLink(0)) << "not while the transition runs";
    EXPECT_EQ(wizard->Stack().size(), 1u);

    // Text without links leaves no piece to click.
    WriteInFrame(block, "Plain [text] (and parentheses).");
    RunFrames(1);
    // A space between the closing bracket and the parenthesis means this is no link, so the text
    // reaches the label unchanged.
    EXPECT_EQ(block->TxtTextContent()->Text(), "Plain [text] (and parentheses).");
    // The component fetched earlier stays in use across writes; only its link objects go.
    EXPECT_EQ(pieces->LinkObject(0), nullptr);
}

}  // namespace
