// Typed failures of the reactive layer.
//
//   InvalidOperationError  the operation cannot run in the current state (a sequence that
//                          ended without the value First() needs, a pool whose factory made
//                          nothing)
//   ObjectDisposedError    the object was disposed and refuses further work (a pool)
//   ArgumentError          an argument the operation cannot work with (an absent instance, a
//                          count below one)
//
// Threading: plain exception types.
#pragma once

#include <stdexcept>
#include <string>

namespace rx {

class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ObjectDisposedError : public InvalidOperationError {
public:
    using InvalidOperationError::InvalidOperationError;
};

class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace rx
