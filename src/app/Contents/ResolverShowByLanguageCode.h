// Whether extended content (pictures and videos, and the button icons and images marked for
// it) may be shown: off when the device's language identifier ("en_GB") is in a list.
//
//     bool show = ResolverShowByLanguageCode::Instance()->IsCanShow();
//
// The list compares whole identifiers, case-sensitively, in the form the device-locale query
// yields (language, underscore, region). The remote promotion configuration may replace it.
//
// Threading: main thread only. The shared instance lives for the rest of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vellor::Contents {

class IResolverShowExtendedContent {
public:
    virtual ~IResolverShowExtendedContent() = default;
    virtual bool IsCanShow() const = 0;
    virtual const std::vector<std::string>& LanguagesForOffContents() const = 0;
    virtual void LanguagesForOffContents(std::vector<std::string> languages) = 0;
};

class ResolverShowByLanguageCode final : public IResolverShowExtendedContent {
public:
    ResolverShowByLanguageCode();

    // The shared resolver, made on first use; every read checks the device locale again.
    static ResolverShowByLanguageCode* Instance();

    bool IsCanShow() const override { return isCanShow; }
    const std::vector<std::string>& LanguagesForOffContents() const override { return _languagesForOffContent; }
    // Stores the list and checks again at once.
    void LanguagesForOffContents(std::vector<std::string> languages) override;

    // Recomputes IsCanShow from the device's language identifier.
    void Check();

private:
    bool isCanShow = false;
    std::vector<std::string> _languagesForOffContent{"en_US", "en_IN", "en_GB"};
};

}  // namespace Vellor::Contents
