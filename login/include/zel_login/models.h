/** @file
 * zel_login/models.h - the records that a sign-in fills: authentication
 * result, sites and access nodes, corporate and user configuration, meeting
 * rooms, access numbers and detection tokens.
 *
 * Layout. Every record is a plain C structure with natural alignment; text
 * fields are zero-terminated char arrays whose width includes the zero, so a
 * char[65] field holds at most 64 characters. A field marked "bool" is a
 * uint32_t holding 1 or 0. The layout is fixed: fields are never reordered.
 *
 * Ownership. The module allocates LOGIN_S_AUTH_RESULT zero-filled, fills it
 * and hands it to the callbacks as an event body; it is valid only during the
 * callback. The few heap members below belong to the record and are released
 * by the module after the callbacks, each with the allocator that made it
 * ("adapter" = the OS adapter's zero-filling allocator, "C heap" = calloc and
 * free); passwords and tokens are wiped before release. Copy what you keep.
 */
#ifndef ZEL_LOGIN_MODELS_H
#define ZEL_LOGIN_MODELS_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/** @name Capacities of the fixed tables
 * @{ */
#define LOGIN_MAX_SITE_NUM 10          /**< LOGIN_S_AUTH_RESULT.siteInfo */
#define LOGIN_MAX_MEDIA_NODE_NUM 10    /**< LOGIN_S_SITE_INFO.mediaAccessNode */
#define LOGIN_MAX_RELATION_STRATEGY 10 /**< LOGIN_S_SITE_INFO.relationAccessStrategyNameList */
#define LOGIN_MAX_DETECT_URI_NUM 64    /**< LOGIN_S_SERVICE_ACCESS_NODE.mmrDetectionGroup */
#define LOGIN_MAX_DETECT_TOKEN_NUM 10  /**< LOGIN_S_DETECT_TOKEN_LIST.tokenInfo */
/** @} */

/* ---- sites and access nodes ------------------------------------------ */

/** One probe target of a service access node ("mmrDetectionGroup" element). */
typedef struct {
    char name[65];    /**< 65 incl. NUL: "name" */
    char uri[32];     /**< 32 incl. NUL: "uri" */
    char uriIpv6[65]; /**< 65 incl. NUL: "uriIpv6" */
    uint16_t latency; /**< low 16 bits of the integer "latency"; 0 when absent */
} LOGIN_S_DETECT_URI;

/** Addresses of the services of one site. */
typedef struct {
    char globalConfUri[256];               /**< 256 incl. NUL */
    char confType[256];                    /**< 256 incl. NUL */
    char oneboxAddressUri[256];            /**< 256 incl. NUL */
    char pushGwUri[256];                   /**< 256 incl. NUL */
    char httpProxyUri[256];                /**< 256 incl. NUL; may be replaced by the first region proxy */
    char httpProxyUriIpv6[256];            /**< 256 incl. NUL; bracketed; only with IPv6 on */
    char backHttpProxyUri[256];            /**< 256 incl. NUL */
    char backHttpProxyUriIpv6[256];        /**< 256 incl. NUL; bracketed; only with IPv6 on */
    char guaranteeHttpProxyIpv4[256];      /**< 256 incl. NUL */
    char guaranteeHttpProxyIpv6[256];      /**< 256 incl. NUL; bracketed; only with IPv6 on */
    char httpProxyDomain[256];             /**< 256 incl. NUL */
    char rtcUri[256];                      /**< 256 incl. NUL */
    char detectionUri[256];                /**< 256 incl. NUL */
    char detectionAuthToken[65];           /**< 65 incl. NUL; secret */
    int32_t detectionAuthTokenValidPeriod; /**< "detectionAuthTokenValidPeriod" */
    char detectionAuthPara[129];           /**< 129 incl. NUL */
    LOGIN_S_DETECT_URI mmrDetectionGroup[LOGIN_MAX_DETECT_URI_NUM]; /**< "mmrDetectionGroup" */
    int32_t privateLineLatency;                                     /**< "privateLineLatency" */
    char globalProxyAddrs[256];    /**< 256 incl. NUL; "a:port;b:port", default port 443 */
    char regionProxyAddrs[256];    /**< 256 incl. NUL; default port 8443 */
    char httpProxyAddrs[256];      /**< 256 incl. NUL */
    char yrnProxyAddrs[256];       /**< 256 incl. NUL */
    char regionName[65];           /**< 65 incl. NUL */
    uint32_t confCtrlProxyFlag;    /**< bool: httpProxyUri was replaced by a region proxy */
    uint32_t confMngAddrFlag;      /**< set by the address bookkeeping */
    char confMngAddr[256];         /**< 256 incl. NUL; set by the address bookkeeping */
    char websocketUri[256];        /**< 256 incl. NUL; ";"-joined with the IPv6 address */
    char websocketProxyAddrs[256]; /**< 256 incl. NUL; default port 443 */
    uint32_t websocketProxyFlag;   /**< bool: websocketUri was replaced by a proxy */
} LOGIN_S_SERVICE_ACCESS_NODE;

/** One SBC of a site, for SIP and media. */
typedef struct {
    char sbcName[256];       /**< 256 incl. NUL */
    char sbcId[128];         /**< 128 incl. NUL */
    char sipUri[256];        /**< 256 incl. NUL */
    char svnUri[256];        /**< 256 incl. NUL */
    uint32_t siptlsIsActive; /**< bool */
    char sipTlsUri[256];     /**< 256 incl. NUL */
    uint32_t srtpIsActive;   /**< bool */
    char msUri[256];         /**< 256 incl. NUL */
    char sbcType[64];        /**< 64 incl. NUL */
} LOGIN_S_MEDIA_ACCESS_NODE;

/** One service site with its access strategy. */
typedef struct {
    char siteId[65];                               /**< 65 incl. NUL */
    char siteName[32];                             /**< 32 incl. NUL */
    uint32_t priority;                             /**< "priority" */
    char accessStrategyName[65];                   /**< 65 incl. NUL */
    LOGIN_S_SERVICE_ACCESS_NODE serviceAccessNode; /**< the site's service access node */
    uint32_t num_of_media_node;                    /**< entries of mediaAccessNode read, 0..10 */
    LOGIN_S_MEDIA_ACCESS_NODE mediaAccessNode[LOGIN_MAX_MEDIA_NODE_NUM];  /**< the media access nodes,
                                                                             num_of_media_node of them read */
    char nearbyMediaNodeName[64];                                         /**< 64 incl. NUL */
    char relationAccessStrategyNameList[LOGIN_MAX_RELATION_STRATEGY][65]; /**< 65 incl. NUL each */
    uint32_t relationStrategyNum; /**< entries of the name list, 0..10 */
} LOGIN_S_SITE_INFO;

/** The detection token of one site (answer to LOGIN_E_REFRESH_DETECT_TOKEN). */
typedef struct {
    char siteId[65];     /**< 65 incl. NUL */
    char authToken[65];  /**< 65 incl. NUL; secret */
    char authPara[129];  /**< 129 incl. NUL */
    int32_t validPeriod; /**< "validPeriod" */
} LOGIN_S_DETECT_TOKEN_INFO;

/** Body of LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT. No heap members. */
typedef struct {
    uint32_t tokenNum;                                               /**< entries of tokenInfo read, 0..10 */
    LOGIN_S_DETECT_TOKEN_INFO tokenInfo[LOGIN_MAX_DETECT_TOKEN_NUM]; /**< the tokens, tokenNum of them read */
} LOGIN_S_DETECT_TOKEN_LIST;

/* ---- corporate configuration ----------------------------------------- */

/** One element of "corpCfg"."paramList", kept whatever the key. */
typedef struct {
    char paramKey[128];   /**< 128 incl. NUL */
    char paramValue[256]; /**< 256 incl. NUL */
} LOGIN_S_CORP_PARAM;

/** One member of the video-quality bandwidth object. */
typedef struct {
    char bandwidthKey[128]; /**< 128 incl. NUL: member name */
    int32_t bandwidthValue; /**< member value when an integer, else 0 */
} LOGIN_S_VIDEO_BANDWIDTH;

/** Conference-control parameters ("appConfCtrlPara"). */
typedef struct {
    uint32_t enableRequestAnnotation; /**< bool */
    char mediaTransMode[16];          /**< 16 incl. NUL */
    int32_t tcp2udpVersionConfig;     /**< "tcp2udpVersionConfig" */
    int32_t udpDetectInterval;        /**< "udpDetectInterval" */
} LOGIN_S_APP_CONF_CTRL_PARA;

/** The switches of the user's corporation. */
typedef struct {
    uint32_t enableConfCall;                 /**< bool */
    uint32_t enableRecordCapability;         /**< bool */
    uint32_t enableSms;                      /**< bool */
    uint32_t enableLive;                     /**< bool */
    uint32_t enablePstn;                     /**< bool */
    uint32_t enableCloudDisk;                /**< bool */
    uint32_t enableUc;                       /**< bool */
    uint32_t enableAiMinutes;                /**< bool */
    uint32_t num_of_sensitive_word;          /**< entries of sensitiveWords */
    char **sensitiveWords;                   /**< heap: adapter array of adapter texts (a slot may be null) */
    int32_t networkMode;                     /**< 0..4 */
    int32_t videoType;                       /**< "videoType" */
    int32_t confMode;                        /**< 5 or 1 */
    char rtcAppId[128];                      /**< 128 incl. NUL */
    int32_t mediaPort1;                      /**< default 10002 */
    int32_t mediaPort2;                      /**< default 443 */
    char pstnNumber[256];                    /**< 256 incl. NUL */
    uint32_t supportWaitingRoom;             /**< bool */
    uint32_t supportVad;                     /**< bool */
    uint32_t paramNum;                       /**< entries of paramList */
    LOGIN_S_CORP_PARAM *paramList;           /**< heap: adapter, paramNum entries */
    char corpName[256];                      /**< 256 incl. NUL */
    uint32_t shareProgrameType;              /**< bool */
    uint32_t enableDetectMaxBWE;             /**< bool */
    uint32_t dataConfPncTypeV2;              /**< 1 for "HRTPV2" or "HRTP" */
    int32_t maxBitrateValue;                 /**< "maxBitrateValue" */
    uint32_t barrageSwitch;                  /**< bool */
    int32_t videoQuality;                    /**< "quality" of the video-quality parameter */
    uint32_t videoBandwidthNum;              /**< entries of videoBandwidth */
    LOGIN_S_VIDEO_BANDWIDTH *videoBandwidth; /**< heap: adapter, videoBandwidthNum entries */
    int32_t mmr720pH264;                     /**< 1024..8192 */
    int32_t mmr720pH265;                     /**< 1024..8192 */
    int32_t mmr1080pH264;                    /**< 4096..12288 */
    int32_t mmr1080pH265;                    /**< 4096..12288 */
    int32_t h265Enable;                      /**< "enable" of the H.265 parameter */
    int32_t delayOfH265ToH264;               /**< "delayOfH265ToH264" of the H.265 parameter */
    int32_t corpVideoType;                   /**< "corpVideoType" */
    uint32_t allowGuestStartConf;            /**< bool */
    int32_t joinBeforeHostTime;              /**< "joinBeforeHostTime" */
    uint32_t corpEnableGuide;                /**< bool */
    int32_t IFrameSendFrequency;             /**< "IFrameSendFrequency" */
    int32_t audioSamplingRateV2;             /**< "audioSamplingRateV2" */
    uint32_t enableShiMoDocsApplication;     /**< bool */
    uint32_t isDisplayShiMoDocument;         /**< bool */
    uint32_t limitThreadSwitch;              /**< bool */
    int32_t EnableReportShareContent;        /**< "EnableReportShareContent" */
    uint32_t corpEnableRealTimeSubtitle;     /**< bool */
    uint32_t enableRequestAnnotation;        /**< bool */
    uint32_t enableFilterMsKeyFrameReq;      /**< bool */
    uint32_t disableD3D9RenderMode;          /**< bool */
    uint32_t disableIncreaseShareFrameRate;  /**< bool */
    uint32_t showAddressBookStructure;       /**< bool */
    uint32_t enableArCall;                   /**< bool */
    uint32_t messageDisplayTime;             /**< "messageDisplayTime" */
    int32_t renderMode;                      /**< default 1 */
    uint32_t enableServerCodecInApp;         /**< bool */
    uint32_t enableServerCodecInSmartRoom;   /**< bool */
    LOGIN_S_APP_CONF_CTRL_PARA appConfCtrlPara; /**< "appConfCtrlPara" */
    uint32_t enableInvitePstnFailReport;        /**< bool */
    uint32_t corpEnableDataconfRTN;             /**< bool */
    uint32_t corpEnableForbidScreenShots;       /**< bool */
    uint32_t enableNewP2P;                      /**< bool */
    uint32_t enableMultiSharingPermission;      /**< bool */
    uint32_t enableConfNss;                     /**< bool */
    uint32_t enableClientRecordInHdCloud;       /**< bool */
    uint32_t enableController;                  /**< bool */
    uint32_t signalProxySwitch;                 /**< bool */
    uint32_t enableProjection;                  /**< bool */
    uint32_t corpEnableSummary;                 /**< bool */
    uint32_t corpDisableConfSchedule;           /**< bool */
    uint32_t corpDisableAddressBook;            /**< bool */
    uint32_t supportCollaborateCapability;      /**< bool */
    uint32_t corpEnableWatermark;               /**< bool */
    uint32_t forceWatermark;                    /**< bool */
    uint32_t corpEnableDataGuardAudio;          /**< bool */
    uint32_t corpEnableDataGuardVideo;          /**< bool */
    char managePortalAddr[256];                 /**< 256 incl. NUL */
    char customDomainList[256];                 /**< 256 incl. NUL */
    uint32_t allDotSwitch;                      /**< bool */
    uint32_t qosDotCap;                         /**< "qosDotCap" */
    uint32_t qosDotFeq;                         /**< "qosDotFeq" */
    uint32_t mediaDotFeq;                       /**< "mediaDotFeq" */
    uint32_t meetingSDKDotSwitch;               /**< bool */
    uint32_t dataDotFeq;                        /**< "dataDotFeq" */
    uint32_t enableSuperResolution;             /**< bool */
    uint32_t corpEnableAiAssistant;             /**< bool */
    uint32_t enableJorvMeetingSpecialV2;        /**< bool */
    uint32_t corpDisableRoomsRecord;            /**< bool */
    uint32_t enableEnvCheck;                    /**< bool */
    uint32_t voiceDamageDetectSimThreshold;     /**< "voiceDamageDetectSimThreshold" */
    uint32_t voiceDamageDetectSimThresholdSet;  /**< bool: the user level gave the threshold */
} LOGIN_S_CORP_CFG_INFO;

/* ---- user configuration: meeting rooms and access numbers ------------ */

/** One virtual meeting room of the user. */
typedef struct {
    char id[128];                  /**< 128 incl. NUL */
    char vmrConfId[32];            /**< 32 incl. NUL */
    char vmrName[512];             /**< 512 incl. NUL */
    char guestpwd[256];            /**< 256 incl. NUL; secret */
    char guestUrl[256];            /**< 256 incl. NUL */
    char hostpwd[256];             /**< 256 incl. NUL; secret */
    char hostUrl[256];             /**< 256 incl. NUL */
    uint32_t startConfWithoutHost; /**< bool */
    uint32_t gustFirstNotice;      /**< bool */
    uint32_t status;               /**< "status" */
    uint32_t vmrMode;              /**< "vmrMode" */
} LOGIN_S_VMR_CFG_INFO;

/** One access number for joining by phone. */
typedef struct {
    char id[128];           /**< 128 incl. NUL */
    char accessNumber[128]; /**< 128 incl. NUL */
    uint32_t authType;      /**< "authType" */
    uint32_t useWildCard;   /**< bool */
    char confIdPrefix[32];  /**< 32 incl. NUL */
} LOGIN_S_ACCESS_NUMBER_CFG_INFO;

/* ---- the authentication result --------------------------------------- */

/**
 * Body of LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT and
 * LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT: tokens, account, SIP data, sites,
 * corporate and user configuration of a sign-in.
 */
typedef struct {
    char accessToken[512];          /**< 512 incl. NUL; secret */
    char name[256];                 /**< 256 incl. NUL: display name */
    char redirectHost[256];         /**< 256 incl. NUL */
    uint32_t authFailPort;          /**< port of the server the sign-in went to (with authFailAddr) */
    char authFailAddr[256];         /**< 256 incl. NUL */
    char userId[128];               /**< 128 incl. NUL */
    int32_t validPeriod;            /**< seconds the access token is valid ("validPeriod") */
    uint32_t isBindPhone;           /**< bool */
    uint32_t freeUser;              /**< bool */
    uint32_t firstLogin;            /**< bool */
    char companyId[64];             /**< 64 incl. NUL */
    uint32_t reserved;              /**< never written; stays 0 */
    char localIp[64];               /**< 64 incl. NUL */
    char impu[128];                 /**< 128 incl. NUL */
    char impi[128];                 /**< 128 incl. NUL */
    uint32_t pwdType;               /**< 1 when "sipInfo"."pwdType" is 0, else 0 */
    char pwd[128];                  /**< 128 incl. NUL; secret */
    char domain[256];               /**< 256 incl. NUL */
    int32_t funcType;               /**< default 5 */
    char funcTypeTerminalScene[16]; /**< 16 incl. NUL */
    uint32_t num_of_site;           /**< entries of siteInfo read, 0..10 */
    LOGIN_S_SITE_INFO siteInfo[LOGIN_MAX_SITE_NUM]; /**< the sites, num_of_site of them read */
    LOGIN_S_CORP_CFG_INFO corpCfg;                  /**< corporate configuration ("corpCfg") */
    uint32_t num_of_vmr;                            /**< entries of vmrCfgList */
    LOGIN_S_VMR_CFG_INFO *vmrCfgList;   /**< heap: adapter, num_of_vmr entries; wiped before release */
    uint32_t onlineLinkageNotification; /**< bool */
    uint32_t serverCodec;               /**< 1 enable, 0 disable */
    uint32_t num_of_access_number;      /**< entries of accessNumberCfgList */
    LOGIN_S_ACCESS_NUMBER_CFG_INFO *accessNumberCfgList; /**< heap: adapter, num_of_access_number entries */
    uint32_t authSn;                                     /**< the sn of the sign-in's parameters */
    char ucloginAccount[128];                            /**< 128 incl. NUL */
    char kelmarAccount[128];                             /**< 128 incl. NUL */
    char password[256];                                  /**< 256 incl. NUL; secret */
    int32_t status;                                      /**< "user"."status" */
    char paidAccount[128];                               /**< 128 incl. NUL */
    char paidPassword[256];                              /**< 256 incl. NUL; secret */
    char authCode[512];                                  /**< 512 incl. NUL; secret */
    char privacyVersion[128];                            /**< 128 incl. NUL */
    uint32_t grayUser;                                   /**< bool */
    char refreshToken[512];                              /**< 512 incl. NUL; secret */
    int64_t refreshValidPeriod;                          /**< "refreshValidPeriod" */
    char authAppInfo[256];                               /**< 256 incl. NUL */
    char bindToken[512];                                 /**< 512 incl. NUL; secret */
    char proxyAccessToken[512];                          /**< 512 incl. NUL; secret */
    char proxyRefreshToken[512];                         /**< 512 incl. NUL; secret */
    int64_t proxyValidPeriod;                            /**< "proxyToken"."validPeriod" */
    char bindName[256];                                  /**< 256 incl. NUL */
    int32_t bindType;                                    /**< "bindInfo"."bindType" */
    int32_t bindStatus;                                  /**< "bindInfo"."bindStatus" */
    int32_t corpType;                                    /**< "user"."corpType" */
    uint32_t hasWebinarVmr;                              /**< bool */
    char thirdAccount[128];                              /**< 128 incl. NUL */
    char appId[128];                                     /**< 128 incl. NUL */
    char authRequestId[33];                              /**< 33 incl. NUL */
    uint32_t detectionSwitch;                            /**< bool */
    uint32_t networkDelay;                               /**< "networkDelay" */
    uint32_t networkJitter;                              /**< "networkJitter" */
    uint32_t networkPacketLossRatio;                     /**< "networkPacketLossRatio" */
    uint32_t mmrProbeLinkage;                            /**< bool */
    char opsUri[256];                                    /**< 256 incl. NUL */
    char weChatName[128];                                /**< 128 incl. NUL */
    int32_t adminType;                                   /**< -1 when absent */
    int32_t userType;                                    /**< -1 when absent */
    int64_t utcTime;                                     /**< "utcTime": the service's time */
    char retryServerAddr[256];                           /**< 256 incl. NUL */
    char *qaxVqeParam;                                   /**< heap: C heap text, media-engine parameters */
    uint32_t firstSuccessLogin;                          /**< bool */
    uint32_t authType;                                   /**< the authentication type of the sign-in */
    uint32_t authResponse;          /**< seconds of "retry-after" of a 429 answer, else 0 */
    char templateRegionName[64];    /**< 64 incl. NUL */
    char srvDomainNameStrategy[10]; /**< 10 incl. NUL */
    uint32_t basicCallAbility;      /**< bool; default 1 with a user configuration */
    uint32_t imDisable;             /**< bool */
    char *jwtToken;                 /**< heap: C heap text; secret, wiped before release */
    char *appCfg;                   /**< heap: C heap text, "termCfg" as compact JSON */
    int32_t switchRegionMode;       /**< "serviceTpSwitch"."switchRegionMode" */
    char oauth2Domain[256];         /**< 256 incl. NUL */
    char thirdUserInfoKey[64];      /**< 64 incl. NUL */
    int32_t expireTime;             /**< "expireTime" */
    int32_t clientAccessMode;       /**< "clientAccessMode" */
    uint32_t signalProxyFlags[3];   /**< 1 when detection switched to a proxy: [0] conference management, [1]
                                       conference control, [2] websocket */
    int32_t localTakeoverMode;      /**< "localTakeoverMode" */
    uint32_t authHttpStatus;        /**< HTTP status of the sign-in answer */
    uint32_t localTakeoverTried;    /**< bool */
    char finalLoginAddr[256];       /**< 256 incl. NUL */
    uint32_t enableEnvCheck;        /**< bool */
    uint32_t enableLiteMode;        /**< bool */
} LOGIN_S_AUTH_RESULT;

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_MODELS_H */
