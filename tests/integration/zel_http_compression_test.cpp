// Compressed answers: the transfer library asks for them on every exchange
// and hands over the decoded body, the answer cap holds for the decoded size,
// a body that does not decode is a defined failure, and a sign-in reads the
// same record whether its answers travelled compressed or not.
#include "quorvel_right_signin.h"
#include "sim_compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace zeltest
{
namespace
{

constexpr const char *kTokenPath = "/v1/usg/acs/login/sc";

// One blocking exchange with verification on; frees what the library hands out.
struct Exchange {
    tagHTTP_REQUEST r{};
    HTTP_TLS_PARAM_S tls{};

    Exchange(const std::string &url, const std::string &ca)
    {
        std::snprintf(r.url, sizeof(r.url), "%s", url.c_str());
        std::snprintf(tls.ca_cert_path, sizeof(tls.ca_cert_path), "%s", ca.c_str());
        r.method = ZEL_HTTP_METHOD_GET;
        tls.verify_mode = 1;
        tls.verify_server_mode = 1;
        r.tls = &tls;
        r.request_timeout = 20;
    }
    ~Exchange()
    {
        zel_http_free(r.resp_body);
        zel_http_free(r.resp_headers);
    }
    uint32_t Run() { return zel_http_syn_send_ex(&r, 0); }
    std::string Body() const
    {
        return r.resp_body ? std::string(r.resp_body, r.resp_body_len) : std::string();
    }
};

size_t HeaderCount(const zelsim::LoggedRequest &request, const char *name)
{
    size_t n = 0;
    for (const auto &h : request.headers) {
        n += strcasecmp(h.first.c_str(), name) == 0 ? 1 : 0;
    }
    return n;
}

// A body already encoded: the server sends it as it is.
zelsim::Reply Encoded(const std::string &encoding, const std::string &body)
{
    zelsim::Reply reply = Json(200, body);
    reply.content_encoding = encoding;
    return reply;
}

zelsim::Reply GzipOf(const std::string &piece, size_t times)
{
    std::string packed;
    EXPECT_TRUE(zelsim::CompressRepeated("gzip", piece, times, &packed));
    return Encoded("gzip", packed);
}

// Peak resident memory of this process, in bytes, since the last reset.
size_t PeakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The record without what differs from one sign-in to the next: the heap
// pointers and the request id of the send.
std::vector<uint8_t> ComparableRecord(const RecordedEvent &event)
{
    LOGIN_S_AUTH_RESULT record = event.As<LOGIN_S_AUTH_RESULT>();
    record.vmrCfgList = nullptr;
    record.accessNumberCfgList = nullptr;
    record.qaxVqeParam = nullptr;
    record.jwtToken = nullptr;
    record.appCfg = nullptr;
    record.corpCfg.sensitiveWords = nullptr;
    record.corpCfg.paramList = nullptr;
    record.corpCfg.videoBandwidth = nullptr;
    std::memset(record.authRequestId, 0, sizeof(record.authRequestId));
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof(record));
}

class CompressionTest : public SignInTest
{
  protected:
    std::string Url(const std::string &path) const { return gateway_->Url(path); }
    const std::string &Ca() const { return gateway_->ca_file(); }
};

TEST_F(CompressionTest, AnswersTravelCompressedAndArriveDecoded)
{
    const std::string data = ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json");
    ASSERT_GT(data.size(), 100000u);
    gateway_->SetCase("GET", "/big", Json(200, data));
    gateway_->SetCase("GET", "/small", Json(200, "{\"ok\":true}"));

    Exchange big(Url("/big"), Ca());
    ASSERT_EQ(big.Run(), 0u);
    EXPECT_EQ(big.Body(), data);
    Exchange small(Url("/small"), Ca());
    ASSERT_EQ(small.Run(), 0u);
    EXPECT_EQ(small.Body(), "{\"ok\":true}");

    // The caller's own header goes out alone, and its answer is decoded too.
    tagHTTP_HEADER own{};
    std::snprintf(own.name, sizeof(own.name), "Accept-Encoding");
    std::snprintf(own.value, sizeof(own.value), "gzip");
    Exchange asked(Url("/big"), Ca());
    asked.r.headers = &own;
    asked.r.header_count = 1;
    ASSERT_EQ(asked.Run(), 0u);
    EXPECT_EQ(asked.Body(), data);

    gateway_->SetCompression(false);
    Exchange plain(Url("/big"), Ca());
    ASSERT_EQ(plain.Run(), 0u);
    EXPECT_EQ(plain.Body(), data);

    const auto log = gateway_->Requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(log[0].answer_encoding, "gzip");
    EXPECT_LT(log[0].answer_wire_bytes, data.size() / 4);
    EXPECT_EQ(log[1].answer_encoding, "") << "small answers travel as they are";
    EXPECT_EQ(HeaderCount(log[2], "Accept-Encoding"), 1u);
    EXPECT_EQ(log[2].Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(log[2].answer_encoding, "gzip");
    EXPECT_EQ(log[3].answer_encoding, "");
    EXPECT_EQ(log[3].answer_wire_bytes, data.size());
}

TEST_F(CompressionTest, TheCapHoldsForTheDecodedSizeAndDropsTheCutBody)
{
    const size_t cap = ZEL_HTTP_ANSWER_CAP;
    const std::string mib(1u << 20, 'a');
    gateway_->SetCompression(false); // the plain row travels as it is
    struct Row {
        const char *what;
        zelsim::Reply reply;
        uint32_t result;
    } rows[] = {
        {"decodes to exactly the cap", GzipOf(mib, cap / mib.size()), 0},
        {"decodes to 256 MiB from a few hundred KB", GzipOf(mib, 256), ZEL_HTTP_E_TOO_LARGE},
        {"17 MiB as it is", Json(200, std::string(17u << 20, 'b')), ZEL_HTTP_E_TOO_LARGE},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        gateway_->SetCase("GET", "/answer", row.reply);
        row.reply = zelsim::Reply(); // the server keeps its own copy
        ResetPeakResident();
        const size_t before = PeakResident();
        Exchange e(Url("/answer"), Ca());
        EXPECT_EQ(e.Run(), row.result);
        const size_t growth = PeakResident() - before;
        if (row.result == 0) {
            EXPECT_EQ(e.r.resp_body_len, cap);
            continue;
        }
        EXPECT_EQ(e.r.resp_body, nullptr);
        EXPECT_EQ(zel_http_need_retry(row.result), 0u);
        if (std::strstr(row.what, "256") != nullptr) {
            // Receiving stops at the cap: the peak stays below what holding
            // the decoded body alone would take (sanitizer shadow included).
            EXPECT_LT(growth, size_t{256} << 20);
        }
    }
}

TEST_F(CompressionTest, ABodyThatDoesNotDecodeIsAFailureNotRetried)
{
    gateway_->SetCase("GET", "/corrupt", Encoded("gzip", std::string(4096, 'x')));
    Exchange e(Url("/corrupt"), Ca());
    const uint32_t ret = e.Run();
    EXPECT_EQ(ret, uint32_t{ZEL_HTTP_E_FAILED});
    EXPECT_EQ(zel_http_need_retry(ret), 0u);
}

TEST_F(CompressionTest, SignInReadsTheSameRecordCompressedOrNot)
{
    const std::string token = ReadFile(ZEL_SIM_DATA_DIR "/auth_token.json");
    const std::string data = ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json");
    ServeAllTokenPaths(*gateway_, Json(200, token));
    gateway_->SetCase("GET", kUserDataPath, Json(200, data));
    auto p = Param(0);
    std::strcpy(p->account, "alice");
    std::strcpy(p->password, "pw");
    p->keep_server = 1; // the answer turns take-over mode on; stay on this gateway

    const RecordedEvent compressed = SignIn(*p);
    ASSERT_EQ(compressed.param1, 0u);
    gateway_->SetCompression(false);
    const RecordedEvent plain = SignIn(*p);
    ASSERT_EQ(plain.param1, 0u);
    EXPECT_TRUE(ComparableRecord(compressed) == ComparableRecord(plain));

    const auto log = gateway_->Requests();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(log[i].path);
        EXPECT_EQ(HeaderCount(log[i], "Accept-Encoding"), 1u);
        EXPECT_EQ(log[i].answer_encoding, i < 2 ? "gzip" : "");
    }
    std::cout << "sign-in answers on the wire: token " << log[0].answer_wire_bytes << " B gzip / "
              << log[2].answer_wire_bytes << " B plain, service data " << log[1].answer_wire_bytes
              << " B gzip / " << log[3].answer_wire_bytes << " B plain\n";
}

TEST_F(CompressionTest, SignInWithABadOrOversizedCompressedAnswerEndsOnceWithItsCode)
{
    const std::string mib(1u << 20, ' ');
    const struct {
        const char *what;
        bool token; // the token answer, else the service data
        zelsim::Reply reply;
        uint32_t code;
    } rows[] = {
        {"token answer does not decode", true, Encoded("gzip", std::string(2048, 'x')),
         LOGIN_E_ERR_HTTP_FAILED},
        {"service data past the cap", false, GzipOf(mib, 32), LOGIN_E_ERR_MSG_TOO_LARGE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ServeSignIn(*gateway_);
        if (row.token) {
            ServeAllTokenPaths(*gateway_, row.reply);
        } else {
            gateway_->SetCase("GET", kUserDataPath, row.reply);
        }
        auto p = Param(0);
        std::strcpy(p->account, "alice");
        std::strcpy(p->password, "pw");
        EXPECT_EQ(SignIn(*p).param1, row.code);
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT), signIns_);
    }
}

} // namespace
} // namespace zeltest
