// SPDX-License-Identifier: MIT
#include "app/argument_text.h"

#include <gtest/gtest.h>

#include <string>

namespace skitter {
namespace {

// Bytes through QString and back, and as a message shows them.
TEST(ArgumentText, BytesComeBackUnchangedAndShowEscaped) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"game.rec", "game.rec"},
        {"sp\xc3\xa4l \xe2\x82\xac \xf0\x9f\x8e\xb2.rec",
         "sp\xc3\xa4l \xe2\x82\xac \xf0\x9f\x8e\xb2.rec"},
        {"game\xff.rec", "game\\xff.rec"},
        {"\xc3", "\\xc3"},                            // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                   // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate written out
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"a\x1b[31mb\n\x7f", "a\\x1b[31mb\\x0a\\x7f"},
        {"\xc2\x85", "\\xc2\\x85"}, // a control of the second range
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argumentBytes(argumentText(c.bytes)), c.bytes) << printable(c.bytes);
        EXPECT_EQ(printable(c.bytes), c.shown);
    }
    // Valid text reads as that text.
    EXPECT_EQ(argumentText("sp\xc3\xa4l"), QStringLiteral("sp\u00e4l"));
}

} // namespace
} // namespace skitter
