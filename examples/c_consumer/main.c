/* The smallest application of the module: start it, register a callback,
 * make one request that needs no server, stop, and see the end event.
 * The callback runs on the module's notify thread: what it shares with
 * the main thread is guarded by a mutex. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <zel_login/zel_login.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static int g_got_end = 0; /* under g_lock */

static int got_end(void)
{
    int got;
    pthread_mutex_lock(&g_lock);
    got = g_got_end;
    pthread_mutex_unlock(&g_lock);
    return got;
}

static void on_event(uint32_t event, uint32_t result, uint32_t extra, void *body)
{
    (void)extra;
    (void)body;
    printf("event 0x%08X result %u\n", (unsigned)event, (unsigned)result);
    if (event == LOGIN_E_EVT_END) {
        pthread_mutex_lock(&g_lock);
        g_got_end = 1;
        pthread_mutex_unlock(&g_lock);
    }
}

int main(void)
{
    uint32_t ret = zel_login_init("", 1, "c-consumer");
    if (ret != 0) {
        fprintf(stderr, "zel_login_init failed: %u\n", (unsigned)ret);
        return 1;
    }
    ret = zel_login_register_process_notifiy(on_event);
    if (ret != 0) {
        fprintf(stderr, "register failed: %u\n", (unsigned)ret);
        return 1;
    }
    if (zel_login_is_need_takeover_error(LOGIN_E_ERR_TIMEOUT, 0) != 1) {
        fprintf(stderr, "unexpected takeover answer\n");
        return 1;
    }
    /* The end event is delivered before uninit returns. */
    ret = zel_login_uninit();
    if (ret != 0 || !got_end()) {
        fprintf(stderr, "uninit failed: %u, end event %d\n", (unsigned)ret, got_end());
        return 1;
    }
    printf("c_consumer: ok\n");
    return 0;
}
