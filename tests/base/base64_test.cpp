// Base64 both ways: every length of a last group, and what is no base64.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBackStrictly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x80", 3), "/wCA"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base::EncodeBase64(bytes), text);
    EXPECT_EQ(base::DecodeBase64(text), bytes) << text;
  }
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm 9v", "Zm9v!", "=Zm9"})
    EXPECT_FALSE(base::DecodeBase64(bad)) << bad;
}

}  // namespace
