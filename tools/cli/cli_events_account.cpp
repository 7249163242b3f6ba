// cli_events_account.cpp - how the events of account self-service show.
#include "cli_event_format.h"

#include <zel_login/zel_login.h>

namespace zelcli
{

const FormatterTable &AccountFormatters()
{
    static const FormatterTable kTable = {};
    return kTable;
}

} // namespace zelcli
