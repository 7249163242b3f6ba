// cli_events_guest.cpp - how the events of guest and conference access show.
#include "cli_event_format.h"

#include <zel_login/zel_login.h>

namespace zelcli
{

const FormatterTable &GuestFormatters()
{
    static const FormatterTable kTable = {};
    return kTable;
}

} // namespace zelcli
