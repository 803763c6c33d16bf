// The error of authored data that cannot be used: bad YAML, an unknown component type or
// field, a value of the wrong kind, a reference to nothing.
//
//     try { assets::Document::Load("Main"); }
//     catch (const assets::AuthoringError& e) { e.what(); }  // "Main.yaml:12:7: unknown field 'txt' of Label"
//
// The message names the file, the line and column (counted from 1) and what is wrong; the
// three are also readable on their own. Threading: any.
#pragma once

#include <stdexcept>
#include <string>

namespace assets {

class AuthoringError : public std::runtime_error {
public:
    // `line` and `column` count from 1; 0 when unknown (the message then leaves them out).
    AuthoringError(std::string file, int line, int column, const std::string& problem);

    const std::string& File() const { return file; }
    int Line() const { return line; }
    int Column() const { return column; }
    const std::string& Problem() const { return problem; }

private:
    std::string file;
    int line;
    int column;
    std::string problem;
};

}  // namespace assets
