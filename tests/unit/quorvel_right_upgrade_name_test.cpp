// The local file name of an upgrade download and the extension of an
// audited image: the server's URL and the application's path decide
// nothing outside their directory.
#include <gtest/gtest.h>

#include <string>

#include "maintenance/quorvel_right_maintenance.h"
#include "zel_login/codes.h"

namespace
{

// Compares the results of two path functions with tables of expected texts. GetWholeLocalFileName
// joins a directory with a name taken from a URL, and LoginAuditExtension takes the part after the
// last dot of a path's file name. Both report through a return value and write to an output the
// caller owns, so each test checks the return first and the text second. The tests share no state
// and can run in any order.
TEST(QuorvelRightUpgradeName, LocalFileNameTable)
{
    struct Case {
        const char *url;
        const char *dir;
        const char *name;
    };
    // A slash in the query, as in "?sig=a/b", starts no name, while "get?name=Fernbrook.apk" gives
    // the value after the equals sign. An empty name, a dot name, a backslash or a line break
    // falls back to DefaultUpgradeFile.tmp and still returns 0.
    const Case cases[] = {
        {"https://h/pkg/client-2.1.deb", "/tmp/up", "/tmp/up/client-2.1.deb"},
        {"https://h/pkg/client.deb", "/tmp/up/", "/tmp/up/client.deb"},
        {"https://h/pkg/client.deb?sig=a/b#frag", "/d", "/d/client.deb"},
        {"https://h/pkg/client.deb#part", "/d", "/d/client.deb"},
        {"https://h/get?name=Fernbrook.apk", "/d", "/d/Fernbrook.apk"},
        {"no-slash-at-all", "/d", "/d/DefaultUpgradeFile.tmp"},
        {"https://h/pkg/", "/d", "/d/DefaultUpgradeFile.tmp"},
        {"https://h/pkg/..", "/d", "/d/DefaultUpgradeFile.tmp"},
        {"https://h/pkg/.", "/d", "/d/DefaultUpgradeFile.tmp"},
        {"https://h/pkg/a\\b.deb", "/d", "/d/DefaultUpgradeFile.tmp"},
        {"https://h/pkg/a\nb.deb", "/d", "/d/DefaultUpgradeFile.tmp"},
        // On Linux a trailing backslash is part of the directory's name.
        {"https://h/f.deb", "/d\\", "/d\\/f.deb"},
    };
    for (const Case &c : cases) {
        char out[256];
        // out is not initialised, so the assertion must end the test before the text is compared
        // if the call fails.
        ASSERT_EQ(GetWholeLocalFileName(c.url, c.dir, out, sizeof(out)), 0u) << c.url;
        EXPECT_STREQ(out, c.name) << c.url;
    }
}

TEST(QuorvelRightUpgradeName, PathThatDoesNotFitIsRefused)
{
    // The directory has 255 characters; "/f.deb" adds 6 and the terminator 1, which makes 262 for
    // a buffer of 256.
    const std::string dir = "/" + std::string(254, 'd');
    // The "x" makes the later check for an empty string prove that the refusal cleared the buffer.
    char out[256] = "x";
    EXPECT_EQ(GetWholeLocalFileName("https://h/f.deb", dir.c_str(), out, sizeof(out)),
              LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_STREQ(out, "");
    // One step inside the limit: 249 + 6 + 1 = 256 fills the buffer exactly.
    const std::string fits = "/" + std::string(248, 'd');
    EXPECT_EQ(GetWholeLocalFileName("https://h/f.deb", fits.c_str(), out, sizeof(out)), 0u);
    EXPECT_EQ(std::string(out), fits + "/f.deb");
}

TEST(QuorvelRightUpgradeName, AuditExtensionIsOfTheFileName)
{
    struct Case {
        const char *path;
        bool ok;
        const char *extension;
    };
    // The dot in "/data/v1.2/photo" belongs to a directory and does not count. "photo." has a dot
    // with nothing after it, which is a success with an empty extension.
    const Case cases[] = {
        {"/img/photo.final.PNG", true, "PNG"},
        {"/data/v1.2/photo", false, ""},
        {"photo", false, ""},
        {"/img/photo.", true, ""},
    };
    for (const Case &c : cases) {
        std::string extension;
        EXPECT_EQ(LoginAuditExtension(c.path, 512, &extension), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(extension, c.extension) << c.path;
        }
    }
    std::string extension;
    // An extension of 64 characters is refused, although the file name does have a dot.
    EXPECT_FALSE(LoginAuditExtension(("/a." + std::string(64, 'x')).c_str(), 512, &extension));
}

} // namespace
