/*
 * Checks that the chat nick is stored as Base64 in the preferences and comes back byte for byte,
 * UTF-8 included.
 */
#include "app/AppSettings.h"

#include "engine/Preferences.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>



class ChatNickName : public vtest::FrameFixture {};

TEST_F(ChatNickName, IsStoredAsBase64AndReadsBack) {
    EXPECT_EQ(AppSettings::ChatNickName(), "");  // absent
    AppSettings::ChatNickName("bob");
    EXPECT_EQ(engine::Preferences::GetString("vl.chat.nick"), "Ym9i");
    EXPECT_EQ(AppSettings::ChatNickName(), "bob");
    AppSettings::ChatNickName("Zo\xC3\xAB-\xD0\x91");
    EXPECT_EQ(AppSettings::ChatNickName(), "Zo\xC3\xAB-\xD0\x91");
}

TEST_F(ChatNickName, ReadsAStoredValueThatIsNotBase64AsEmpty) {
    // Two values have a length that is no multiple of four, one has a character outside the
    // alphabet, and a trailing newline is not forgiven either.
    for (const char* bad : {"bob", "Ym9", "Y*9i", "Ym9i\n"}) {
        engine::Preferences::SetString("vl.chat.nick", bad);
        EXPECT_EQ(AppSettings::ChatNickName(), "") << bad;
    }
}
