// The configuration store: defaults, strings, bytes, bounds, owner callbacks.
#include "zel_cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Checks the configuration store from a single thread: setting items, reading them as bytes or as
// integers, and passing records to a registered owner. A set returns 0 on success, while a get
// returns the number of bytes it copied, so 0 there means that nothing was read. The store is
// shared by the whole process, so the fixture clears it before and after each test.
class ZelCfg : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

TEST_F(ZelCfg, IntItemsReadTheDefaultUntilSet)
{
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1), -1);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_GLOBAL_DETECT_PERIOD, 5), 5);
    // A stored 0 must not be mistaken for a missing item: the read below gives 0 and not the
    // default -1.
    EXPECT_EQ(ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 0), 0u);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1), 0);
    EXPECT_EQ(ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, -7), 0u);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1), -7);
    // An int item is 4 bytes in the byte view as well.
    int32_t raw = 0;
    EXPECT_EQ(ZelGetGlobalCfg(CFG_DEPLOY_MODE, &raw, sizeof(raw)), 4u);
    EXPECT_EQ(raw, -7);
    // An item shorter than an int (the empty string) reads the default.
    ZelSetGlobalCfg(CFG_MAC_ADDRESS, "", 1);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_MAC_ADDRESS, 42), 42);
}

TEST_F(ZelCfg, StringItemsKeepTheirTerminatorAndReplaceWhole)
{
    const char token[] = "eyJhbGciOi.long-token";
    ASSERT_EQ(ZelSetGlobalCfg(CFG_ACCESS_TOKEN, token, sizeof(token)), 0u);
    char buf[CFG_ACCESS_TOKEN_SIZE] = {};
    // The returned size includes the terminator, because the item was stored with sizeof(token).
    EXPECT_EQ(ZelGetGlobalCfg(CFG_ACCESS_TOKEN, buf, sizeof(buf)), sizeof(token));
    EXPECT_STREQ(buf, token);

    // A shorter value replaces the whole item, nothing of the old one stays.
    ASSERT_EQ(ZelSetGlobalCfg(CFG_ACCESS_TOKEN, "ab", 3), 0u);
    // The fill makes untouched bytes visible: three bytes are copied, so buf[3] must still be 'z'.
    std::memset(buf, 'z', sizeof(buf));
    EXPECT_EQ(ZelGetGlobalCfg(CFG_ACCESS_TOKEN, buf, sizeof(buf)), 3u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(buf[3], 'z');

    // Logout writes the empty string: one byte.
    ASSERT_EQ(ZelSetGlobalCfg(CFG_MAC_ADDRESS, "", 1), 0u);
    char mac[CFG_MAC_ADDRESS_SIZE];
    // The fill shows that the single byte of the empty string was really written.
    std::memset(mac, 'q', sizeof(mac));
    EXPECT_EQ(ZelGetGlobalCfg(CFG_MAC_ADDRESS, mac, sizeof(mac)), 1u);
    EXPECT_EQ(mac[0], '\0');
}

TEST_F(ZelCfg, GetCopiesAtMostSizeAndLeavesTheBufferForMissingItems)
{
    ZEL_CFG_LOGIN_INTERRUPT_S rec{};
    rec.interrupt = 1;
    rec.slots[3].handle = 77;
    ASSERT_EQ(ZelSetGlobalCfg(CFG_LOGIN_INTERRUPT, &rec, sizeof(rec)), 0u);

    unsigned char small[8];
    std::memset(small, 0xAB, sizeof(small));
    // The item is larger than 4 bytes, but the result is the number copied and not the size
    // stored.
    EXPECT_EQ(ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, small, 4), 4u);
    // Reading 1 in the first byte relies on interrupt standing at the start of the record and, if
    // it is wider than a byte, on the low byte coming first.
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[4], 0xAB); // nothing past the given size

    ZEL_CFG_LOGIN_INTERRUPT_S back{};
    EXPECT_EQ(ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, &back, sizeof(back)), sizeof(back));
    EXPECT_EQ(back.slots[3].handle, 77u);

    char untouched[16];
    std::memset(untouched, 'u', sizeof(untouched));
    EXPECT_EQ(ZelGetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, untouched, sizeof(untouched)), 0u);
    // The buffer has no terminator, so its length is given explicitly for the comparison.
    EXPECT_EQ(std::string(untouched, sizeof(untouched)), std::string(16, 'u'));
    // The item is set, but without a destination nothing is copied and the result is 0.
    EXPECT_EQ(ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, nullptr, 8), 0u);
}

TEST_F(ZelCfg, RefusesInvalidSets)
{
    EXPECT_NE(ZelSetGlobalCfg(CFG_USER_ID, nullptr, 4), 0u);
    // Two mebibytes are more than the store accepts for an item.
    std::string huge(2 * 1024 * 1024, 'x');
    EXPECT_NE(ZelSetGlobalCfg(CFG_USER_ID, huge.data(), static_cast<uint32_t>(huge.size())), 0u);
    char buf[4] = {'k', 'k', 'k', 'k'};
    // Neither refused set left anything behind: the item still reads as missing and the buffer
    // keeps its content.
    EXPECT_EQ(ZelGetGlobalCfg(CFG_USER_ID, buf, sizeof(buf)), 0u);
    EXPECT_EQ(buf[0], 'k');
}

// Collects what the callback was given. The test passes its address as the user pointer, so no
// global variable is needed.
struct Received {
    int calls = 0;
    uint32_t id = 0;
    ZEL_CFG_TRANSFER_ALERT_S record{};
};

void OnAlert(uint32_t id, const void *record, uint32_t size, void *user)
{
    auto *got = static_cast<Received *>(user);
    ++got->calls;
    got->id = id;
    // The record is copied only if its size matches. Otherwise it stays zeroed, and the test's
    // comparison of the URL fails.
    if (size == sizeof(got->record)) {
        std::memcpy(&got->record, record, size);
    }
    // The owner may use the store from its callback: no lock is held.
    ZelSetGlobalInt32Cfg(CFG_KEYLOG_FUNC_TYPE, 3);
}

TEST_F(ZelCfg, CallbackReachesTheOwnerAndClearForgetsIt)
{
    ZEL_CFG_TRANSFER_ALERT_S alert{};
    std::strcpy(alert.url, "https://127.0.0.1/usg/auth");
    alert.result = 304;
    EXPECT_NE(ZelRunGlobalCfgCallback(CFG_TRANSFER_ALERT, &alert, sizeof(alert)), 0u); // no owner yet

    Received got;
    // The store hands this pointer back on each run, so got has to live until the store is
    // cleared.
    ASSERT_EQ(ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, OnAlert, &got), 0u);
    EXPECT_EQ(ZelRunGlobalCfgCallback(CFG_TRANSFER_ALERT, &alert, sizeof(alert)), 0u);
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.id, static_cast<uint32_t>(CFG_TRANSFER_ALERT));
    EXPECT_STREQ(got.record.url, alert.url);
    EXPECT_EQ(got.record.result, 304u);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_KEYLOG_FUNC_TYPE, 0), 3);

    ZelClearGlobalCfg();
    // The call still goes through the store, but the owner is forgotten, so the count must stay at
    // 1.
    ZelRunGlobalCfgCallback(CFG_TRANSFER_ALERT, &alert, sizeof(alert));
    EXPECT_EQ(got.calls, 1);
    // The value that the callback stored is gone as well: clearing removes items and owners
    // together.
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_KEYLOG_FUNC_TYPE, 0), 0);
}

} // namespace
