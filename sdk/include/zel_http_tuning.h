// zel_http_tuning.h - knobs of the transfer library for measurements (the
// benchmark compares them in one run); not for the module. Plain C++ types:
// no libcurl header.
#pragma once

#include <cstddef>

namespace zelhttp
{

// Easy handles kept for reuse (default 8; 0: a fresh handle per send).
void SetEasyPoolSize(size_t n);
// false: every transfer opens its own connection and closes it afterwards
// (default true: connections are shared and reused).
void SetConnectionReuse(bool reuse);

} // namespace zelhttp
