// Views: the screens of the UI, each known by a category and a name.
//
//     flow::View::ShowView("Vellor", "TopBar");     // every view of that category and name
//     flow::View::HideView("Vellor", "TopBar");
//     flow::View* menu = flow::View::Find("Vellor", "MainMenu");
//
// A view is a scene object under the master canvas with a View component; it starts hidden
// (see Showable.h for the states, the animations and the hooks of its children). Views are
// found while their component exists and has been created (an active scene object); a name
// used by no view finds nothing and showing it does nothing.
//
// Threading: main thread only.
#pragma once

#include "flow/Showable.h"

#include <string>
#include <string_view>
#include <vector>

namespace flow {

class View : public engine::Cloneable<View, Showable> {
public:
    View() = default;

    std::string category = "General";
    std::string viewName;

    static View* Find(std::string_view category, std::string_view name);
    static std::vector<View*> FindAll(std::string_view category, std::string_view name);
    // Show or hide every view of that category and name; returns how many there were.
    static int ShowView(std::string_view category, std::string_view name);
    static int HideView(std::string_view category, std::string_view name);
    // Every live view, in the order they were created.
    static std::vector<View*> All();

protected:
    void OnCreate() override;
};

}  // namespace flow
