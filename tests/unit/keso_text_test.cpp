/*
 * Tables of inputs and expected results fix how the text helpers parse numbers and addresses,
 * including empty, null and out-of-range input. The parsers are expected to clamp or return a
 * fixed value and not to wrap or crash. The memory tests then follow a block from allocation
 * through wiping to release, with null accepted along the way.
 */
#include "keso.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace
{

TEST(KesoText, StrtoulAcceptsAllBasesAndClampsToU32)
{
    // consumed is the distance from the start of the text to the returned end pointer. It includes
    // leading blanks, so "  7 rest" gives 3, and it is 0 when no number was found.
    struct Case {
        const char *text;
        int base;
        uint32_t value;
        size_t consumed;
    };
    const Case cases[] = {
        {"42", 0, 42, 2},
        {"0x1F", 0, 31, 4},
        {"017", 0, 15, 3},
        {"  7 rest", 10, 7, 3},
        {"ff", 16, 255, 2},
        {"4294967295", 0, UINT32_MAX, 10},
        {"4294967296", 0, UINT32_MAX, 10},           // beyond u32: clamped, not wrapped to 0
        {"99999999999999999999", 0, UINT32_MAX, 20}, // beyond unsigned long as well
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        char *end = nullptr;
        EXPECT_EQ(KESO_Strtoul(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    // A non-null dummy value, so the null found afterwards proves that the call wrote to end.
    char *end = reinterpret_cast<char *>(1);
    EXPECT_EQ(KESO_Strtoul(nullptr, &end, 0), 0u);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(KESO_Strtoul("12", nullptr, 0), 12u);
}

TEST(KesoText, StrToIntReadsLeadingDecimalAndClamps)
{
    struct Case {
        const char *text;
        int32_t value;
    };
    // Base 10 throughout: "0x10" stops at the x and gives 0, where the base 0 parser above would
    // read hexadecimal.
    const Case cases[] = {
        {"120", 120},
        {" -5", -5},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x10", 0},
        {nullptr, 0},
        {"2147483647", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESO_StrToInt(c.text), c.value) << (c.text ? c.text : "(null)");
    }
}

TEST(KesoText, IsDomainTellsNamesFromLiterals)
{
    struct Case {
        const char *host;
        uint32_t domain;
    };
    // Text that merely resembles an address counts as a name: three parts, a part above 255,
    // brackets around something other than IPv6, or an empty zone after the percent sign. Empty
    // and null hosts give 0, like literals.
    const Case cases[] = {
        {"meet.example.com", 1},
        {"localhost", 1},
        {"1.2.3", 1},
        {"256.1.1.1", 1},
        {"[example.com]", 1},
        {"fe80::1%", 1},
        {"10.0.0.1", 0},
        {"::1", 0},
        {"2001:db8::8a2e:370:7334", 0},
        {"[::1]", 0},
        {"[2001:db8::1]", 0},
        {"fe80::1%eth0", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESO_IsDomain(c.host), c.domain) << (c.host ? c.host : "(null)");
    }
}

TEST(KesoText, InetAddrGivesNetworkOrderOrAllOnes)
{
    // In memory the bytes are 7F 00 00 01, whatever the byte order of the machine.
    EXPECT_EQ(KESO_InetAddr("127.0.0.1"), htonl(0x7F000001u));
    EXPECT_EQ(KESO_InetAddr("10.1.2.3"), htonl(0x0A010203u));
    // Exactly four parts are needed; the short form "1.2.3", which the classic inet_addr accepts,
    // is refused.
    for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "host", "::1", "300.1.1.1"}) {
        EXPECT_EQ(KESO_InetAddr(bad), 0xFFFFFFFFu) << bad;
    }
    EXPECT_EQ(KESO_InetAddr(nullptr), 0xFFFFFFFFu);
}

TEST(KesoMem, AllocatorZeroFillsAndFreeClearsThePointer)
{
    auto *block = static_cast<unsigned char *>(KESO_MemMallocSetNull(4096));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }
    // Takes the address of the pointer, since it has to clear the caller's variable as well as
    // free the block.
    KESO_MemFreeSetNull(&block);
    EXPECT_EQ(block, nullptr);
    KESO_MemFreeSetNull(&block); // a second free-and-clear is harmless
    KESO_MemFreeSetNullD(nullptr, __LINE__, __FILE__);

    void *empty = KESO_MemMallocSetNull(0); // null would read as a failure
    EXPECT_NE(empty, nullptr);
    KESO_MemFree(empty);
}

TEST(KesoMem, StrDupCopiesAndSecureZeroWipes)
{
    char *copy = KESO_StrDup("secret-token");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "secret-token");
    // The length is taken before the wipe; afterwards strlen would give 0.
    KESO_SecureZero(copy, std::strlen(copy));
    // Compares all 12 characters by explicit length, because as a C string the wiped copy would
    // look empty after its first byte alone.
    EXPECT_EQ(std::string(copy, 12), std::string(12, '\0'));
    KESO_MemFreeSetNull(&copy);
    EXPECT_EQ(KESO_StrDup(nullptr), nullptr);
    KESO_SecureZero(nullptr, 16);
}

} // namespace
