// login_interface_pairing.cpp - the projection-code and pairing requests (zel_login/pairing.h):
// check, copy, post.
#include "api/login_interface_frame.h"

using namespace login_api;

extern "C" {

// These calls post one pairing or projection request each and hand back the posting helper's
// result. Nearly all pass a caller's record through unread; the projection call logs parts of its
// record first, and the offline authentication sends a bare text.
ZEL_LOGIN_API uint32_t zel_login_get_projection_code(const ProjectionCodeParam *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, "param null!");
    }
    // The token appears by its length only and must stay out of the log. strnlen stops at the end
    // of the array, so a token that fills it without a terminator is still measured within bounds.
    LOG_INFO("server_ip:%.*s server_port:%u mode:%u token.len: %d", FIELD(param->server_uri),
             param->server_port, param->mode, static_cast<int>(strnlen(param->token, sizeof(param->token))));
    return PostRecord(LOGIN_E_GET_PROJECTION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_controller_slider(const ControllerSliderReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_CONTROLLER_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_check_controller_slider(const ControllerSliderCheck *param)
{
    return PostUnchecked(__func__, LOGIN_E_CHECK_CONTROLLER_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_credential(const CredentialReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_CREDENTIAL, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_offline_pair(const OfflinePairReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_OFFLINE_PAIR, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_link_info(const PairLinkReport *param)
{
    return PostUnchecked(__func__, LOGIN_E_REPORT_LINK_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_unbind_pair_link(const PairLinkUnbind *param)
{
    return PostUnchecked(__func__, LOGIN_E_UNBIND_PAIR_LINK, param);
}

ZEL_LOGIN_API uint32_t zel_login_offline_pair_auth(const char *jwt)
{
    // The token text goes out without its terminating zero, so the handler of this request has to
    // work from the body's length.
    return PostText(__func__, LOGIN_E_OFFLINE_PAIR_AUTH, jwt, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_nonce_ticket(const NonceTicketReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_NONCE_TICKET, param);
}

} // extern "C"
