// Base64 on the block coder: round trips, padding, bounds, invalid texts.
#include "commlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string Encode(const std::string &in)
{
    std::vector<char> out(in.size() * 2 + 8);
    uint32_t len = 99;
    EXPECT_EQ(PLX_BASE64Encode(reinterpret_cast<const uint8_t *>(in.data()), static_cast<uint32_t>(in.size()),
                               out.data(), static_cast<uint32_t>(out.size()), &len),
              0u);
    EXPECT_EQ(len, std::strlen(out.data()));
    return std::string(out.data(), len);
}

// Decoded bytes, or "<fail>".
std::string Decode(const std::string &in, uint32_t out_size = 256)
{
    std::vector<uint8_t> out(out_size + 1, 0xEE);
    uint32_t len = 99;
    if (PLX_BASE64Decode(in.data(), static_cast<uint32_t>(in.size()), out.data(), out_size, &len) != 0) {
        EXPECT_EQ(len, 0u);
        return "<fail>";
    }
    EXPECT_EQ(out[out_size], 0xEE) << "wrote past out_size";
    return std::string(reinterpret_cast<char *>(out.data()), len);
}

TEST(CommlibBase64, KnownVectorsAndRoundTrip)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user:p@ss", "dXNlcjpwQHNz"},
    };
    for (const auto &v : vectors) {
        EXPECT_EQ(Encode(v.first), v.second);
        EXPECT_EQ(Decode(v.second), v.first) << v.second; // exact length: padding not counted
    }
    std::string binary;
    for (int i = 0; i < 256; ++i) {
        binary += static_cast<char>(i);
    }
    EXPECT_EQ(Decode(Encode(binary), 300), binary);
}

TEST(CommlibBase64, DecodeAcceptsMissingPaddingAndRejectsBadTexts)
{
    EXPECT_EQ(Decode("Zg"), "f");
    EXPECT_EQ(Decode("Zm8"), "fo");
    const std::string bad[] = {
        "Z",     "Zm9vY",  "Zg=",  "Zg===", "Z===", "Zm9v====", "Zm 9v",
        " Zm9v", "Zm9v\n", "Zm-v", "Zm9v_", "=Zm9", "Zg==Zg==", std::string("Zm\0v", 4)};
    for (const std::string &text : bad) {
        EXPECT_EQ(Decode(text), "<fail>") << text;
    }
}

TEST(CommlibBase64, OutputBoundsAreRespected)
{
    const uint8_t in[] = {'f', 'o', 'o', 'b'}; // "Zm9vYg==", 8 characters
    char out[16];
    uint32_t len = 5;
    EXPECT_NE(PLX_BASE64Encode(in, 4, out, 8, &len), 0u); // no room for the zero
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(PLX_BASE64Encode(in, 4, out, 9, &len), 0u);
    EXPECT_STREQ(out, "Zm9vYg==");

    // The decoded length is 4; the padded block would be 6 bytes.
    EXPECT_EQ(Decode("Zm9vYg==", 3), "<fail>");
    EXPECT_EQ(Decode("Zm9vYg==", 4), "foob");

    EXPECT_NE(PLX_BASE64Encode(nullptr, 3, out, sizeof(out), &len), 0u);
    EXPECT_NE(PLX_BASE64Encode(in, 4, nullptr, 16, &len), 0u);
    EXPECT_NE(PLX_BASE64Encode(in, 4, out, sizeof(out), nullptr), 0u);
    EXPECT_NE(PLX_BASE64Decode(nullptr, 4, reinterpret_cast<uint8_t *>(out), sizeof(out), &len), 0u);
}

TEST(CommlibBase64, DecodeTerminatesTextWhenRoomIsLeft)
{
    uint8_t out[8];
    std::memset(out, 'x', sizeof(out));
    uint32_t len = 0;
    ASSERT_EQ(PLX_BASE64Decode("Zm9v", 4, out, sizeof(out), &len), 0u);
    EXPECT_EQ(len, 3u);
    EXPECT_STREQ(reinterpret_cast<char *>(out), "foo");
}

} // namespace
