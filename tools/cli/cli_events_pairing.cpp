// cli_events_pairing.cpp - how the events of projection codes and controller
// pairing show.
#include "cli_event_format.h"

#include <zel_login/zel_login.h>

namespace zelcli
{

const FormatterTable &PairingFormatters()
{
    static const FormatterTable kTable = {};
    return kTable;
}

} // namespace zelcli
