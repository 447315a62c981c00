/* A counting semaphore in a small file that every process using it maps shared. */
#ifndef ORBN_SEMAPHORE_H
#define ORBN_SEMAPHORE_H

#include <pthread.h>

#include "OrbnTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct semaphore {
  pthread_mutex_t mutex; /* process-shared */
  pthread_cond_t cond;   /* process-shared */
  U32 count;
  int fd; /* descriptor number of the creator; informational */
} semaphore;

/* Creates the file (mode 0600) and a count of 1, or maps the existing one. The file must
 * be a regular file of the effective user, of exactly the semaphore's size. NULL on failure. */
semaphore *semaphore_create(char *path);
semaphore *semaphore_open(char *path);
/* 0 or a POSIX error number. */
int semaphore_post(semaphore *s);
int semaphore_wait(semaphore *s);
/* Unmaps; removes the file when name is given. */
int semaphore_close(semaphore *s, char *name);

#ifdef __cplusplus
}
#endif

#endif
