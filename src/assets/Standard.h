// The component types of our own layers, registered for authored data.
//
//     assets::RegisterStandardComponents();   // ui/ and flow/ types; documents do it on first build
//
// Registered names (fields in docs/authoring.md): Canvas, CanvasGroup, Image, RawImage,
// Mask, Label, Button, InputField, ScrollView, VerticalLayoutGroup, HorizontalLayoutGroup,
// ContentSizeFitter, LayoutElement, RecyclingListView, ListRow, PointerClickTrigger,
// GestureRecognizer, View, Popup, MasterCanvas, ViewFlow. Calling it again does nothing.
//
// Threading: main thread only.
#pragma once

namespace assets {

void RegisterStandardComponents();

}  // namespace assets
