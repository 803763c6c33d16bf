/*
 * Gives each engine object an id in a slot table and disposes what is bound to its lifetime.
 * Constructors register; the destructor ends the lifetime first and unregisters last, so Refs
 * still find the object while its disposables run. If EndLifetime ran earlier, the destructor's
 * call does nothing.
 */
#include "engine/Object.h"

#include "engine/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace engine {

ObjectId ObjectDB::Register(Object* object) {
    std::uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    // A reused slot gets a new serial: when object {0, 1} is gone and slot 0 is taken again as {0,
    // 2}, Find with the old id compares 1 with 2 and gives null.
    slots[slot] = {object, nextSerial++};
    ++live;
    return {slot, slots[slot].serial};
}

void ObjectDB::Unregister(ObjectId id) {
    // A stale id must not free the slot again, or two objects could be given the same one.
    if (id.slot >= slots.size() || slots[id.slot].serial != id.serial) return;
    slots[id.slot] = {};
    freeSlots.push_back(id.slot);
    --live;
}

Object::Object() : id(ObjectDB::Register(this)) {}

Object::Object(const Object& other) : id(ObjectDB::Register(this)), objectName(other.objectName) {}

Object::~Object() {
    EndLifetime();
    ObjectDB::Unregister(id);
}

void Object::BindToLifetime(DisposablePtr disposable) {
    if (!disposable) return;
    if (lifetimeEnded) {
        disposable->Dispose();
        return;
    }
    if (lifetime.size() >= compactAt) {
        // Sweeping only at the threshold keeps binding cheap: if 12 of 16 entries survive, the
        // next sweep waits for 24; if 5 survive, for 16.
        std::erase_if(lifetime, [](const DisposablePtr& d) { return d->IsDisposed(); });
        compactAt = std::max<std::size_t>(16, lifetime.size() * 2);
    }
    lifetime.push_back(std::move(disposable));
}

void Object::EndLifetime() {
    if (lifetimeEnded) return;
    lifetimeEnded = true;
    // A disposal may bind more (it sees lifetimeEnded and disposes at once), so walk a
    // moved-out list.
    std::vector<DisposablePtr> bound = std::move(lifetime);
    for (auto& d : bound) {
        // One failing disposal must not keep the others, or the object's end, from running.
        try {
            d->Dispose();
        } catch (const std::exception& e) {
            Log(LogType::Exception, e.what(), "at the end of an object's lifetime");
        } catch (...) {
            Log(LogType::Exception, "unknown failure", "at the end of an object's lifetime");
        }
    }
}

void FailEmptyRef() {
    std::fputs("engine: an empty Ref was dereferenced (its object is gone)\n", stderr);
    std::abort();
}

}  // namespace engine
