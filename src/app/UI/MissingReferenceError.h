// A widget template lacks a part the widget cannot work without (a label in a text block,
// a raw image in a video block). The message names the widget and the part.
#pragma once

#include <stdexcept>

namespace Vellor::UI {

class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Vellor::UI
