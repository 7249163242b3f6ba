// Whole JSON command texts through the service's OnRecvMsg, with every C
// function of the command table replaced by a stub that only counts: no
// file, thread or request. Promises: no crash, at most one reply per text,
// each reply a JSON object, and none for a text that is not a JSON object.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "service/service_commands.h"
#include "service/zel_service.h"

namespace
{

uint32_t g_calls = 0;

template <typename... Args> uint32_t Count(Args...)
{
    g_calls++;
    return 0;
}

const ServiceLoginCalls kStubs = {
    Count<const LOGIN_S_CHANGE_PWD_PARAM *>,
    Count<const char *, int32_t, const char *>,
    Count<LoginNotifyCallback>,
    Count<uint32_t, int32_t, uint32_t, const char *>,
    [] { g_calls++; },
    Count<const char *>,
    Count<const InitParam *>,
    Count<const HttpProxyParam *>,
    Count<const ProjectionCodeParam *>,
    Count<uint32_t, int32_t, uint32_t, const char *>,
    Count<const TlsParam *>,
    Count<const LOGIN_S_CONFINFO_PARAM *>,
    Count<const LOGIN_S_RANDOM_PARAM *>,
    Count<>,
    Count<const LOGIN_S_VERSION_QUERY_PARAM *>,
    Count<const LOGIN_S_DOWNLOAD_PARAM *>,
    Count<uint32_t>,
    Count<const LOGIN_S_UPLOAD_INFO_PARAM *>,
    Count<const LOGIN_S_YRN_CONFIG_PARAM *>,
    Count<>,
    Count<>,
    [](char (&out)[128]) { std::strcpy(out, "fuzz"); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (ServiceSetCallsForTest(&kStubs), true);
    (void)installed;
    static std::shared_ptr<zelLoginService> service = std::make_shared<zelLoginService>();

    const std::string text(reinterpret_cast<const char *>(data), size);
    service->OnRecvMsg(text.c_str());

    int replies = 0;
    while (char *reply = service->Async().TakeOutbound()) {
        Json::Value value;
        Require(fuzzcheck::ReadJson(reply, &value));
        Require(value.isObject());
        Require(value.isMember("rsp") && value.isMember("result"));
        ServiceFreeText(reply);
        replies++;
    }
    Require(replies <= 1);
    // The service reads the text up to its first zero, as a C caller hands it over.
    Json::Value request;
    const std::string c_text(text.c_str());
    if (replies == 1) {
        Require(fuzzcheck::ReadJson(c_text, &request) && request.isObject());
    }
    return 0;
}
