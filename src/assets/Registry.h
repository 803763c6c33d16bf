// The registry of component types that authored data may use, with their authored fields.
//
// A component type registers itself once, by name, with the fields an author may set:
//
//     void TopBarView::Describe(assets::Fields<TopBarView>& f) {
//         f.Field("txtTitle", &TopBarView::txtTitle)        // a data member (here a Ref<ui::Label>)
//          .Field("btnGoBack", &TopBarView::btnGoBack);
//     }
//     assets::RegisterComponent<TopBarView>("TopBarView", &TopBarView::Describe);
//
//     assets::RegisterComponent<ui::Label>("Label", [](auto& f) {
//         f.Property("text", &ui::Label::Text);            // a setter member function
//     });
//
// How a field's C++ type is read from YAML:
//   bool, integers, float, double, std::string     scalars
//   engine::Vector2 / Vector3 / Color / Rect        [x, y], [x, y, z], [r, g, b, a] or "#RRGGBB[AA]", [x, y, w, h]
//   enumerations                                    their registered names (RegisterEnum), or integers
//   std::vector<V>                                  a sequence of V
//   a registered struct (RegisterStruct)            a map of its fields
//   Sprite, Texture2D, TextAsset, VideoClip         (as Ref<> or pointer) a resource name
//   SceneObject, Transform, any component           (as Ref<> or pointer) a path to an object of
//                                                   the same file: "Root/Child", "./Child" (from the
//                                                   object holding the field), "." (that object)
//   any other engine object type                    a catalogue item id, through the item resolver
// and with Fields<T>::Prototype, a template name (the component on its prototype).
// `~` (null) gives an empty reference. References to objects and items are resolved once the
// whole file is built, before any component of it is created (its OnCreate runs after all
// its fields are set).
//
// Registration is explicit: call it from the layer's registration function (see
// Standard.h; the application keeps one list of its own types), before any file is loaded.
// Registering a name again replaces the earlier entry.
//
// Threading: main thread only.
#pragma once

#include "engine/Assets.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "assets/LoadContext.h"

namespace assets {

// ---------------------------------------------------------------------------------------
// Reading values (the building blocks; templates below only route to them)
// ---------------------------------------------------------------------------------------

namespace read {

bool Bool(const YAML::Node& node, LoadContext& ctx);
long long Integer(const YAML::Node& node, LoadContext& ctx, long long min, long long max);
double Number(const YAML::Node& node, LoadContext& ctx);
std::string String(const YAML::Node& node, LoadContext& ctx);
engine::Vector2 Vector2(const YAML::Node& node, LoadContext& ctx);
engine::Vector3 Vector3(const YAML::Node& node, LoadContext& ctx);
engine::Color Color(const YAML::Node& node, LoadContext& ctx);
// A colour, or a theme colour written `$name` (ui::Theme): returns the token, or -1 with
// `color` set to the colour read.
int ColorOrToken(const YAML::Node& node, LoadContext& ctx, engine::Color& color);
engine::Rect Rect(const YAML::Node& node, LoadContext& ctx);
int Enum(const YAML::Node& node, LoadContext& ctx, std::type_index type);
bool IsNull(const YAML::Node& node);

enum class ResourceKind { Sprite, Texture2D, TextAsset, VideoClip };
engine::Object* Resource(const YAML::Node& node, LoadContext& ctx, ResourceKind kind);

// Calls `accept` once the object at the node's path exists (at the end of the build), with
// nullptr for a null node. `accept` returns false when the object is not what the field
// wants (`wanted`, for the message), which fails the load at the node's place.
void ObjectPath(const YAML::Node& node, LoadContext& ctx, std::type_index wanted,
                std::function<bool(engine::SceneObject*)> accept);
// As ObjectPath, but for a catalogue item id, through the item resolver.
void Item(const YAML::Node& node, LoadContext& ctx, std::type_index wanted,
          std::function<bool(engine::Object*)> accept);
// The prototype of the template named by the node (TemplateLibrary::Prototype), or nullptr
// for a null node.
engine::SceneObject* Prototype(const YAML::Node& node, LoadContext& ctx);
// Fails the load at the node's place.
[[noreturn]] void FailAt(const YAML::Node& node, LoadContext& ctx, const std::string& problem);

void Elements(const YAML::Node& node, LoadContext& ctx, const std::function<void(const YAML::Node&)>& each);
void Struct(const YAML::Node& node, LoadContext& ctx, std::type_index type, void* target,
            const std::function<void()>& done);

// A count of parts still being read; `then` runs when every part has reported and Seal ran.
class Join {
public:
    explicit Join(std::function<void()> whenDone) : then(std::move(whenDone)) {}
    void Add() { ++open; }
    void Done() {
        if (--open == 0) then();
    }
    void Seal() { Done(); }

private:
    int open = 1;
    std::function<void()> then;
};

std::string TypeName(std::type_index type);

}  // namespace read

template <class V>
struct Codec;

template <class V>
using Sink = std::function<void(V)>;

namespace detail {
template <class U>
constexpr bool IS_RESOURCE = std::is_same_v<U, engine::Sprite> || std::is_same_v<U, engine::Texture2D> ||
                             std::is_same_v<U, engine::TextAsset> || std::is_same_v<U, engine::VideoClip>;

template <class U>
constexpr read::ResourceKind ResourceKindOf() {
    if constexpr (std::is_same_v<U, engine::Sprite>)
        return read::ResourceKind::Sprite;
    else if constexpr (std::is_same_v<U, engine::Texture2D>)
        return read::ResourceKind::Texture2D;
    else if constexpr (std::is_same_v<U, engine::TextAsset>)
        return read::ResourceKind::TextAsset;
    else
        return read::ResourceKind::VideoClip;
}

// Resolves a reference field to a U* and hands it on.
template <class U>
void ReadObject(const YAML::Node& node, LoadContext& ctx, std::function<void(U*)> then) {
    if constexpr (IS_RESOURCE<U>) {
        then(static_cast<U*>(read::Resource(node, ctx, ResourceKindOf<U>())));
    } else if constexpr (std::is_same_v<U, engine::SceneObject>) {
        read::ObjectPath(node, ctx, typeid(U), [then = std::move(then)](engine::SceneObject* o) {
            then(o);
            return true;
        });
    } else if constexpr (std::is_base_of_v<engine::Component, U>) {
        read::ObjectPath(node, ctx, typeid(U), [then = std::move(then)](engine::SceneObject* o) {
            U* found = o ? o->GetComponent<U>() : nullptr;
            if (o && !found) return false;
            then(found);
            return true;
        });
    } else {
        read::Item(node, ctx, typeid(U), [then = std::move(then)](engine::Object* o) {
            U* found = dynamic_cast<U*>(o);
            if (o && !found) return false;
            then(found);
            return true;
        });
    }
}
}  // namespace detail

template <class V>
struct Codec {
    static void Read(const YAML::Node& node, LoadContext& ctx, Sink<V> sink) {
        if constexpr (std::is_same_v<V, bool>) {
            sink(read::Bool(node, ctx));
        } else if constexpr (std::is_enum_v<V>) {
            sink(static_cast<V>(read::Enum(node, ctx, typeid(V))));
        } else if constexpr (std::is_integral_v<V>) {
            sink(static_cast<V>(read::Integer(node, ctx, static_cast<long long>(std::numeric_limits<V>::min()),
                                              static_cast<long long>(std::numeric_limits<V>::max()))));
        } else if constexpr (std::is_floating_point_v<V>) {
            sink(static_cast<V>(read::Number(node, ctx)));
        } else if constexpr (std::is_same_v<V, std::string>) {
            sink(read::String(node, ctx));
        } else if constexpr (std::is_same_v<V, engine::Vector2>) {
            sink(read::Vector2(node, ctx));
        } else if constexpr (std::is_same_v<V, engine::Vector3>) {
            sink(read::Vector3(node, ctx));
        } else if constexpr (std::is_same_v<V, engine::Color>) {
            sink(read::Color(node, ctx));
        } else if constexpr (std::is_same_v<V, engine::Rect>) {
            sink(read::Rect(node, ctx));
        } else {
            // A registered struct: read into a shared copy, handed on once all its fields are in.
            auto value = std::make_shared<V>();
            read::Struct(node, ctx, typeid(V), value.get(), [value, sink = std::move(sink)] { sink(*value); });
        }
    }
};

template <class U>
struct Codec<U*> {
    static void Read(const YAML::Node& node, LoadContext& ctx, Sink<U*> sink) {
        detail::ReadObject<std::remove_const_t<U>>(node, ctx,
                                                   [sink = std::move(sink)](std::remove_const_t<U>* u) { sink(u); });
    }
};

template <class U>
struct Codec<engine::Ref<U>> {
    static void Read(const YAML::Node& node, LoadContext& ctx, Sink<engine::Ref<U>> sink) {
        detail::ReadObject<U>(node, ctx, [sink = std::move(sink)](U* u) { sink(engine::Ref<U>(u)); });
    }
};

template <class V>
struct Codec<std::vector<V>> {
    static void Read(const YAML::Node& node, LoadContext& ctx, Sink<std::vector<V>> sink) {
        auto values = std::make_shared<std::vector<V>>();
        auto join = std::make_shared<read::Join>([values, sink = std::move(sink)] { sink(std::move(*values)); });
        read::Elements(node, ctx, [&](const YAML::Node& element) {
            std::size_t index = values->size();
            values->emplace_back();
            join->Add();
            Codec<V>::Read(element, ctx, [values, join, index](V v) {
                (*values)[index] = std::move(v);
                join->Done();
            });
        });
        join->Seal();
    }
};

// ---------------------------------------------------------------------------------------
// Component types and their fields
// ---------------------------------------------------------------------------------------

using FieldReader = std::function<void(engine::Component&, const YAML::Node&, LoadContext&)>;

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    // Adds a new component of this type to `object`.
    std::function<engine::Component*(engine::SceneObject&)> add;
    std::vector<std::pair<std::string, FieldReader>> fields;

    const FieldReader* FindField(std::string_view field) const;
};

template <class T>
class Fields {
public:
    explicit Fields(ComponentType& described) : type(described) {}

    // A data member (of T or of a base of T), written with the value as read.
    template <class V, class C>
    requires std::is_base_of_v<C, T> Fields& Field(std::string name, V C::*member) {
        type.fields.emplace_back(std::move(name),
                                 [member](engine::Component& c, const YAML::Node& n, LoadContext& ctx) {
                                     // The component outlives the load that writes it, deferred references included.
                                     T* self = static_cast<T*>(&c);
                                     Codec<V>::Read(n, ctx, [self, member](V v) { self->*member = std::move(v); });
                                 });
        return *this;
    }

    // A setter member function (of T or of a base of T), called with the value as read.
    template <class V, class C>
    requires std::is_base_of_v<C, T> Fields& Property(std::string name, void (C::*setter)(V)) {
        using D = std::remove_cvref_t<V>;
        type.fields.emplace_back(std::move(name),
                                 [setter](engine::Component& c, const YAML::Node& n, LoadContext& ctx) {
                                     T* self = static_cast<T*>(&c);
                                     Codec<D>::Read(n, ctx, [self, setter](D v) { (self->*setter)(std::move(v)); });
                                 });
        return *this;
    }

    // A template by name, as the component U on its prototype (a Ref<U> or U* member): for
    // components that clone what they show (pools of widgets).
    template <class M, class C>
    requires std::is_base_of_v<C, T> Fields& Prototype(std::string name, M C::*member) {
        type.fields.emplace_back(std::move(name),
                                 [member](engine::Component& c, const YAML::Node& n, LoadContext& ctx) {
                                     using U = std::remove_pointer_t<decltype(engine::Ref(std::declval<M>()).Get())>;
                                     engine::SceneObject* proto = read::Prototype(n, ctx);
                                     U* found = proto ? proto->GetComponent<U>() : nullptr;
                                     if (proto && !found)
                                         read::FailAt(n, ctx, "the template has no " + read::TypeName(typeid(U)));
                                     static_cast<T&>(c).*member = M(found);
                                 });
        return *this;
    }

    // Anything else: `read` gets the component, the node and the context.
    Fields& Custom(std::string name, std::function<void(T&, const YAML::Node&, LoadContext&)> read) {
        type.fields.emplace_back(std::move(name),
                                 [read = std::move(read)](engine::Component& c, const YAML::Node& n, LoadContext& ctx) {
                                     read(static_cast<T&>(c), n, ctx);
                                 });
        return *this;
    }

    // Takes over the fields of an already registered type (a base class of T).
    Fields& Include(std::string_view registeredName);

private:
    ComponentType& type;
};

void RegisterComponentType(ComponentType type);
const ComponentType* FindComponentType(std::string_view name);
// The registered name of a component type, or an empty string.
std::string NameOfComponentType(std::type_index type);
void CopyFields(ComponentType& into, std::string_view from);

template <class T>
Fields<T>& Fields<T>::Include(std::string_view registeredName) {
    CopyFields(type, registeredName);
    return *this;
}

template <class T, class Describe>
void RegisterComponent(std::string name, Describe&& describe) {
    static_assert(std::is_base_of_v<engine::Component, T>, "only components can be authored");
    ComponentType type;
    type.name = std::move(name);
    type.type = typeid(T);
    type.add = [](engine::SceneObject& o) -> engine::Component* { return o.AddComponent<T>(); };
    Fields<T> fields(type);
    describe(fields);
    RegisterComponentType(std::move(type));
}

template <class T>
void RegisterComponent(std::string name) {
    RegisterComponent<T>(std::move(name), [](Fields<T>&) {});
}

// ---------------------------------------------------------------------------------------
// Structs and enumerations used inside fields
// ---------------------------------------------------------------------------------------

using StructFieldReader =
    std::function<void(void*, const YAML::Node&, LoadContext&, const std::function<void()>& done)>;

template <class S>
class StructFields {
public:
    explicit StructFields(std::vector<std::pair<std::string, StructFieldReader>>& into) : fields(into) {}

    template <class V>
    StructFields& Field(std::string name, V S::*member) {
        fields.emplace_back(std::move(name), [member](void* target, const YAML::Node& n, LoadContext& ctx,
                                                      const std::function<void()>& done) {
            S* self = static_cast<S*>(target);
            Codec<V>::Read(n, ctx, [self, member, done](V v) {
                self->*member = std::move(v);
                done();
            });
        });
        return *this;
    }

private:
    std::vector<std::pair<std::string, StructFieldReader>>& fields;
};

void RegisterStructType(std::type_index type, std::string name,
                        std::vector<std::pair<std::string, StructFieldReader>> fields);

template <class S, class Describe>
void RegisterStruct(std::string name, Describe&& describe) {
    std::vector<std::pair<std::string, StructFieldReader>> fields;
    StructFields<S> f(fields);
    describe(f);
    RegisterStructType(typeid(S), std::move(name), std::move(fields));
}

void RegisterEnumType(std::type_index type, std::string name, std::vector<std::pair<std::string, int>> values);

template <class E>
void RegisterEnum(std::string name, std::vector<std::pair<std::string, E>> values) {
    std::vector<std::pair<std::string, int>> v;
    for (auto& [n, e] : values) v.emplace_back(n, static_cast<int>(e));
    RegisterEnumType(typeid(E), std::move(name), std::move(v));
}

// ---------------------------------------------------------------------------------------
// The catalogue hook
// ---------------------------------------------------------------------------------------

// Finds a catalogue item by id for authored references to items; the application installs
// it before it loads files that refer to items. Returns nullptr for an unknown id; then
// `explain`, when given, says what is wrong with the id (the load fails with its answer).
using ItemResolver = std::function<engine::Object*(const std::string& id)>;
using ItemExplainer = std::function<std::string(const std::string& id)>;
void SetItemResolver(ItemResolver resolver, ItemExplainer explain = {});

}  // namespace assets
