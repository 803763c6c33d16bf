/*
 * Keeps a per-run list of created views and answers lookups by category and name from it, in
 * creation order; showing and hiding by name use the same lookup.
 */
#include "flow/View.h"

#include "flow/RunState.h"

#include <algorithm>

namespace flow {

namespace {

struct ViewList {
    std::vector<engine::Ref<View>> views;
};

ViewList& Views() { return detail::PerRun<ViewList>(); }

}  // namespace

void View::OnCreate() {
    Showable::OnCreate();
    auto& list = Views().views;
    // Destroyed views are purged only when another view is created, so readers of the list must
    // test each entry, as All does.
    std::erase_if(list, [](const engine::Ref<View>& r) { return !r.IsAlive(); });
    list.emplace_back(this);
}

std::vector<View*> View::All() {
    std::vector<View*> out;
    for (auto& r : Views().views)
        if (r.IsAlive()) out.push_back(r.Get());
    return out;
}

std::vector<View*> View::FindAll(std::string_view category, std::string_view name) {
    std::vector<View*> out;
    for (View* v : All())
        if (v->category == category && v->viewName == name) out.push_back(v);
    return out;
}

View* View::Find(std::string_view category, std::string_view name) {
    auto all = FindAll(category, name);
    return all.empty() ? nullptr : all.front();
}

int View::ShowView(std::string_view category, std::string_view name) {
    auto all = FindAll(category, name);
    // The loop runs over a copy, so a start hook that creates a view cannot disturb it.
    for (View* v : all) v->Show();
    return static_cast<int>(all.size());
}

int View::HideView(std::string_view category, std::string_view name) {
    auto all = FindAll(category, name);
    for (View* v : all) v->Hide();
    return static_cast<int>(all.size());
}

}  // namespace flow
