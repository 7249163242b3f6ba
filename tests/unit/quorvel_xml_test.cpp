// The conference-parameter readers over the XML layer: nested and flat
// answers, the account, result codes, the template flag, oversized texts,
// hostile documents.
#include <gtest/gtest.h>

#include <string>

#include "plx_xml.h"
#include "readers/quorvel_xml.h"
#include "test_env.h"
#include "zel_login/codes.h"

namespace
{

using zeltest::ReadFixture;

// Feeds XML texts, written inline or read from fixtures, to the conference readers and to the
// PLX_XML functions below them. A reader takes the text and a LOGIN_S_TEMPUSER_INFO, returns 0 or
// an error code and fills the members it is responsible for, so several readers can complete one
// record in turn. The PlxXml tests work one level lower: parse into a tree, find a node by its
// dotted path, read its text, and free the root last.
std::string ConfParam(const std::string &inner)
{
    return "<ConfParam>" + inner + "</ConfParam>";
}

// conf_company_id depends on the template flag: it is filled from the first answer and stays empty
// for the second, whose flag is spelled "TRUE". region_name is filled in both cases.
TEST(QuorvelXml, NestedFormWinsOverFlatAndTemplateNeedsExactTrue)
{
    const std::string nested = ReadFixture("guest/nested.xml");
    LOGIN_S_TEMPUSER_INFO info{};
    ASSERT_EQ(XmlParseBigParamConfInfo(nested.c_str(), &info), 0u);
    EXPECT_STREQ(info.access_code, "+8657188001"); // not the flat "flat-ignored"
    EXPECT_STREQ(info.conf_id, "912345678");
    EXPECT_STREQ(info.conf_pwd, "guest-1234");
    EXPECT_STREQ(info.chairman_pwd, "chair-5678");
    EXPECT_STREQ(info.media_type, "Video");
    EXPECT_EQ(info.user_role, 2u);                // "0x2"
    EXPECT_EQ(info.conf_mode, 5u);                // "rtc2"
    EXPECT_EQ(info.is_live_webinar_audience, 1u); // "True"
    EXPECT_STREQ(info.conf_company_id, "corp-77");
    EXPECT_STREQ(info.region_name, "east");

    const std::string flat = ReadFixture("guest/flat.xml");
    // A second, zeroed record, so that no value left from the nested answer can satisfy the checks
    // on the flat one.
    LOGIN_S_TEMPUSER_INFO plain{};
    ASSERT_EQ(XmlParseBigParamConfInfo(flat.c_str(), &plain), 0u);
    EXPECT_STREQ(plain.access_code, "+8657188002");
    EXPECT_STREQ(plain.conf_id, "987654321");
    // A CDATA section is not searched for tags or entities, so the angle brackets and the
    // ampersand arrive as plain characters.
    EXPECT_STREQ(plain.conf_pwd, "p<w>d&1"); // CDATA
    EXPECT_EQ(plain.conf_mode, 1u);
    EXPECT_EQ(plain.is_live_webinar_audience, 0u);
    EXPECT_STREQ(plain.conf_company_id, ""); // "TRUE" is not the template flag
    EXPECT_STREQ(plain.region_name, "west");
}

TEST(QuorvelXml, AccountAndItsConference)
{
    const std::string xml = ReadFixture("guest/account.xml");
    LOGIN_S_TEMPUSER_INFO info{};
    ASSERT_EQ(XmlParseTempuserAccountInfo(xml.c_str(), &info), 0u);
    EXPECT_STREQ(info.account, "tmp_user_01");
    EXPECT_STREQ(info.password, "tmp-pass-01");
    // The leading zero selects base 8, so "010" is 1 * 8 + 0 = 8 and not ten.
    EXPECT_EQ(info.pwdType, 8u); // octal "010"
    EXPECT_STREQ(info.access_url, "https://sip.example.test");
    EXPECT_STREQ(info.second_access_url, "https://sip2.example.test");
    EXPECT_STREQ(info.conf_id, ""); // the account reader reads only the account
    // The same text and the same record go to a second reader. conf_id was still empty a line
    // earlier, so its value can only come from this call.
    ASSERT_EQ(XmlParseTempuserConfInfo(xml.c_str(), &info), 0u);
    EXPECT_STREQ(info.conf_id, "912345679");
    EXPECT_EQ(info.user_role, 1u);
}

TEST(QuorvelXml, ResultCodesRiseIntoTheServerRange)
{
    struct Case {
        const char *code;
        uint32_t expected;
    };
    // A small code is raised by 100000000: 5 becomes 100000005, and 0x10, which is 16, becomes
    // 100000016. 100000001 is already in the range and stays as it is, and 0 stays 0 because it
    // means success. 99999999999 stops at the largest 32-bit value; wrapped it would have been
    // 1215752191.
    const Case cases[] = {
        {"5", 100000005u},
        {"0", 0u},
        {"0x10", 100000016u},
        {"100000001", 100000001u},
        {"99999999999", 4294967295u}, // clamped, not wrapped
        {"junk", 0u},
    };
    for (const Case &c : cases) {
        const std::string xml =
            ConfParam(std::string("<resultCode>") + c.code + "</resultCode><resultDesc>d</resultDesc>");
        LOGIN_S_TEMPUSER_INFO info{};
        // A code that is no number does not make the reader fail: "junk" returns 0 here and leaves
        // result_code at 0.
        ASSERT_EQ(XmlParseResultCodeAndDesc(xml.c_str(), &info), 0u) << c.code;
        EXPECT_EQ(info.result_code, c.expected) << c.code;
        EXPECT_STREQ(info.result_desc, "d");
    }
}

TEST(QuorvelXml, OversizedTextLeavesItsMemberEmpty)
{
    // The 20-digit id is too long for its member and is dropped whole, not cut to a shorter id.
    // The reader still returns 0 and goes on to the media type.
    const std::string xml = ConfParam("<conf_id>12345678901234567890</conf_id><mediatype>Video</mediatype>");
    LOGIN_S_TEMPUSER_INFO info{};
    ASSERT_EQ(XmlParseBigParamConfInfo(xml.c_str(), &info), 0u);
    EXPECT_STREQ(info.conf_id, "");
    EXPECT_STREQ(info.media_type, "Video");
}

TEST(QuorvelXml, HostileAndBrokenTexts)
{
    LOGIN_S_TEMPUSER_INFO info{};
    EXPECT_EQ(XmlParseResultCodeAndDesc(nullptr, &info), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(XmlParseResultCodeAndDesc("<a/>", nullptr), LOGIN_E_ERR_PARAM_INVALID);
    // An empty text, plain words, an end tag that closes the wrong element and JSON all give the
    // same parse error.
    for (const char *garbage : {"", "not xml", "<ConfParam><resultCode>1</ConfParam>", "{\"json\":1}"}) {
        EXPECT_EQ(XmlParseBigParamConfInfo(garbage, &info), LOGIN_E_ERR_PARSE_FAILED) << garbage;
    }
    std::string deep;
    // Ten thousand open elements go far beyond the depth limit, and the reader reports that as an
    // ordinary parse failure.
    for (int i = 0; i < 10000; ++i) {
        deep += "<e>";
    }
    for (int i = 0; i < 10000; ++i) {
        deep += "</e>";
    }
    EXPECT_EQ(XmlParseResultCodeAndDesc(deep.c_str(), &info), LOGIN_E_ERR_PARSE_FAILED);
    std::string allowed = "<ConfParam>";
    // Counting starts at 1 because ConfParam is the first level; 63 nested elements bring the
    // depth to 64. The result code follows after they are closed, so reading it shows that the
    // parser came through the deep part.
    for (int i = 1; i < 64; ++i) {
        allowed += "<e>";
    }
    for (int i = 1; i < 64; ++i) {
        allowed += "</e>";
    }
    allowed += "<resultCode>7</resultCode></ConfParam>";
    ASSERT_EQ(XmlParseResultCodeAndDesc(allowed.c_str(), &info), 0u); // exactly 64 levels
    EXPECT_EQ(info.result_code, 100000007u);

    // A document type is skipped unread: its entities are never expanded.
    const std::string entity = ReadFixture("guest/entity.xml");
    LOGIN_S_TEMPUSER_INFO kept{};
    ASSERT_EQ(XmlParseResultCodeAndDesc(entity.c_str(), &kept), 0u);
    // The reference comes back as its own characters, so no text can grow through entity
    // expansion.
    EXPECT_STREQ(kept.result_desc, "&boom2;");
    ASSERT_EQ(XmlParseTempuserTemplateInfo(entity.c_str(), &kept), 0u);
    EXPECT_STREQ(kept.region_name, "a&b");
}

TEST(PlxXml, PathNamesTheRootThenFirstChildren)
{
    PLX_XML_NODE *root = nullptr;
    // Two b elements test which one a path picks, c holds its text as CDATA, and d has no text at
    // all.
    ASSERT_EQ(PLX_XML_Parse("<a><b>one</b><b>two</b><c><![CDATA[x]]></c><d/></a>", &root), 0u);
    PLX_XML_NODE *node = nullptr;
    const char *text = nullptr;
    ASSERT_EQ(PLX_XML_GetNodeByUrl(root, "a.b", &node), 0u);
    // No buffer is passed here, and the value comes back as a pointer through the last argument.
    ASSERT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), 0u);
    EXPECT_STREQ(text, "one");
    ASSERT_EQ(PLX_XML_GetNodeByUrl(root, "a.c", &node), 0u);
    ASSERT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), 0u);
    EXPECT_STREQ(text, "x");
    // d exists, so the lookup succeeds and only the request for its text fails. text still pointed
    // at "x" from the step before, so the null checked below shows that the call resets it.
    ASSERT_EQ(PLX_XML_GetNodeByUrl(root, "a.d", &node), 0u);
    EXPECT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), PLX_XML_E_NOTFOUND);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(PLX_XML_GetNodeByUrl(root, "b", &node), PLX_XML_E_NOTFOUND); // the root comes first
    // b is found, but c is its sibling and not its child, so the last step of the path has no
    // match.
    EXPECT_EQ(PLX_XML_GetNodeByUrl(root, "a.b.c", &node), PLX_XML_E_NOTFOUND);
    PLX_XML_FreeNode(root);
}

TEST(PlxXml, TextIsTheFirstTextOrCdataChild)
{
    struct Case {
        const char *xml;
        const char *expected; // null: PLX_XML_E_NOTFOUND
    };
    // Only direct children count: an element before or between texts is skipped, and "inner"
    // belongs to c and not to b. Whichever of text and CDATA comes first wins, and the two are not
    // joined. Text made of blanks alone counts as no text.
    const Case cases[] = {
        {"<a><b>leaf</b></a>", "leaf"},        {"<a><b>first<c/>second</b></a>", "first"},
        {"<a><b><c/>after</b></a>", "after"},  {"<a><b><![CDATA[x]]>y</b></a>", "x"},
        {"<a><b>y<![CDATA[x]]></b></a>", "y"}, {"<a><b><c>inner</c></b></a>", nullptr},
        {"<a><b>  </b></a>", nullptr},
    };
    for (const Case &c : cases) {
        PLX_XML_NODE *root = nullptr;
        ASSERT_EQ(PLX_XML_Parse(c.xml, &root), 0u) << c.xml;
        PLX_XML_NODE *node = nullptr;
        // b exists in each row, so a missing text must show up in the value call and not in the
        // lookup.
        ASSERT_EQ(PLX_XML_GetNodeByUrl(root, "a.b", &node), 0u) << c.xml;
        const char *text = nullptr;
        if (c.expected != nullptr) {
            ASSERT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), 0u) << c.xml;
            EXPECT_STREQ(text, c.expected) << c.xml;
        } else {
            EXPECT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), PLX_XML_E_NOTFOUND) << c.xml;
        }
        PLX_XML_FreeNode(root);
    }
}

// Lookups that switch between parents, missing ones included, and parent
// paths that are prefixes of each other.
TEST(PlxXml, LookupsUnderChangingParents)
{
    PLX_XML_NODE *root = nullptr;
    ASSERT_EQ(PLX_XML_Parse("<a><bb><x>1</x></bb><b><x>2</x><y>3</y></b><c><x>4</x></c></a>", &root), 0u);
    struct Case {
        const char *path;
        const char *expected; // null: no such element
    };
    // The rows run in order on one tree, and the order matters. a.z fails twice in a row before
    // a.c.x has to succeed, and a.b.x is asked again after other parents; a lookup that held on to
    // an earlier parent would answer wrongly. Names are compared whole, so "b" does not match
    // "bb", and the empty step in "a.b..x" matches nothing.
    const Case cases[] = {
        {"a.b.x", "2"}, {"a.bb.x", "1"},    {"a.b.y", "3"}, {"a.z.x", nullptr}, {"a.z.y", nullptr},
        {"a.c.x", "4"}, {"a.c.y", nullptr}, {"a.b.x", "2"}, {"q.b.x", nullptr}, {"a.b..x", nullptr},
    };
    for (const Case &c : cases) {
        PLX_XML_NODE *node = nullptr;
        const char *text = nullptr;
        if (c.expected == nullptr) {
            EXPECT_EQ(PLX_XML_GetNodeByUrl(root, c.path, &node), PLX_XML_E_NOTFOUND) << c.path;
            continue;
        }
        ASSERT_EQ(PLX_XML_GetNodeByUrl(root, c.path, &node), 0u) << c.path;
        ASSERT_EQ(PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text), 0u) << c.path;
        EXPECT_STREQ(text, c.expected) << c.path;
    }
    PLX_XML_FreeNode(root);
}

TEST(PlxXml, SixtyFourLevelsPassAndSixtyFiveDoNot)
{
    for (const unsigned levels : {64u, 65u}) {
        std::string xml;
        for (unsigned i = 0; i < levels; ++i) {
            xml += "<e>";
        }
        for (unsigned i = 0; i < levels; ++i) {
            xml += "</e>";
        }
        // Starts as null because the free below runs after the refused parse too, and must not be
        // handed a stray pointer.
        PLX_XML_NODE *root = nullptr;
        // The expected code follows PLX_XML_MAX_DEPTH, so the two depths lie on either side of the
        // limit only while that constant is 64.
        EXPECT_EQ(PLX_XML_Parse(xml.c_str(), &root), levels <= PLX_XML_MAX_DEPTH ? 0u : PLX_XML_E_DEPTH)
            << levels;
        PLX_XML_FreeNode(root);
    }
}

} // namespace
