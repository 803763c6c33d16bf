/*
 * Turns authored YAML into scene objects and keeps named templates and popups to build from later.
 * Parse sorts a file's nodes into a shared, constant Source; Document and Template hold it and
 * hand its nodes to a Builder. A build creates the whole tree inactive, runs the work that field
 * readers deferred, then activates the roots as authored. Registered templates live in a library,
 * which has to hold a file's templates before objects that name them as prototypes are built.
 * Prefetch parses files early on a worker thread, and FromResource uses the result if the text
 * still matches.
 */
#include "assets/Document.h"

#include "assets/AuthoringError.h"
#include "assets/Registry.h"
#include "assets/Standard.h"
#include "assets/Yaml.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "flow/Popup.h"
#include "flow/RunState.h"
#include "ui/RectTransform.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <typeindex>
#include <typeinfo>

namespace assets {

// One parsed file, shared by its Document and the Templates taken from it. A yaml-cpp node is a
// handle into its tree, so the three lists copy no content. Templates refer to their entry by
// index, so the lists must not change once Parse has filled them.
struct Source {
    std::string fileName;
    YAML::Node root;
    std::vector<YAML::Node> objects, templates, popups;
};

namespace {

// Parse puts a key that passes this list and is neither objects nor templates into popups, so a
// new key needs a branch of its own there.
constexpr const char* FILE_KEYS[] = {"objects", "templates", "popups"};
// Being listed only lets a key through the check; Object or Placement must also read it, or it has
// no effect.
constexpr const char* OBJECT_KEYS[] = {"name",     "template", "active", "hidden",     "rect",
                                       "position", "rotation", "scale",  "components", "children"};

template <std::size_t N>
bool OneOf(const std::string& key, const char* const (&keys)[N]) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

// Joins the keys for an error message: FILE_KEYS gives "objects, templates, popups".
template <std::size_t N>
std::string List(const char* const (&keys)[N]) {
    std::string out;
    for (const char* k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
    return out;
}

// Prototypes are scene objects and can be destroyed while the library still refers to them, so
// InertCopy checks IsAlive before it hands one out. std::less<> lets the maps be searched with a
// string_view. Templates and popups have separate maps, so one name can stand in both.
struct Library {
    std::map<std::string, Template, std::less<>> templates;
    std::map<std::string, Template, std::less<>> popups;
    std::map<std::string, engine::Ref<engine::SceneObject>, std::less<>> prototypes;
    std::map<std::string, engine::Ref<engine::SceneObject>, std::less<>> popupPrototypes;
    engine::Ref<engine::SceneObject> shelf;  // the inactive root the prototypes stand under
};
// Inside members of Document the name Templates means Document::Templates, the list of one file,
// and hides this function.
Library& Templates() { return flow::detail::PerRun<Library>(); }

// Empty when the name is missing or no scalar, so callers can compare without a check. yaml-cpp
// throws when a key is looked up in a scalar, which is why Parse tests for a map first.
std::string NameOf(const YAML::Node& node) {
    const YAML::Node name = node["name"];
    return name && name.IsScalar() ? name.Scalar() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Building objects from their nodes
// ---------------------------------------------------------------------------------------

constexpr int MAX_TEMPLATE_NESTING = 32;  // templates inside templates; deeper means a cycle

// Builds the objects of one source with one LoadContext. depth is 0 only while a top-level object
// is being made, and just those enter created. The code after a ctx.Fail relies on it not
// returning, for instance where *from is read after the null check.
struct Builder {
    LoadContext& ctx;
    const Source& source;
    int nesting = 0;  // how many templates this build is inside
    int depth = 0;
    std::vector<engine::SceneObject*> created;  // the top-level objects, for clean-up

    struct Made {
        engine::SceneObject* object;
        bool active;  // the authored state, applied at the end of the build
    };

    // Builds `node` under `parent`, inactive until the caller applies `active`.
    Made Object(const YAML::Node& node, engine::Transform* parent) {
        if (!node.IsMap()) ctx.Fail(node, "expected an object (a map with at least a name)");
        // The keys are checked before the object is created, so a misspelt one fails instead of
        // being ignored.
        for (const auto& kv : node) {
            std::string key = kv.first.Scalar();
            if (!OneOf(key, OBJECT_KEYS))
                ctx.Fail(kv.first, "unknown key '" + key + "' of an object (known: " + List(OBJECT_KEYS) + ")");
        }

        engine::SceneObject* object = nullptr;
        bool active = true;
        // A template's root comes back built, with its references resolved and still inactive. The
        // rest of this node then edits it: name, state and placement replace the template's, and
        // children are added to those it has.
        if (const YAML::Node t = node["template"]) {
            std::string name = read::String(t, ctx);
            auto [from, templateNode] = FindTemplate(name);
            if (!from) ctx.Fail(t, "no template named '" + name + "'");
            // nesting starts at 0 and each Nested builder adds 1, so 32 levels of templates can be
            // built and a reference to a 33rd fails. Without the limit a template that contains
            // itself would recurse until the stack ran out.
            if (nesting >= MAX_TEMPLATE_NESTING)
                ctx.Fail(t, "templates nest too deep (does '" + name + "' contain itself?)");
            Made made = Nested(*from, templateNode, parent);
            object = made.object;
            active = made.active;
            // Recorded only after Nested has returned: when it throws, it has already destroyed
            // its own root, and this builder must not do so again.
            if (depth == 0) created.push_back(object);
            if (const YAML::Node n = node["name"]) object->Name(Name(n));
        } else {
            const YAML::Node n = node["name"];
            if (!n) ctx.Fail(node, "an object needs a name");
            std::string name = Name(n);
            // The kind of transform is chosen at creation, so it is worked out from the node
            // before any component is read. A child of a canvas element becomes one itself without
            // a rect key.
            bool rect = node["rect"] || (parent && ui::RectOf(parent->Owner())) || HasCanvas(node);
            object = rect ? engine::SceneObject::Create<ui::RectTransform>(name, parent)
                          : engine::SceneObject::Create(name, parent);
            // Inactive at once, before any component exists: nothing is created half-read.
            object->SetActive(false);
            if (depth == 0) created.push_back(object);
        }
        ++depth;
        // A guard and not a plain decrement at the end, so that depth is also restored when a
        // reader below throws.
        struct Depth {
            int& d;
            ~Depth() { --d; }
        } leave{depth};

        // Without this key the template's own state stands, so a template authored inactive stays
        // inactive.
        if (const YAML::Node a = node["active"]) active = read::Bool(a, ctx);
        if (const YAML::Node h = node["hidden"]) object->HiddenInHierarchy(read::Bool(h, ctx));
        Placement(node, object);
        if (const YAML::Node list = node["components"]) Components(list, object, node["template"].IsDefined());
        if (const YAML::Node list = node["children"]) {
            read::Elements(list, ctx, [&](const YAML::Node& child) {
                Made made = Object(child, object->GetTransform());
                made.object->SetActive(made.active);  // under an inactive root: no hooks yet
            });
        }
        return {object, active};
    }

    std::string Name(const YAML::Node& n) {
        std::string name = read::String(n, ctx);
        if (name.empty() || name.find('/') != std::string::npos)
            ctx.Fail(n, "an object name must be non-empty and without '/'");
        return name;
    }

    // A template built in a scope of its own: its paths start at its own root.
    Made Nested(const Source& from, const YAML::Node& node, engine::Transform* parent) {
        // Finish has to run in here, because the deferred work sits in inner, which ends with this
        // function. It also means the calling node edits a template whose references are already
        // resolved.
        LoadContext inner(from.fileName);
        Builder b{inner, from, nesting + 1};
        try {
            Made made = b.Object(node, parent);
            inner.roots = {made.object};
            b.Finish();
            return made;
        } catch (...) {
            for (engine::SceneObject* o : b.created) engine::Destroy(o);
            throw;
        }
    }

    // A template of this file first, then one of the library.
    std::pair<const Source*, YAML::Node> FindTemplate(const std::string& name) const {
        // The first match in the file wins. A library template is returned with the source it came
        // from and Nested goes on in that source, so names inside it are looked up in its own file
        // before the library, not in the caller's file.
        for (const auto& t : source.templates)
            if (NameOf(t) == name) return {&source, t};
        if (const Template* t = TemplateLibrary::Find(name))
            return {t->source.get(), t->popup ? t->source->popups[t->index] : t->source->templates[t->index]};
        return {nullptr, YAML::Node()};
    }

    // Looks for the literal type name Canvas. A malformed entry simply counts as no match here,
    // since Components fails on it later.
    bool HasCanvas(const YAML::Node& node) const {
        const YAML::Node list = node["components"];
        if (!list || !list.IsSequence()) return false;
        for (const auto& c : list)
            if (c.IsMap() && c["type"] && c["type"].IsScalar() && c["type"].Scalar() == "Canvas") return true;
        return false;
    }

    // Rect settings are applied in file order, so a later key overwrites what an earlier one set:
    // anchors followed by anchorMin keeps the minimum from anchorMin. Rotation and scale work for
    // canvas elements and plain objects alike.
    void Placement(const YAML::Node& node, engine::SceneObject* object) {
        engine::Transform* t = object->GetTransform();
        auto* rt = ui::RectOf(object);
        if (const YAML::Node r = node["rect"]) {
            if (!rt) ctx.Fail(r, "the template's root is no canvas element: it has no rect to set");
            if (!r.IsMap()) ctx.Fail(r, "expected a map of rect settings");
            for (const auto& kv : r) {
                const std::string key = kv.first.Scalar();
                const YAML::Node& v = kv.second;
                if (key == "anchorMin")
                    rt->AnchorMin(read::Vector2(v, ctx));
                else if (key == "anchorMax")
                    rt->AnchorMax(read::Vector2(v, ctx));
                else if (key == "anchors") {  // [xmin, ymin, xmax, ymax]
                    // The Rect only carries four numbers here; its width and height hold the upper
                    // corner, not a size. [0, 0.5, 1, 1] gives AnchorMin (0, 0.5) and AnchorMax
                    // (1, 1).
                    engine::Rect a = read::Rect(v, ctx);
                    rt->AnchorMin({a.x, a.y});
                    rt->AnchorMax({a.width, a.height});
                } else if (key == "pivot")
                    rt->Pivot(read::Vector2(v, ctx));
                else if (key == "anchoredPosition")
                    rt->AnchoredPosition(read::Vector2(v, ctx));
                else if (key == "sizeDelta")
                    rt->SizeDelta(read::Vector2(v, ctx));
                else if (key == "offsetMin")
                    rt->OffsetMin(read::Vector2(v, ctx));
                else if (key == "offsetMax")
                    rt->OffsetMax(read::Vector2(v, ctx));
                else if (key == "width")
                    rt->Width(static_cast<float>(read::Number(v, ctx)));
                else if (key == "height")
                    rt->Height(static_cast<float>(read::Number(v, ctx)));
                else if (key == "stretch") {  // fill the parent, inset by [left, bottom, right, top]
                    // OffsetMax is measured from the parent's upper corner, so an inset there has
                    // to be negative: [10, 20, 30, 40] gives OffsetMin (10, 20) and OffsetMax
                    // (-30, -40). A null value takes a default Rect instead of four numbers.
                    engine::Rect inset = read::IsNull(v) ? engine::Rect{} : read::Rect(v, ctx);
                    rt->AnchorMin({0, 0});
                    rt->AnchorMax({1, 1});
                    rt->OffsetMin({inset.x, inset.y});
                    rt->OffsetMax({-inset.width, -inset.height});
                } else {
                    ctx.Fail(kv.first, "unknown rect setting '" + key +
                                           "' (known: anchorMin, anchorMax, anchors, pivot, anchoredPosition, "
                                           "sizeDelta, offsetMin, offsetMax, width, height, stretch)");
                }
            }
        }
        if (const YAML::Node p = node["position"]) {
            if (rt) ctx.Fail(p, "a canvas element is placed with rect, not position");
            t->LocalPosition(read::Vector3(p, ctx));
        }
        if (const YAML::Node r = node["rotation"]) {
            // Degrees about z (a number), or about x, y and z, applied z, then x, then y.
            engine::Vector3 e =
                r.IsScalar() ? engine::Vector3{0, 0, static_cast<float>(read::Number(r, ctx))} : read::Vector3(r, ctx);
            // The rightmost factor of the product applies first, so reordering the factors would
            // change the result for mixed angles.
            t->LocalRotation(engine::Quaternion::AngleAxis(e.y, {0, 1, 0}) *
                             engine::Quaternion::AngleAxis(e.x, {1, 0, 0}) *
                             engine::Quaternion::AngleAxis(e.z, {0, 0, 1}));
        }
        if (const YAML::Node s = node["scale"]) {
            // A single number scales evenly: 2 gives (2, 2, 2).
            if (s.IsScalar()) {
                float f = static_cast<float>(read::Number(s, ctx));
                t->LocalScale({f, f, f});
            } else {
                t->LocalScale(read::Vector3(s, ctx));
            }
        }
    }

    // On an object built from a template, an entry of a type the object already has edits
    // that component instead of adding another.
    void Components(const YAML::Node& list, engine::SceneObject* object, bool fromTemplate) {
        read::Elements(list, ctx, [&](const YAML::Node& c) {
            if (!c.IsMap() || !c["type"]) ctx.Fail(c, "a component needs a type");
            const YAML::Node typeNode = c["type"];
            std::string typeName = read::String(typeNode, ctx);
            const ComponentType* type = FindComponentType(typeName);
            if (!type) ctx.Fail(typeNode, "unknown component type '" + typeName + "'");
            engine::Component* component = nullptr;
            // The exact type has to match, so a derived component is not taken for its base. The
            // loop does not stop at a match, so of several the last is edited. Two entries of a
            // type the template lacks share one component: the first adds it, the second finds it.
            // Without a template each entry adds its own.
            if (fromTemplate)
                for (auto& existing : object->Components())
                    if (std::type_index(typeid(*existing)) == type->type && !existing->IsDestroyRequested())
                        component = existing.get();
            if (!component) component = type->add(*object);
            engine::SceneObject* previous = ctx.current;
            // Field readers see the object being filled as ctx.current. The fields are set in file
            // order.
            ctx.current = object;
            for (const auto& kv : c) {
                std::string key = kv.first.Scalar();
                if (key == "type") continue;
                const FieldReader* field = type->FindField(key);
                if (!field) {
                    std::vector<std::string> names;
                    for (auto& [n, r] : type->fields) names.push_back(n);
                    std::string known;
                    for (auto& n : names) known += (known.empty() ? "" : ", ") + n;
                    ctx.Fail(kv.first, "unknown field '" + key + "' of " + typeName +
                                           " (known: " + (known.empty() ? "none" : known) + ")");
                }
                (*field)(*component, kv.second, ctx);
            }
            ctx.current = previous;
        });
    }

    // Resolves what waited for the whole build; deferred work may defer more.
    void Finish() {
        // The size is read anew each round because work may append to ctx.deferred. The entry is
        // moved out first, since such an append can reallocate the vector while the work is
        // running.
        for (std::size_t i = 0; i < ctx.deferred.size(); ++i) {
            auto work = std::move(ctx.deferred[i]);
            work();
        }
        ctx.deferred.clear();
    }

    // Builds `nodes` as roots under `parent`, then activates them as authored.
    std::vector<engine::SceneObject*> Roots(const std::vector<YAML::Node>& nodes, engine::Transform* parent) {
        // Has to come before the first FindComponentType. Nested makes no such call because it is
        // reached only from a build started here.
        RegisterStandardComponents();
        std::vector<Made> made;
        try {
            for (const auto& n : nodes) {
                made.push_back(Object(n, parent));
                ctx.roots.push_back(made.back().object);
            }
            Finish();
        } catch (...) {
            // created also holds a root whose build failed halfway, which made does not.
            for (engine::SceneObject* o : created) engine::Destroy(o);
            throw;
        }
        std::vector<engine::SceneObject*> out;
        // Activation waits until the roots all exist and the deferred work is done, so components
        // start among finished objects. The roots are activated one by one in list order.
        for (auto& m : made) {
            m.object->SetActive(m.active);
            out.push_back(m.object);
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------------------

Template::Template(std::shared_ptr<const Source> s, std::size_t i, bool isPopup)
    : source(std::move(s)),
      index(i),
      popup(isPopup),
      name(NameOf(popup ? source->popups[index] : source->templates[index])) {}

const std::string& Template::Name() const { return name; }

const std::string& Template::FileName() const { return source->fileName; }

// Each call builds a separate object from the shared Source. With WorldPositionStays::Yes the root
// is built without a parent and moved under it afterwards, so its authored placement counts as a
// world placement. The parent then has no say in the kind of transform, and the root has its
// authored active state before it is moved.
engine::SceneObject* Template::Instantiate(engine::Transform* parent, engine::WorldPositionStays stays) const {
    LoadContext ctx(source->fileName);
    Builder b{ctx, *source};
    const YAML::Node& node = popup ? source->popups[index] : source->templates[index];
    engine::Transform* buildUnder = stays == engine::WorldPositionStays::Yes ? nullptr : parent;
    auto roots = b.Roots({node}, buildUnder);
    engine::SceneObject* root = roots.front();
    if (stays == engine::WorldPositionStays::Yes && parent)
        root->GetTransform()->SetParent(parent, engine::WorldPositionStays::Yes);
    return root;
}

// A later template replaces an earlier one of the same name.
void TemplateLibrary::Add(const Template& t) { Templates().templates.insert_or_assign(t.Name(), t); }

const Template* TemplateLibrary::Find(std::string_view name) {
    auto& all = Templates().templates;
    auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
}

// For callers that cannot go on without the template: an unknown name throws, where Find returns
// null.
const Template& TemplateLibrary::Get(std::string_view name) {
    const Template* t = Find(name);
    if (!t) throw std::runtime_error("assets: no template named '" + std::string(name) + "'");
    return *t;
}

namespace {
// Returns the one standing copy of a template, built on first request and again if it has been
// destroyed. The shelf is made inactive before anything stands under it, so the copy can take its
// authored active state without its hooks running. The map entry is written only after Instantiate
// returns, so a failed build records nothing.
engine::SceneObject* InertCopy(const Template& t, std::map<std::string, engine::Ref<engine::SceneObject>, std::less<>>& made) {
    auto it = made.find(t.Name());
    if (it != made.end() && it->second.IsAlive()) return it->second.Get();
    Library& lib = Templates();
    if (!lib.shelf.IsAlive()) {
        engine::SceneObject* shelf = engine::SceneObject::Create("Templates");
        shelf->SetActive(false);
        shelf->HiddenInHierarchy(true);
        shelf->MarkPersistent();
        lib.shelf = shelf;
    }
    engine::SceneObject* proto = t.Instantiate(lib.shelf->GetTransform());
    made.insert_or_assign(t.Name(), engine::Ref<engine::SceneObject>(proto));
    return proto;
}
}  // namespace

engine::SceneObject* TemplateLibrary::Prototype(std::string_view name) { return InertCopy(Get(name), Templates().prototypes); }

void TemplateLibrary::AddPopup(const Template& t) { Templates().popups.insert_or_assign(t.Name(), t); }

// Null for an unknown popup, unlike Prototype, which throws.
engine::SceneObject* TemplateLibrary::PopupPrototype(std::string_view name) {
    auto& popups = Templates().popups;
    auto it = popups.find(name);
    return it == popups.end() ? nullptr : InertCopy(it->second, Templates().popupPrototypes);
}

namespace read {
// An unknown name is caught here so that the error points at its node; the one thrown by
// TemplateLibrary::Get carries no position. Only the library is searched, not the file being
// built.
engine::SceneObject* Prototype(const YAML::Node& node, LoadContext& ctx) {
    if (read::IsNull(node)) return nullptr;
    std::string name = String(node, ctx);
    if (!TemplateLibrary::Find(name)) ctx.Fail(node, "no template named '" + name + "'");
    return TemplateLibrary::Prototype(name);
}
}  // namespace read

// ---------------------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------------------

Document Document::Parse(std::string_view text, std::string fileName) {
    // Parsing checks just the outer shape of the file; the keys and components inside an object
    // are checked when it is built. No scene object is made here, which lets the prefetch worker
    // run this code.
    auto source = std::make_shared<Source>();
    source->fileName = std::move(fileName);
    LoadContext ctx(source->fileName);
    source->root = ParseAuthoredYaml(text, source->fileName);
    const YAML::Node& root = source->root;
    // An empty file is a valid document that builds nothing.
    if (read::IsNull(root)) return Document(std::move(source));
    if (!root.IsMap()) ctx.Fail(root, "expected a map with objects, templates or popups");
    for (const auto& kv : root) {
        std::string key = kv.first.Scalar();
        if (!OneOf(key, FILE_KEYS)) ctx.Fail(kv.first, "unknown key '" + key + "' (known: " + List(FILE_KEYS) + ")");
        std::vector<YAML::Node>& into = key == "objects"     ? source->objects
                                        : key == "templates" ? source->templates
                                                             : source->popups;
        read::Elements(kv.second, ctx, [&](const YAML::Node& n) {
            if (!n.IsMap()) ctx.Fail(n, "expected an object (a map with at least a name)");
            // An object without a name passes, since one made from a template can keep the
            // template's name; Object rejects the others.
            if (key != "objects" && NameOf(n).empty()) ctx.Fail(n, "a template needs a name");
            into.push_back(n);
        });
    }
    return Document(std::move(source));
}

namespace {

// A file parsed ahead of its use: the text that was parsed and its parse (none when it failed).
struct Prefetched {
    std::string text, fileName;
    std::shared_ptr<const Source> source;
};

// The mutex guards files alone. workers is used without it, so Prefetch and EndPrefetches must not
// run at the same time. The destructor joins because destroying a std::thread that is still
// joinable terminates the process.
struct Prefetches {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_future<Prefetched>> files;
    std::vector<std::thread> workers;  // joined by EndPrefetches
    void Join() {
        for (std::thread& t : workers) t.join();
        workers.clear();
    }
    ~Prefetches() { Join(); }
};

Prefetches& PrefetchesOf() {
    static Prefetches all;
    return all;
}

// The parse of `file` made ahead, taken out of the list; none when there is none for the text.
std::shared_ptr<const Source> TakePrefetched(const std::filesystem::path& file, const std::string& text,
                                             const std::string& fileName) {
    std::shared_future<Prefetched> pending;
    {
        Prefetches& all = PrefetchesOf();
        std::lock_guard<std::mutex> lock(all.mutex);
        auto it = all.files.find(file);
        if (it == all.files.end()) return nullptr;
        pending = std::move(it->second);
        // Taking the entry out makes a prefetch good for one use; a later load of the same file
        // parses its text again.
        all.files.erase(it);
    }
    // Waits outside the lock until the worker has dealt with this file, so the map stays free
    // meanwhile. The reference is valid while pending holds the shared result.
    const Prefetched& made = pending.get();
    // The file may have changed since the worker read it, and the name goes into error messages,
    // so both must match; otherwise the caller parses the text itself.
    if (!made.source || made.text != text || made.fileName != fileName) return nullptr;
    return made.source;
}

}  // namespace

void Document::Prefetch(std::vector<PrefetchFile> files) {
    if (files.empty()) return;
    std::vector<std::promise<Prefetched>> promises(files.size());
    Prefetches& all = PrefetchesOf();
    // An earlier prefetch (of a run before a reload) has long ended.
    all.Join();
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        // The futures are entered before the worker starts, so a FromResource right after this
        // call finds its file and waits for it instead of parsing it a second time.
        for (std::size_t i = 0; i < files.size(); ++i) all.files[files[i].path] = promises[i].get_future().share();
    }
    all.workers.emplace_back([files = std::move(files), promises = std::move(promises)]() mutable {
        for (std::size_t i = 0; i < files.size(); ++i) {
            Prefetched made;
            made.fileName = files[i].fileName;
            try {
                // A file that cannot be opened gives empty text here and no exception.
                // TakePrefetched then turns the result down, unless the text in use is empty as
                // well.
                std::ifstream in(files[i].path, std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                made.text = std::move(text).str();
                made.source = Parse(made.text, made.fileName).source;
            } catch (...) {
                made.source = nullptr;  // parsed again where it is used, which reports it
            }
            // Reached after a failed parse too, so a thread waiting in TakePrefetched is released
            // either way.
            promises[i].set_value(std::move(made));
        }
    });
}

// Waits for the worker, then drops the results that were not taken. The join needs no lock because
// the worker does not touch the map.
void Document::EndPrefetches() {
    Prefetches& all = PrefetchesOf();
    all.Join();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.files.clear();
}

Document Document::FromResource(std::string_view name) {
    engine::TextAsset* text = engine::Resources::Load<engine::TextAsset>(name);
    // This name is also compared with the one given to Prefetch, so a prefetch under another name
    // goes unused. A text without a source path is parsed at once, since prefetches are found by
    // path.
    std::string fileName = text->SourcePath().empty() ? std::string(name) : engine::Resources::Shown(text->SourcePath());
    if (!text->SourcePath().empty())
        if (auto parsed = TakePrefetched(text->SourcePath(), text->Text(), fileName)) return Document(std::move(parsed));
    return Parse(text->Text(), fileName);
}

const std::string& Document::FileName() const { return source->fileName; }

// Can be called repeatedly; each call builds new roots from the same nodes. It does not register
// the file's templates, which Register does.
std::vector<engine::SceneObject*> Document::Build(engine::Transform* parent) const {
    LoadContext ctx(source->fileName);
    Builder b{ctx, *source};
    return b.Roots(source->objects, parent);
}

// Each Template shares the Source and keeps its index in it, so it stays usable after this
// Document is gone.
std::vector<Template> Document::Templates() const {
    std::vector<Template> out;
    for (std::size_t i = 0; i < source->templates.size(); ++i) out.push_back(Template(source, i, false));
    return out;
}

std::vector<Template> Document::Popups() const {
    std::vector<Template> out;
    for (std::size_t i = 0; i < source->popups.size(); ++i) out.push_back(Template(source, i, true));
    return out;
}

void Document::Register() const {
    for (const Template& t : Templates()) TemplateLibrary::Add(t);
    for (const Template& t : Popups()) {
        TemplateLibrary::AddPopup(t);
        // The callback holds the template by value and so keeps its Source alive for as long as
        // the popup is registered.
        flow::PopupDatabase::Register(t.Name(), [t](engine::Transform* parent) { return t.Instantiate(parent); });
    }
}

// Register comes before Build because prototype fields look only in the library, even for
// templates of the same file.
void RegisterScene(std::string sceneName, Document document) {
    engine::SceneManager::RegisterBuilder(std::move(sceneName), [document](const engine::Scene&) {
        document.Register();
        document.Build();
    });
}

// Captures only the name, so the resource is loaded and parsed when the scene is built, and errors
// in it surface then and not at registration.
void RegisterSceneResource(std::string sceneName, std::string resourceName) {
    engine::SceneManager::RegisterBuilder(std::move(sceneName), [resourceName](const engine::Scene&) {
        Document document = Document::FromResource(resourceName);
        document.Register();
        document.Build();
    });
}

}  // namespace assets
