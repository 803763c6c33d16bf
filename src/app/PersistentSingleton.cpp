/*
 * Turns a runtime type into the short name that singletons and widget pools put in their scene
 * objects' names.
 */
#include "app/PersistentSingleton.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string PersistentSingletonTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                         &std::free);
    // If demangling fails, the raw name goes through the same cut.
    const std::string full = status == 0 && demangled ? demangled.get() : type.name();
    // The last "::" outside template arguments starts the type's own name.
    std::size_t start = 0;
    // Counts open template brackets, so a::Box<b::C> becomes Box<b::C> and not C>.
    int depth = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i) {
        if (full[i] == '<') ++depth;
        else if (full[i] == '>') --depth;
        else if (depth == 0 && full[i] == ':' && full[i + 1] == ':') start = i + 2;
    }
    return full.substr(start);
}
