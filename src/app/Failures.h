// Typed failures of the application's utilities.
//
// FormatError: text that should hold a value in a fixed form does not (bad Base64, a
// number that does not parse). ArgumentError: an argument the operation cannot work with
// (a duplicate key, an empty array to draw from, a count below zero).
//
// Both carry a fixed, readable message; callers that read outside input catch them and
// keep their state as it was.
#pragma once

#include <stdexcept>
#include <string>

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
