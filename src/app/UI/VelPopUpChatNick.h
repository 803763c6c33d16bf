// VelPopUpChatNick: the popup in which the user types the chat nickname. The chat popup
// opens it when no nickname is stored and again when the server refuses one.
//
//     AppSettings::PopUpChatNick()->GetNick(false).Take(1).Subscribe([](const std::string& nick) {
//         ... connect with it ...
//     });
//
// It has a prompt, one input field, a line under the field and one button. The button
// closes the popup and can be pressed only while the field holds a nickname a server may
// take (NicknameProblem, with the chat's NickLength); otherwise the line under the field says
// what is wrong with it. The button confirms the nickname. Whatever the field
// holds when the popup has finished hiding (whatever hid it) is stored as the nickname
// (AppSettings::ChatNickName) and then emitted. The field keeps its text between
// openings. From the end of the show until the end of the hide the device back key is off.
//
// Authored fields, required (creation fails with MissingReferenceError otherwise):
// txtMessageInfo (the prompt), txtInputNick, btnClose; optional: txtNickProblem (the line
// under the field).
//
// Threading: main thread only. Lifetime: the stream of GetNick lives as long as the
// component; each opening emits exactly one value, at the end of its hide.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "rx/Subjects.h"

#include <string>

namespace flow {
class Popup;
}
namespace ui {
class Button;
class InputField;
class Label;
}  // namespace ui

namespace Vellor::UI {

class VelPopUpChatNick : public engine::Cloneable<VelPopUpChatNick, Vellor::Holders::UIViewChildAbstract> {
public:
    VelPopUpChatNick() = default;
    // A copy has its own (empty) stream.
    VelPopUpChatNick(const VelPopUpChatNick& other);

    // Sets the prompt (`refusal` when the server gave one, else the in-use one when
    // `isAlreadyInUse`), shows the popup and returns the stream of entered nicknames.
    // `maxLength`: the longest nickname the server takes.
    rx::Observable<std::string> GetNick(bool isAlreadyInUse, const std::string& refusal = {},
                                        std::size_t maxLength = 30);

    void OnFinishShow() override;
    void OnStartHide() override;
    void OnFinishHide() override;
    void RemapReferences(const engine::CloneContext& context) override;

    flow::Popup* Popup();

    engine::Ref<ui::Label> txtMessageInfo;
    engine::Ref<ui::InputField> txtInputNick;
    engine::Ref<ui::Button> btnClose;
    engine::Ref<ui::Label> txtNickProblem;

protected:
    void OnCreate() override;

private:
    rx::Subject<std::string> subject;
    engine::Ref<flow::Popup> popup;
    std::size_t nickLength = 30;
};

}  // namespace Vellor::UI
