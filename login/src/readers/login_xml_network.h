// login_xml_network.h - readers of the region and device-resource answers.
//
// Threads: the region reader runs on the worker or the transfer thread, the
// device-resource reader on the transfer thread; neither keeps state.
#pragma once

#include <cstdint>

#include "zel_login/network.h"

// Where the region answer keeps its members.
enum : uint32_t {
    LOGIN_REGION_FORM_TOP = 0, // "region_ip" and "uuid" at the top level
    LOGIN_REGION_FORM_DATA = 1 // "regionIP" and "uuid" in the object "data"
};

// Region answer: the value of "returnCode" (0 when it is missing or no
// 32-bit integer) and, for 0 only, the record; LOGIN_E_ERR_JSON_PARSE_FAILED
// for a null record or an answer that is no JSON object.
uint32_t JsonParseRegionInfoRes(const char *body, LOGIN_S_REGION_INFO *record, uint32_t form);

// Device-resource answer: 0 and the record, the service's error code
// ("error_code", base 200000000) with nothing filled, or
// LOGIN_E_ERR_JSON_PARSE_FAILED (null record, no JSON object, an
// "error_code" that is not a text).
uint32_t JsonParseDeviceResourceRes(const char *body, LOGIN_S_DEVICE_RESOURCE *record);
