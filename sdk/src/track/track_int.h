// track_int.h - shared by the tracking and DNS library's own files only.
#pragma once

#include "track.h"

#include "commlib.h"

#include <cstdint>
#include <string>
#include <vector>

#define TRACK_MODULE "track"
#define TRACK_LOG(level, ...) DoLog(TRACK_MODULE, (level), 0, __func__, __FILE__, __LINE__, __VA_ARGS__)

namespace track
{

// "[2001:db8::1]" -> "2001:db8::1"; other texts unchanged.
std::string StripBrackets(const std::string &text);
// The canonical text of an IPv4 or IPv6 literal (a zone is kept), or ""
// when `text` (brackets allowed) is not one.
std::string CanonicalIp(const std::string &text);
// Lower case, blanks around removed.
std::string HostKey(const std::string &host);
// Splits on any of `separators`, trims blanks, drops empty pieces.
std::vector<std::string> SplitTrim(const std::string &text, const char *separators);

} // namespace track
