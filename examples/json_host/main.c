/* A host that drives the module with JSON texts alone: start the service,
 * hand in the init command and a device-information request, print every
 * reply and notification that comes back, stop. */
#define _POSIX_C_SOURCE 199309L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <zel_login/service.h>
#include <zel_login/zel_login.h>

static void send_command(const char *command)
{
    char buffer[256];
    size_t length = strlen(command);
    memcpy(buffer, command, length + 1);
    /* The service copies the text and wipes the buffer it was given. */
    RecvMsgImport(buffer, (uint32_t)length);
}

/* Prints texts until `expected` arrived or about five seconds passed. */
static int collect(int expected)
{
    struct timespec pause = {0, 10 * 1000 * 1000};
    int got = 0;
    int rounds;
    for (rounds = 0; rounds < 500 && got < expected; rounds++) {
        char *text = NULL;
        while (SendMsgExport(&text)) {
            fputs(text, stdout);
            free(text); /* every text the service hands out is the host's */
            got++;
        }
        nanosleep(&pause, NULL);
    }
    return got;
}

int main(void)
{
    int got;
    if (ServiceStartup() != 0) {
        fprintf(stderr, "ServiceStartup failed\n");
        return 1;
    }
    send_command("{\"cmd\":13,\"sno\":1,\"param\":{\"device_id\":\"json-host\",\"cert_path\":\"\"}}");
    send_command("{\"cmd\":53,\"sno\":2}");
    /* two replies and the device-information notification */
    got = collect(3);
    ServiceShutDown();
    zel_login_uninit();
    if (got != 3) {
        fprintf(stderr, "json_host: %d of 3 texts arrived\n", got);
        return 1;
    }
    printf("json_host: ok\n");
    return 0;
}
