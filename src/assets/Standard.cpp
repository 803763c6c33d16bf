/*
 * Teaches the asset registry which names authored YAML can use for enums, structs and the ui and
 * flow components, and where each value goes. RegisterStandardComponents is the way in and runs
 * three steps once: value types, ui components, flow components. A registration pairs a type's
 * name with a callback that fills a Fields<T>: Field takes a data member, Property an accessor,
 * and Custom a reader that handles the YAML node itself. The small templates at the top add the
 * fields that several components share. A type with nothing to author is registered by name alone
 * or with an empty callback.
 */
#include "assets/Standard.h"

#include "assets/Registry.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "flow/ViewFlow.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Focus.h"
#include "ui/FrameRateCounter.h"
#include "ui/Gestures.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/ListView.h"
#include "ui/Pointer.h"
#include "ui/ScrollView.h"
#include "ui/SelectableText.h"
#include "ui/Text.h"

namespace assets {

namespace {

// Shared by Image, RawImage and Label, which call it before adding their own fields. It is a
// template because each component has its own Fields<T>, although the setters used here belong to
// the common base ui::Graphic.
template <class T>
void GraphicFields(Fields<T>& f) {
    // A colour, or a theme token as `$name` (the graphic then follows the theme in use).
    f.Custom("color",
             [](T& graphic, const YAML::Node& node, LoadContext& ctx) {
                 engine::Color color;
                 // Zero is a valid token, so the test is >= 0. A negative result means the node
                 // held a plain colour, which ColorOrToken has then written to `color`. Only one
                 // of the two setters runs for a node.
                 if (int token = read::ColorOrToken(node, ctx, color); token >= 0) graphic.ColorToken(token);
                 else graphic.Color(color);
             })
        .Property("raycastTarget", &ui::Graphic::RaycastTarget);
}

// Shared by the vertical, horizontal, grid and flow groups, so a field added or renamed here
// changes the authored form of all four. Only the grid adds a field of its own.
template <class T>
void LayoutGroupFields(Fields<T>& f) {
    f.Property("padding", &ui::LayoutGroup::Padding)
        .Property("spacing", &ui::LayoutGroup::Spacing)
        .Property("childAlignment", &ui::LayoutGroup::ChildAlignment)
        .Property("childControlWidth", &ui::LayoutGroup::ChildControlWidth)
        .Property("childControlHeight", &ui::LayoutGroup::ChildControlHeight)
        .Property("childForceExpandWidth", &ui::LayoutGroup::ChildForceExpandWidth)
        .Property("childForceExpandHeight", &ui::LayoutGroup::ChildForceExpandHeight)
        .Property("readingColumn", &ui::LayoutGroup::ReadingColumn);
}

// The two animations that View and Popup both inherit from flow::Showable; each of them calls this
// first and then adds its own fields.
template <class T>
void ShowableFields(Fields<T>& f) {
    f.Field("showAnimation", &flow::Showable::showAnimation).Field("hideAnimation", &flow::Showable::hideAnimation);
}

// In the enum tables the string is the spelling used in authored files and the enumerator is what
// it becomes. The strings are a contract with existing files: an enumerator can be renamed freely
// in C++, but changing its string breaks the files that use it. A new enumerator needs a row here
// to get an authored name.
void RegisterValueTypes() {
    RegisterEnum<ui::TextAnchor>("TextAnchor", {{"UpperLeft", ui::TextAnchor::UpperLeft},
                                                {"UpperCenter", ui::TextAnchor::UpperCenter},
                                                {"UpperRight", ui::TextAnchor::UpperRight},
                                                {"MiddleLeft", ui::TextAnchor::MiddleLeft},
                                                {"MiddleCenter", ui::TextAnchor::MiddleCenter},
                                                {"MiddleRight", ui::TextAnchor::MiddleRight},
                                                {"LowerLeft", ui::TextAnchor::LowerLeft},
                                                {"LowerCenter", ui::TextAnchor::LowerCenter},
                                                {"LowerRight", ui::TextAnchor::LowerRight}});
    // Bold and italic together are a value of their own, since the enum names one style and is not
    // a set of flags.
    RegisterEnum<ui::FontStyle>("FontStyle", {{"Normal", ui::FontStyle::Normal},
                                              {"Bold", ui::FontStyle::Bold},
                                              {"Italic", ui::FontStyle::Italic},
                                              {"BoldItalic", ui::FontStyle::BoldItalic}});
    RegisterEnum<ui::ScreenMatchMode>("ScreenMatchMode", {{"ShorterSide", ui::ScreenMatchMode::ShorterSide},
                                                          {"WidthOrHeight", ui::ScreenMatchMode::WidthOrHeight}});
    // These spellings are short and lower case, unlike the other enums, and differ from the
    // enumerators: a file says `rtl` to get RightToLeft.
    RegisterEnum<ui::TextDirection>("TextDirection", {{"auto", ui::TextDirection::Auto},
                                                      {"ltr", ui::TextDirection::LeftToRight},
                                                      {"rtl", ui::TextDirection::RightToLeft}});
    RegisterEnum<ui::FitMode>("FitMode", {{"Unconstrained", ui::FitMode::Unconstrained},
                                          {"MinSize", ui::FitMode::MinSize},
                                          {"PreferredSize", ui::FitMode::PreferredSize}});
    RegisterStruct<ui::Padding>("Padding", [](auto& f) {
        f.Field("left", &ui::Padding::left)
            .Field("right", &ui::Padding::right)
            .Field("top", &ui::Padding::top)
            .Field("bottom", &ui::Padding::bottom);
    });
    RegisterStruct<flow::Animation>("Animation", [](auto& f) {
        f.Field("duration", &flow::Animation::duration)
            .Field("fade", &flow::Animation::fade)
            .Field("scale", &flow::Animation::scale)
            .Field("move", &flow::Animation::move);
    });
    RegisterStruct<flow::FlowNode>("FlowNode", [](auto& f) {
        f.Field("name", &flow::FlowNode::name)
            .Field("views", &flow::FlowNode::views)
            .Field("showAgain", &flow::FlowNode::showAgain);
    });
    // One edge of the flow graph. For example, `from: Home`, `event: open`, `to: Details` fills
    // the three members with those values.
    RegisterStruct<flow::FlowTransition>("FlowTransition", [](auto& f) {
        f.Field("from", &flow::FlowTransition::from)
            .Field("event", &flow::FlowTransition::event)
            .Field("to", &flow::FlowTransition::to);
    });
}

// Each block stands alone, so components can be added in any place. The member pointers are
// checked by the compiler, but the quoted names are not: a misspelt name still builds and shows up
// only when a file uses the right one.
void RegisterUi() {
    RegisterComponent<ui::Canvas>("Canvas", [](auto& f) {
        f.Property("referenceResolution", &ui::Canvas::ReferenceResolution)
            .Property("screenMatchMode", &ui::Canvas::ScreenMatchMode)
            .Property("maxScaleFactor", &ui::Canvas::MaxScaleFactor)
            .Property("matchWidthOrHeight", &ui::Canvas::MatchWidthOrHeight)
            .Property("sortingOrder", &ui::Canvas::SortingOrder);
    });
    RegisterComponent<ui::CanvasGroup>("CanvasGroup", [](auto& f) {
        f.Property("alpha", &ui::CanvasGroup::Alpha)
            .Property("interactable", &ui::CanvasGroup::Interactable)
            .Property("blocksRaycasts", &ui::CanvasGroup::BlocksRaycasts)
            .Property("ignoreParentGroups", &ui::CanvasGroup::IgnoreParentGroups);
    });
    RegisterComponent<ui::Image>("Image", [](auto& f) {
        GraphicFields(f);
        f.Property("sprite", &ui::Image::Sprite).Property("preserveAspect", &ui::Image::PreserveAspect);
    });
    RegisterComponent<ui::RawImage>("RawImage", [](auto& f) {
        GraphicFields(f);
        f.Property("texture", &ui::RawImage::Texture).Property("uvRect", &ui::RawImage::UvRect);
    });
    RegisterComponent<ui::FocusRing>("FocusRing", [](auto& f) {
        // Colours as elsewhere: "#RRGGBB" or a theme token as `$name`.
        auto color = [](int ui::FocusRing::*token, engine::Color ui::FocusRing::*value) {
            // The two member pointers are captured by value because `color` has returned, and its
            // parameters are gone, by the time this reader runs. That lets one maker serve both
            // the ring and its halo.
            return [token, value](ui::FocusRing& ring, const YAML::Node& node, LoadContext& ctx) {
                // Both halves are kept, unlike in GraphicFields: the result goes into the token
                // member whatever it is, and the colour is read straight into its own member. A
                // plain colour therefore leaves a negative token behind, which also replaces a
                // token held before.
                ring.*token = read::ColorOrToken(node, ctx, ring.*value);
            };
        };
        f.Field("width", &ui::FocusRing::width)
            .Field("gap", &ui::FocusRing::gap)
            .Custom("color", color(&ui::FocusRing::colorToken, &ui::FocusRing::color))
            .Custom("haloColor", color(&ui::FocusRing::haloToken, &ui::FocusRing::haloColor));
    });
    RegisterComponent<ui::Mask>("Mask", [](auto& f) { f.Property("showMaskGraphic", &ui::Mask::ShowMaskGraphic); });
    RegisterComponent<ui::FrameRateCounter>("FrameRateCounter", [](auto& f) {
        f.Field("label", &ui::FrameRateCounter::label).Property("interval", &ui::FrameRateCounter::Interval);
    });
    RegisterComponent<ui::Label>("Label", [](auto& f) {
        GraphicFields(f);
        f.Property("text", &ui::Label::Text)
            .Property("fontSize", &ui::Label::FontSize)
            .Property("fontStyle", &ui::Label::FontStyle)
            .Property("alignment", &ui::Label::Alignment)
            .Property("richText", &ui::Label::RichText)
            .Property("wrap", &ui::Label::Wrap)
            .Property("lineSpacing", &ui::Label::LineSpacing)
            .Property("direction", &ui::Label::Direction)
            .Property("absoluteAlignment", &ui::Label::AbsoluteAlignment)
            .Property("maxLines", &ui::Label::MaxLines)
            .Property("ellipsis", &ui::Label::Ellipsis)
            .Property("scalesWithText", &ui::Label::ScalesWithText);
    });
    // No callback: the component can be named in a file but has no fields of its own there.
    RegisterComponent<ui::SelectableText>("SelectableText");
    RegisterComponent<ui::FitToLabel>("FitToLabel", [](auto& f) {
        f.Property("label", &ui::FitToLabel::Label)
            .Property("minHeight", &ui::FitToLabel::MinHeight)
            .Property("fitWidth", &ui::FitToLabel::FitWidth)
            .Property("minWidth", &ui::FitToLabel::MinWidth);
    });
    // Both accessors belong to the base ui::Selectable; a pointer to a base member converts to one
    // of the derived class, so they work for Button unchanged. InputField takes `interactable` the
    // same way.
    RegisterComponent<ui::Button>("Button", [](auto& f) {
        f.Property("interactable", &ui::Selectable::Interactable)
            .Property("targetGraphic", &ui::Selectable::TargetGraphic);
    });
    // `text` is bound to SetTextWithoutNotify, so text that comes from a file is put in without
    // being announced as a change, as it would be if the user had typed it.
    RegisterComponent<ui::InputField>("InputField", [](auto& f) {
        f.Property("interactable", &ui::Selectable::Interactable)
            .Property("textComponent", &ui::InputField::TextComponent)
            .Property("placeholder", &ui::InputField::Placeholder)
            .Property("characterLimit", &ui::InputField::CharacterLimit)
            .Property("multiLine", &ui::InputField::MultiLine)
            .Property("text", &ui::InputField::SetTextWithoutNotify);
    });
    RegisterComponent<ui::ScrollView>("ScrollView", [](auto& f) {
        f.Property("content", &ui::ScrollView::Content)
            .Property("viewport", &ui::ScrollView::Viewport)
            .Property("horizontal", &ui::ScrollView::Horizontal)
            .Property("vertical", &ui::ScrollView::Vertical)
            .Property("inertia", &ui::ScrollView::Inertia)
            .Property("decelerationRate", &ui::ScrollView::DecelerationRate)
            .Property("scrollSensitivity", &ui::ScrollView::ScrollSensitivity)
            .Property("bodyFontSize", &ui::ScrollView::BodyFontSize)
            .Property("bodyLineSpacing", &ui::ScrollView::BodyLineSpacing)
            .Property("scrollbars", &ui::ScrollView::Scrollbars);
    });
    RegisterComponent<ui::VerticalLayoutGroup>("VerticalLayoutGroup", [](auto& f) { LayoutGroupFields(f); });
    RegisterComponent<ui::HorizontalLayoutGroup>("HorizontalLayoutGroup", [](auto& f) { LayoutGroupFields(f); });
    // The shared group fields come first, then the one that only a grid has.
    RegisterComponent<ui::GridLayoutGroup>("GridLayoutGroup", [](auto& f) {
        LayoutGroupFields(f);
        f.Property("minCellWidth", &ui::GridLayoutGroup::MinCellWidth);
    });
    RegisterComponent<ui::FlowLayoutGroup>("FlowLayoutGroup", [](auto& f) { LayoutGroupFields(f); });
    RegisterComponent<ui::ContentSizeFitter>("ContentSizeFitter", [](auto& f) {
        f.Property("horizontalFit", &ui::ContentSizeFitter::HorizontalFit)
            .Property("verticalFit", &ui::ContentSizeFitter::VerticalFit);
    });
    // The callback is empty, so this type has no authored fields, just like those registered
    // without one.
    RegisterComponent<ui::ReadingColumnLimit>("ReadingColumnLimit", [](auto&) {});
    RegisterComponent<ui::ParentHeightLimit>("ParentHeightLimit", [](auto& f) {
        f.Property("margin", &ui::ParentHeightLimit::Margin);
    });
    RegisterComponent<ui::StandBelow>("StandBelow", [](auto& f) {
        f.Property("above", &ui::StandBelow::Above).Property("gap", &ui::StandBelow::Gap);
    });
    RegisterComponent<ui::LayoutElement>("LayoutElement", [](auto& f) {
        f.Property("minWidth", &ui::LayoutElement::MinWidth)
            .Property("minHeight", &ui::LayoutElement::MinHeight)
            .Property("preferredWidth", &ui::LayoutElement::PreferredWidth)
            .Property("preferredHeight", &ui::LayoutElement::PreferredHeight)
            .Property("flexibleWidth", &ui::LayoutElement::FlexibleWidth)
            .Property("flexibleHeight", &ui::LayoutElement::FlexibleHeight)
            .Property("ignoreLayout", &ui::LayoutElement::IgnoreLayout);
    });
    RegisterComponent<ui::RecyclingListView>("RecyclingListView", [](auto& f) {
        // `templates` cannot be a Property because each entry names an object that has to be
        // looked up and then added with its own AddTemplate call.
        f.Property("spacing", &ui::RecyclingListView::Spacing)
            .Custom("templates", [](ui::RecyclingListView& list, const YAML::Node& n, LoadContext& ctx) {
                // The rows' templates are objects of the file (they are deactivated when added).
                read::Elements(n, ctx, [&](const YAML::Node& e) {
                    // The inner callback takes this pointer by value and so refers to nothing on
                    // the reader's stack. It can run after the reader has returned, provided the
                    // list itself still exists.
                    ui::RecyclingListView* target = &list;
                    // Asks for a whole SceneObject rather than one of its components. A null
                    // object adds no template, and the callback returns true in both cases.
                    read::ObjectPath(e, ctx, typeid(engine::SceneObject), [target](engine::SceneObject* o) {
                        if (o) target->AddTemplate(o);
                        return true;
                    });
                });
            });
    });
    RegisterComponent<ui::ListRow>("ListRow");
    RegisterComponent<ui::PointerClickTrigger>("PointerClickTrigger");
    RegisterComponent<ui::GestureRecognizer>("GestureRecognizer");
}

// View and Popup share the show and hide animations; ViewFlow holds the graph, whose nodes and
// transitions have the shapes registered as FlowNode and FlowTransition.
void RegisterFlow() {
    RegisterComponent<flow::View>("View", [](auto& f) {
        ShowableFields(f);
        f.Field("category", &flow::View::category).Field("viewName", &flow::View::viewName);
    });
    RegisterComponent<flow::Popup>("Popup", [](auto& f) {
        ShowableFields(f);
        // The button and image lists sit inside the object returned by Data(), not in members of
        // Popup that a Field could point to, so both need a custom reader.
        f.Custom("buttons", [](flow::Popup& p, const YAML::Node& n, LoadContext& ctx) {
             flow::Popup* target = &p;
             // The codec hands over the complete vector, which is moved in and replaces the
             // earlier list instead of adding to it. Data() is called when the callback runs, not
             // when the node is read.
             Codec<std::vector<engine::Ref<ui::Button>>>::Read(
                 n, ctx, [target](auto v) { target->Data().buttons = std::move(v); });
         }).Custom("images", [](flow::Popup& p, const YAML::Node& n, LoadContext& ctx) {
            flow::Popup* target = &p;
            // Same path as the buttons, with references to ui::Image.
            Codec<std::vector<engine::Ref<ui::Image>>>::Read(
                n, ctx, [target](auto v) { target->Data().images = std::move(v); });
        });
    });
    RegisterComponent<flow::MasterCanvas>("MasterCanvas");
    RegisterComponent<flow::ViewFlow>("ViewFlow", [](auto& f) {
        f.Field("startNode", &flow::ViewFlow::startNode)
            .Field("nodes", &flow::ViewFlow::nodes)
            .Field("transitions", &flow::ViewFlow::transitions);
    });
}

}  // namespace

// Safe to call from several places, because all calls after the first return at once. The flag has
// no lock, which is why the header keeps this to the main thread.
void RegisterStandardComponents() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call made from inside one of the registrations returns
    // instead of starting over.
    done = true;
    // Value types go first, so the enum and struct names are in place before the components whose
    // fields use them.
    RegisterValueTypes();
    RegisterUi();
    RegisterFlow();
}

}  // namespace assets
