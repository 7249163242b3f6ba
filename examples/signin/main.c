/*
 * signin - sign in with an account and password, show what arrived, sign
 * out. Usage: ZEL_SIGNIN_PASSWORD=... signin HOST PORT CA_FILE ACCOUNT
 * (the password comes from the environment, never from the command line).
 *
 * What it shows:
 * - events arrive on the module's notify thread; the main thread waits for
 *   them on a condition variable, with a time limit;
 * - the LOGIN_S_AUTH_RESULT handed to the callback is the module's memory
 *   and valid only during the callback: copy what you keep;
 * - the order in which the events of a sign-in and a sign-out arrive.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <zel_login/zel_login.h>

#define MAX_EVENTS 16
#define WAIT_SECONDS 30

/* What the callback hands to the main thread, under `lock`. */
static struct {
    pthread_mutex_t lock;
    pthread_cond_t changed;
    uint32_t order[MAX_EVENTS]; /* event ids in arrival order */
    size_t count;
    uint32_t signin_result;
    uint32_t logout_result;
    int signin_done;
    int logout_done;
    /* Copied out of LOGIN_S_AUTH_RESULT during the callback. */
    char user_id[128];
    char name[256];
    uint32_t sites;
} g_seen = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {0}, 0, 0, 0, 0, 0, "", "", 0};

static void copy_text(char *to, size_t size, const char *from)
{
    snprintf(to, size, "%s", from);
}

/* The notify thread: copy, signal, return quickly. Never call init or
 * uninit from here. */
static void on_event(uint32_t event, uint32_t result, uint32_t extra, void *body)
{
    (void)extra;
    pthread_mutex_lock(&g_seen.lock);
    if (g_seen.count < MAX_EVENTS) {
        g_seen.order[g_seen.count++] = event;
    }
    if (event == LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT) {
        const LOGIN_S_AUTH_RESULT *r = (const LOGIN_S_AUTH_RESULT *)body;
        g_seen.signin_result = result;
        if (result == 0 && r != NULL) {
            /* The record and its heap members are released after this
             * callback returns: keep copies, never the pointer. */
            copy_text(g_seen.user_id, sizeof(g_seen.user_id), r->userId);
            copy_text(g_seen.name, sizeof(g_seen.name), r->name);
            g_seen.sites = r->num_of_site;
        }
        g_seen.signin_done = 1;
    } else if (event == LOGIN_E_EVT_LOGOUT_RESULT) {
        g_seen.logout_result = result;
        g_seen.logout_done = 1;
    }
    pthread_cond_broadcast(&g_seen.changed);
    pthread_mutex_unlock(&g_seen.lock);
}

/* Waits until *flag is set or the time limit passes; 1 when it was set. */
static int wait_for(const int *flag)
{
    struct timespec until;
    int done;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += WAIT_SECONDS;
    pthread_mutex_lock(&g_seen.lock);
    while (!*flag) {
        if (pthread_cond_timedwait(&g_seen.changed, &g_seen.lock, &until) != 0) {
            break;
        }
    }
    done = *flag;
    pthread_mutex_unlock(&g_seen.lock);
    return done;
}

static int fail(const char *what, uint32_t code)
{
    fprintf(stderr, "signin: %s: %s (%s %u)\n", what, zel_login_result_text(code),
            zel_login_result_name(code), (unsigned)code);
    return 1;
}

static int sign_in(const char *host, uint32_t port, const char *account, const char *password)
{
    /* A large record: on the heap, and wiped since it holds the password. */
    LOGIN_S_AUTH_PARAM *p = calloc(1, sizeof(*p));
    uint32_t ret;
    if (p == NULL) {
        return fail("out of memory", LOGIN_E_ERR_MALLOC_FAILED);
    }
    p->auth_type = 0; /* account and password */
    p->port = port;
    copy_text(p->server_url, sizeof(p->server_url), host);
    copy_text(p->account, sizeof(p->account), account);
    copy_text(p->password, sizeof(p->password), password);
    copy_text(p->user_agent, sizeof(p->user_agent), "signin-example");
    copy_text(p->device_id, sizeof(p->device_id), "signin-example");
    ret = zel_login_authorize_and_get_userdata(p); /* copies the record */
    memset(p, 0, sizeof(*p));
    free(p);
    if (ret != 0) {
        return fail("the sign-in was not posted", ret);
    }
    if (!wait_for(&g_seen.signin_done)) {
        return fail("no sign-in result", LOGIN_E_ERR_TIMEOUT);
    }
    if (g_seen.signin_result != 0) {
        return fail("the sign-in failed", g_seen.signin_result);
    }
    printf("signed in as %s (%s), %u sites\n", g_seen.user_id, g_seen.name, (unsigned)g_seen.sites);
    return 0;
}

static int sign_out(void)
{
    uint32_t ret = zel_login_logout(1);
    if (ret != 0) {
        return fail("the logout was not posted", ret);
    }
    if (!wait_for(&g_seen.logout_done)) {
        return fail("no logout result", LOGIN_E_ERR_TIMEOUT);
    }
    if (g_seen.logout_result != 0) {
        return fail("the logout failed", g_seen.logout_result);
    }
    printf("signed out\n");
    return 0;
}

int main(int argc, char **argv)
{
    const char *password = getenv("ZEL_SIGNIN_PASSWORD");
    uint32_t ret;
    int status;
    size_t i;
    if (argc != 5 || password == NULL) {
        fprintf(stderr, "usage: ZEL_SIGNIN_PASSWORD=... signin HOST PORT CA_FILE ACCOUNT\n");
        return 2;
    }
    printf("%s\n", zel_login_version());
    ret = zel_login_init(argv[3], 1, "signin-example");
    if (ret != 0) {
        return fail("zel_login_init", ret);
    }
    ret = zel_login_register_process_notifiy(on_event);
    if (ret != 0) {
        zel_login_uninit();
        return fail("zel_login_register_process_notifiy", ret);
    }
    status = sign_in(argv[1], (uint32_t)strtoul(argv[2], NULL, 10), argv[4], password);
    if (status == 0) {
        status = sign_out();
    }
    /* Returns once the module has stopped: no callback runs after it. */
    zel_login_uninit();

    pthread_mutex_lock(&g_seen.lock);
    printf("events in order:\n");
    for (i = 0; i < g_seen.count; ++i) {
        printf("  %s\n", zel_login_event_name(g_seen.order[i]));
    }
    pthread_mutex_unlock(&g_seen.lock);
    return status;
}
