/*
 * Turns YAML nodes into the typed values that component fields need, and keeps the process-wide
 * tables of types that drive this. The header's field templates call the functions in `read`.
 * Plain values and resources are handed on at once, while object paths and catalogue ids are
 * queued on the LoadContext, because their targets may not exist yet. A struct that contains such
 * references reports completion only after the last of them has been filled in. Bad input ends in
 * LoadContext::Fail, which throws an AuthoringError carrying the node's position.
 */
#include "assets/Registry.h"
#include "ui/Theme.h"

#include "assets/AuthoringError.h"
#include "engine/Resources.h"

#include <cxxabi.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace assets {

// ---------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------

namespace {
// Lines count from 1 here, so 0 means the position is unknown and only the file name is given:
// "a.yaml" rather than "a.yaml:3:5".
std::string Place(const std::string& file, int line, int column) {
    if (line <= 0) return file;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}
}  // namespace

// The base class is initialised before the members, so Place still sees the full file name before
// it is moved into `file`. `problem` keeps the bare text without the position.
AuthoringError::AuthoringError(std::string fileName, int lineNumber, int columnNumber, const std::string& what)
    : std::runtime_error(Place(fileName, lineNumber, columnNumber) + ": " + what),
      file(std::move(fileName)),
      line(lineNumber),
      column(columnNumber),
      problem(what) {}

void LoadContext::Fail(const YAML::Node& node, const std::string& problem) const {
    YAML::Mark mark = node.Mark();
    int line = mark.line >= 0 ? mark.line + 1 : 0;
    int column = mark.column >= 0 ? mark.column + 1 : 0;
    throw AuthoringError(fileName, line, column, problem);
}

// A path is either relative to `from` or starts with the name of a root. From Root/Child,
// "../Other" steps up to Root and then searches it for "Other". From a root itself, the same path
// leaves no parent, so "Other" is looked up among the roots. Nothing found gives nullptr, and the
// caller words the error.
engine::SceneObject* LoadContext::Resolve(const std::string& path, engine::SceneObject* from) const {
    if (path == ".") return from;
    std::string_view rest = path;
    if (rest.starts_with("./") || rest.starts_with("../")) {
        engine::Transform* at = from ? from->GetTransform() : nullptr;
        while (at && (rest.starts_with("./") || rest.starts_with("../"))) {
            if (rest.starts_with("../")) {
                at = at->Parent();
                rest.remove_prefix(3);
            } else {
                rest.remove_prefix(2);
            }
        }
        if (!at) {
            // Above a root: the rest names a root of the build.
            if (rest.empty()) return nullptr;
            return Resolve(std::string(rest), nullptr);
        }
        // Only steps were written: "../" alone means the parent and "./" the starting object.
        if (rest.empty()) return at->Owner();
        engine::Transform* found = at->Find(rest);
        return found ? found->Owner() : nullptr;
    }
    std::string_view first = rest.substr(0, rest.find('/'));
    // Roots may share a name. A bare name takes the first match, but for "Root/Child" the search
    // goes on to the next root of that name when this one has no such child.
    for (engine::SceneObject* root : roots) {
        if (root->Name() != first) continue;
        if (first.size() == rest.size()) return root;
        engine::Transform* found = root->GetTransform()->Find(rest.substr(first.size() + 1));
        if (found) return found->Owner();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Registries (process-wide: they describe code, not a run)
// ---------------------------------------------------------------------------------------

namespace {

struct StructType {
    std::string name;
    std::vector<std::pair<std::string, StructFieldReader>> fields;
};
struct EnumType {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
};

// The transparent comparator on `components` allows lookup by string_view without building a
// string. The other two tables are keyed by C++ type, because the readers know the type they fill
// and need its name only for messages.
struct Registries {
    std::map<std::string, ComponentType, std::less<>> components;
    std::unordered_map<std::type_index, StructType> structs;
    std::unordered_map<std::type_index, EnumType> enums;
    ItemResolver items;
    ItemExplainer explainItem;
};

// Built on first use, so the tables exist whichever registration happens to run first.
Registries& Get() {
    static Registries r;
    return r;
}

std::string Known(const std::vector<std::string>& names) {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

}  // namespace

// The first entry of a name wins, so a field added before Include hides an included one of the
// same name. The pointer goes into the `fields` vector and is good only while that is unchanged.
const FieldReader* ComponentType::FindField(std::string_view field) const {
    for (auto& [n, reader] : fields)
        if (n == field) return &reader;
    return nullptr;
}

void RegisterComponentType(ComponentType type) {
    // Copied, not moved, so that the key stays independent of `type`, which is moved in the same
    // call and must keep its own name.
    std::string name = type.name;
    Get().components.insert_or_assign(std::move(name), std::move(type));
}

// Map entries stay in place when others are added, so the pointer survives later registrations.
// Registering the same name again overwrites the entry it points to.
const ComponentType* FindComponentType(std::string_view name) {
    auto& all = Get().components;
    auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
}

// Scans in name order, so a type registered under two names reports the alphabetically first.
std::string NameOfComponentType(std::type_index type) {
    for (auto& [name, t] : Get().components)
        if (t.type == type) return name;
    return {};
}

// The readers are copied, so registering the base again later does not change `into`. They cast
// the component to the type they were written for, which is valid only if the type of `into`
// derives from it. A missing base is an error in the registration code with no place in a YAML
// file, hence logic_error.
void CopyFields(ComponentType& into, std::string_view from) {
    const ComponentType* base = FindComponentType(from);
    if (!base)
        throw std::logic_error("assets: '" + into.name + "' includes '" + std::string(from) +
                               "', which is not registered");
    into.fields.insert(into.fields.end(), base->fields.begin(), base->fields.end());
}

void RegisterStructType(std::type_index type, std::string name,
                        std::vector<std::pair<std::string, StructFieldReader>> fields) {
    Get().structs.insert_or_assign(type, StructType{std::move(name), std::move(fields)});
}

void RegisterEnumType(std::type_index type, std::string name, std::vector<std::pair<std::string, int>> values) {
    Get().enums.insert_or_assign(type, EnumType{std::move(name), std::move(values)});
}

// Both hooks are replaced together, so leaving out `explain` also drops an earlier one.
void SetItemResolver(ItemResolver resolver, ItemExplainer explain) {
    Get().items = std::move(resolver);
    Get().explainItem = std::move(explain);
}

// ---------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------

namespace read {

// Prefers the registered name, since that is the one authors write, and falls back to the C++
// name.
std::string TypeName(std::type_index type) {
    std::string registered = NameOfComponentType(type);
    if (!registered.empty()) return registered;
    if (auto it = Get().structs.find(type); it != Get().structs.end()) return it->second.name;
    int status = 0;
    // The demangler allocates its result with malloc, so it is copied into `out` and then freed.
    // On failure the raw type name is used, and freeing a null pointer does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return out;
}

void FailAt(const YAML::Node& node, LoadContext& ctx, const std::string& problem) { ctx.Fail(node, problem); }

// A missing node counts as null. IsDefined has to be asked first, because querying the type of an
// invalid node throws.
bool IsNull(const YAML::Node& node) { return !node.IsDefined() || node.IsNull(); }

namespace {

// Null is not a scalar, so `~` fails here for booleans and numbers. String tests for null
// beforehand.
const YAML::Node& Scalar(const YAML::Node& node, LoadContext& ctx, const char* expected) {
    if (!node.IsScalar()) ctx.Fail(node, std::string("expected ") + expected);
    return node;
}

// Fails in two ways: a list or map gives "expected a number", and text that does not convert gives
// "expected a number, found 'abc'". Catching the YAML exception is what lets the error carry the
// file position.
template <class T>
T As(const YAML::Node& node, LoadContext& ctx, const char* expected) {
    Scalar(node, ctx, expected);
    try {
        return node.as<T>();
    } catch (const YAML::Exception&) {
        ctx.Fail(node, std::string("expected ") + expected + ", found '" + node.Scalar() + "'");
    }
}

// The size check is what allows callers to index the result directly. Elements go through Number,
// so a bad one is reported at its own position and not at the start of the list.
std::vector<float> Floats(const YAML::Node& node, LoadContext& ctx, std::size_t min, std::size_t max,
                          const char* expected) {
    if (!node.IsSequence() || node.size() < min || node.size() > max)
        ctx.Fail(node, std::string("expected ") + expected);
    std::vector<float> out;
    for (const auto& e : node) out.push_back(static_cast<float>(Number(e, ctx)));
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Bool(const YAML::Node& node, LoadContext& ctx) { return As<bool>(node, ctx, "true or false"); }

// Reads at full width and then checks the range, so 300 for an unsigned 8-bit field is an error
// naming 0..255 instead of wrapping to 44.
long long Integer(const YAML::Node& node, LoadContext& ctx, long long min, long long max) {
    long long v = As<long long>(node, ctx, "a whole number");
    if (v < min || v > max)
        ctx.Fail(node,
                 "the number " + std::to_string(v) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    return v;
}

double Number(const YAML::Node& node, LoadContext& ctx) { return As<double>(node, ctx, "a number"); }

// Null reads as an empty string. Other scalars give their text as written, so an unquoted 12 is
// accepted as "12".
std::string String(const YAML::Node& node, LoadContext& ctx) {
    if (read::IsNull(node)) return {};
    return Scalar(node, ctx, "a text").Scalar();
}

engine::Vector2 Vector2(const YAML::Node& node, LoadContext& ctx) {
    auto f = Floats(node, ctx, 2, 2, "[x, y]");
    return {f[0], f[1]};
}

engine::Vector3 Vector3(const YAML::Node& node, LoadContext& ctx) {
    auto f = Floats(node, ctx, 3, 3, "[x, y, z]");
    return {f[0], f[1], f[2]};
}

engine::Rect Rect(const YAML::Node& node, LoadContext& ctx) {
    auto f = Floats(node, ctx, 4, 4, "[x, y, width, height]");
    return {f[0], f[1], f[2], f[3]};
}

engine::Color Color(const YAML::Node& node, LoadContext& ctx) {
    constexpr const char* expected = "a colour: \"#RRGGBB\", \"#RRGGBBAA\", [r, g, b] or [r, g, b, a] in 0..1";
    if (node.IsScalar()) {
        const std::string& s = node.Scalar();
        // With the length fixed at 7 or 9, the digits after '#' form three or four whole pairs, so
        // s[i + 1] below stays in range. An unquoted '#' starts a YAML comment, so such a value
        // arrives as null and fails in Floats instead.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') ctx.Fail(node, expected);
        float channel[4] = {1, 1, 1, 1};
        // For "#FF8000" the pairs are 255, 128 and 0, giving 1.0, about 0.502 and 0. Alpha has no
        // pair and keeps its initial 1.
        for (std::size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) ctx.Fail(node, expected);
            channel[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return {channel[0], channel[1], channel[2], channel[3]};
    }
    auto f = Floats(node, ctx, 3, 4, expected);
    return {f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f};
}

// When a token is returned, `color` is left untouched, so callers must look at the result first.
int ColorOrToken(const YAML::Node& node, LoadContext& ctx, engine::Color& color) {
    if (!node.IsScalar() || node.Scalar().empty() || node.Scalar()[0] != '$') {
        color = Color(node, ctx);
        return -1;
    }
    const std::string name = node.Scalar().substr(1);
    if (std::optional<int> token = ui::Theme::Find(name)) return *token;
    std::string known;
    for (int i = 0; i < ui::Theme::TOKEN_COUNT; ++i) known += std::string(i ? ", $" : "$") + ui::Theme::TokenName(i);
    ctx.Fail(node, "no theme colour named '" + name + "' (there are " + known + ")");
}

// Registered names are tried before integers. An enumeration that was never registered can still
// be written as a number.
int Enum(const YAML::Node& node, LoadContext& ctx, std::type_index type) {
    auto it = Get().enums.find(type);
    Scalar(node, ctx, "a name");
    const std::string& s = node.Scalar();
    if (it != Get().enums.end())
        for (auto& [name, value] : it->second.values)
            if (name == s) return value;
    try {
        // The integer is not compared with the registered values. A failed conversion is swallowed
        // so that the message below can list the known names.
        return node.as<int>();
    } catch (const YAML::Exception&) {
    }
    std::vector<std::string> names;
    if (it != Get().enums.end())
        for (auto& [name, value] : it->second.values) names.push_back(name);
    ctx.Fail(node, "unknown value '" + s + "' (known: " + Known(names) + ")");
}

engine::Object* Resource(const YAML::Node& node, LoadContext& ctx, ResourceKind kind) {
    if (read::IsNull(node)) return nullptr;
    // Read outside the try block, so a failure here keeps its own message and position instead of
    // being wrapped a second time.
    std::string name = String(node, ctx);
    try {
        switch (kind) {
        case ResourceKind::Sprite:
            return engine::Resources::Load<engine::Sprite>(name);
        case ResourceKind::Texture2D:
            return engine::Resources::Load<engine::Texture2D>(name);
        case ResourceKind::TextAsset:
            return engine::Resources::Load<engine::TextAsset>(name);
        case ResourceKind::VideoClip:
            return engine::Resources::Load<engine::VideoClip>(name);
        }
    } catch (const std::exception& e) {
        ctx.Fail(node, e.what());
    }
    return nullptr;
}

// A null node is accepted immediately, while a path waits for the deferred step. Callers must
// therefore cope with `accept` running either before or after this returns.
void ObjectPath(const YAML::Node& node, LoadContext& ctx, std::type_index wanted,
                std::function<bool(engine::SceneObject*)> accept) {
    if (read::IsNull(node)) {
        accept(nullptr);
        return;
    }
    std::string path = String(node, ctx);
    // Taken now, because relative paths start from the object whose field is being read, and the
    // lookup happens later.
    engine::SceneObject* from = ctx.Object();
    YAML::Node place = node;  // shares the node's data; keeps its mark for the message
    // The context is captured by reference and must outlive the deferred call; everything else is
    // held by value.
    ctx.Defer([&ctx, place, path, from, wanted, accept = std::move(accept)] {
        engine::SceneObject* target = ctx.Resolve(path, from);
        if (!target) ctx.Fail(place, "no object at path '" + path + "'");
        if (!accept(target)) ctx.Fail(place, "the object at '" + path + "' has no " + TypeName(wanted));
    });
}

void Item(const YAML::Node& node, LoadContext& ctx, std::type_index wanted,
          std::function<bool(engine::Object*)> accept) {
    if (read::IsNull(node)) {
        accept(nullptr);
        return;
    }
    std::string id = String(node, ctx);
    YAML::Node place = node;
    ctx.Defer([&ctx, place, id, wanted, accept = std::move(accept)] {
        // Looked up when the deferred step runs, so a resolver installed after the node was read
        // is still found.
        const ItemResolver& resolve = Get().items;
        if (!resolve) ctx.Fail(place, "catalogue item '" + id + "' cannot be looked up: no item resolver is installed");
        engine::Object* item = resolve(id);
        if (!item) {
            const ItemExplainer& explain = Get().explainItem;
            // An empty explanation counts as none, and the general message is used.
            std::string why = explain ? explain(id) : std::string();
            ctx.Fail(place, why.empty() ? "no catalogue item with id '" + id + "'" : why);
        }
        if (!accept(item)) ctx.Fail(place, "catalogue item '" + id + "' is not a " + TypeName(wanted));
    });
}

// Null acts as an empty list: `each` is not called, and the vector codec then hands on an empty
// vector.
void Elements(const YAML::Node& node, LoadContext& ctx, const std::function<void(const YAML::Node&)>& each) {
    if (read::IsNull(node)) return;
    if (!node.IsSequence()) ctx.Fail(node, "expected a list");
    for (const auto& e : node) each(e);
}

// Fields that are not mentioned keep the value already in `target`, and null leaves all of them
// so. An unregistered type fails even for null. Deferred readers write through `target` after this
// returns; the struct codec keeps it alive by owning it in `done`, which the Join copies.
void Struct(const YAML::Node& node, LoadContext& ctx, std::type_index type, void* target,
            const std::function<void()>& done) {
    auto it = Get().structs.find(type);
    if (it == Get().structs.end()) ctx.Fail(node, "values of type " + TypeName(type) + " cannot be authored");
    if (read::IsNull(node)) {
        done();
        return;
    }
    if (!node.IsMap()) ctx.Fail(node, "expected a map of the fields of " + it->second.name);
    // The count starts at 1 so that `done` cannot run midway. With a text and then an object path
    // it goes 1, 2, 1 for the text, 2 for the path, and 1 at Seal; the deferred lookup brings it
    // to 0. Readers share ownership, which keeps the Join alive until then.
    auto join = std::make_shared<Join>(done);
    for (const auto& kv : node) {
        std::string key = kv.first.Scalar();
        const StructFieldReader* reader = nullptr;
        // The loop does not stop at a match, so the last entry of a name wins, unlike in
        // FindField.
        for (auto& [name, r] : it->second.fields)
            if (name == key) reader = &r;
        if (!reader) {
            std::vector<std::string> names;
            for (auto& [name, r] : it->second.fields) names.push_back(name);
            // Reported at the key, so the position points to the unknown name and not its value.
            ctx.Fail(kv.first, "unknown field '" + key + "' of " + it->second.name + " (known: " + Known(names) + ")");
        }
        // Must come before the reader runs, since a plain value calls Done before returning.
        join->Add();
        (*reader)(target, kv.second, ctx, [join] { join->Done(); });
    }
    // Releases the initial count. If nothing was deferred, as with an empty map, `done` runs right
    // here.
    join->Seal();
}

}  // namespace read
}  // namespace assets
