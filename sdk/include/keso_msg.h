/*
 * keso_msg.h - named message queues.
 *
 * Each queue owns one thread that delivers its messages one at a time, in
 * posting order, to the handler registered for it. A send copies the buffer
 * before it returns; the queue frees its copy after the handler returned.
 * A send that the queue cannot take returns an error: nothing is dropped
 * silently. Messages still queued when a queue is destroyed are discarded.
 */
#ifndef KESO_MSG_H
#define KESO_MSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KESO_MSG_NONE = 0,     /* no such queue */
    KESO_MSG_STARTING = 1, /* created, thread not yet running */
    KESO_MSG_RUNNING = 2,  /* the thread runs and delivers */
    KESO_MSG_STOPPING = 3  /* being destroyed */
};

/* Result codes of the queue service (0 is success). */
enum {
    KESO_MSG_OK = 0,
    KESO_MSG_ERR_PARAM = 0x7A000001,
    KESO_MSG_ERR_EXISTS = 0x7A000002,
    KESO_MSG_ERR_NOT_FOUND = 0x7A000003,
    KESO_MSG_ERR_FULL = 0x7A000004,
    KESO_MSG_ERR_NO_MEMORY = 0x7A000005,
    KESO_MSG_ERR_THREAD = 0x7A000006,
    KESO_MSG_ERR_STOPPING = 0x7A000007,
    KESO_MSG_ERR_TOO_LARGE = 0x7A000008, /* length over KESO_MSG_MAX_LENGTH */
    KESO_MSG_ERR_TIMEOUT = 0x7A000009,   /* a wait ran out of time */
    KESO_MSG_ERR_OWN_THREAD = 0x7A00000A /* a queue's thread cannot wait for itself */
};

/* Every message of the service starts with a header of this many bytes
 * (tags, lengths and parameters) followed by its payload record. */
#define KESO_MSG_HEADER_SIZE 60u

/* A delivered message: valid only during the handler call. The copy is
 * placed so that the payload after the header (data + KESO_MSG_HEADER_SIZE)
 * is 16-byte aligned: the handler may read the record there in place. */
typedef struct {
    uint32_t seq_id; /* the sequence id given to the send */
    uint32_t length; /* bytes in data */
    void *data;      /* the bytes as sent; the handler may overwrite them */
} KESO_MSG_S;

typedef void (*KESO_MSG_HANDLER)(const KESO_MSG_S *message);

/* Most bytes a queue holds undelivered; a send beyond it fails with FULL. */
#define KESO_MSG_MAX_PENDING_BYTES (256u * 1024u * 1024u)
/* Largest single message. */
#define KESO_MSG_MAX_LENGTH (1024u * 1024u)

/* Creates the named queue (name up to 63 characters) and starts its thread,
 * named after the queue; returns once the thread runs, so GetStatus gives
 * RUNNING right after. EXISTS when the name is taken (also while a queue of
 * that name is being destroyed). `memory` and `max_msgs` are the caller's
 * sizing hints: they must be non-zero and are otherwise not limits (see
 * KESO_MSG_MAX_PENDING_BYTES). */
uint32_t KESO_MSG_Init(const char *name, uint32_t memory, uint32_t max_msgs);
/* Sets the handler of module `mid` (only 0 is known; others are PARAM).
 * Messages sent before a handler is registered wait for it. Registering again
 * replaces the handler from the next batch of messages on. */
uint32_t KESO_MSG_RegisterMIDByName(const char *name, uint32_t mid, KESO_MSG_HANDLER handler);
/* KESO_MSG_NONE for an unknown name. */
uint32_t KESO_MSG_GetStatus(const char *name);
/* Stops the queue's thread (after the message being delivered, if any) and
 * frees the queue; queued messages are wiped and discarded. From the queue's
 * own thread (a handler destroying its queue) the thread is detached and
 * ends when the handler returns. NOT_FOUND for an unknown name, STOPPING
 * while another destroy of it runs. Sends racing a destroy get an error. */
uint32_t KESO_MSG_DestroyByName(const char *name);
/* Waits, at most `timeout_ms`, until the queue's thread runs. OK at once for
 * a queue that KESO_MSG_Init returned (Init returns once it runs); NOT_FOUND,
 * STOPPING, TIMEOUT. Woken by the thread's start, never polled. */
uint32_t KESO_MSG_WaitRunning(const char *name, uint32_t timeout_ms);
/* Waits, at most `timeout_ms`, until every message the queue had accepted
 * when the call began has been handed to its handler and the handler
 * returned (or the message was discarded by a destroy). OK, NOT_FOUND,
 * TIMEOUT, or OWN_THREAD from the queue's own thread. Messages sent during
 * the wait are not waited for. */
uint32_t KESO_MSG_WaitDelivered(const char *name, uint32_t timeout_ms);
/* 1 when the caller runs on the delivering thread of queue `name` (inside
 * its handler), else 0. */
uint32_t KESO_MSG_IsQueueThread(const char *name);
/* Next value of a process-wide atomic counter (wraps), for logs. */
uint32_t KESO_MSG_GenSeqId(void);
/* Copies `length` bytes of `buffer` (not null; 0 bytes allowed) into the
 * queue `receiver` before it returns. `sender`, `sender_mid` and `priority`
 * are informational; `receiver_mid` must be 0. Errors: PARAM, TOO_LARGE,
 * NO_MEMORY, NOT_FOUND, STOPPING, FULL; nothing is queued then. */
uint32_t KESO_MSG_AsynSend(const void *buffer, uint32_t length, const char *sender, uint32_t sender_mid,
                           const char *receiver, uint32_t receiver_mid, uint32_t priority, uint32_t seq_id);

/* One piece of a message sent in parts; a null `data` stands for `length`
 * zero bytes. */
typedef struct {
    const void *data;
    uint32_t length;
} KESO_MSG_PART_S;

/* As KESO_MSG_AsynSend, for a message made of `count` consecutive parts
 * (at most 8): the queue copies each part straight into its own copy, so a
 * sender that has a header and a body apart needs no block of its own. */
uint32_t KESO_MSG_AsynSendParts(const KESO_MSG_PART_S *parts, uint32_t count, const char *sender,
                                uint32_t sender_mid, const char *receiver, uint32_t receiver_mid,
                                uint32_t priority, uint32_t seq_id);

#ifdef __cplusplus
}
#endif

#endif /* KESO_MSG_H */
