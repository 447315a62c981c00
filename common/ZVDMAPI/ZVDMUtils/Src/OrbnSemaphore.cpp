/*
 * Keeps a mutex, a condition variable and a counter in a file mapped shared, so that a change by
 * one process is seen by the others. Creating or opening yields the mapping that the other calls
 * work on; waiting takes one from the count and sleeps while it is zero, posting adds one. After
 * set-up the count changes only under the mutex.
 */
#include "OrbnSemaphore.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OrbnHostFile.h"
#include "zvos.h"

// With glibc on 64-bit x86 this is 40 bytes of mutex, 48 of condition variable and 4 each for
// count and fd. Existing files are matched against this size.
static_assert(sizeof(semaphore) == 96, "the semaphore file holds exactly one record");

namespace {

// The existing file is trusted only when it is ours and exactly one record long.
bool usable(int fd) {
  if (OrbnCheckOwnedFile(fd) != 0) return false;
  struct stat st;
  return zvos_fstat(fd, &st) == 0 && st.st_size == off_t(sizeof(semaphore));
}

semaphore *map_record(int fd) {
  void *p = mmap(nullptr, sizeof(semaphore), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<semaphore *>(p);
}

bool init_record(semaphore *s, int fd) {
  pthread_mutexattr_t ma;
  pthread_condattr_t ca;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  bool ok = pthread_mutex_init(&s->mutex, &ma) == 0 && pthread_cond_init(&s->cond, &ca) == 0;
  pthread_condattr_destroy(&ca);
  pthread_mutexattr_destroy(&ma);
  // Starting at 1 makes it work like a lock: the first wait takes the count to 0 and returns, the
  // next sleeps until a post.
  s->count = 1;
  s->fd = fd;
  return ok;
}

}  // namespace

extern "C" semaphore *semaphore_create(char *path) {
  // The progress texts carry no line end of their own; readers take them as they are.
  printf("semaphore_create In");
  if (!path) return nullptr;
  bool created = true;
  int fd = zvos_open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    printf("semaphore_create: semaphore created!");
  } else if (errno == EEXIST) {
    printf("semaphore_create: semaphore exists, getting semaphore!");
    created = false;
    fd = OrbnOpenOwnedFile(path, O_RDWR, 0);
  }
  if (fd < 0) {
    int e = errno;
    printf("semaphore_create: Unable to open semaphore: %s, %d\n", strerror(e), e);
    return nullptr;
  }
  semaphore *s = nullptr;
  // A new file is empty, so it must be grown before it is mapped: touching a mapped page wholly
  // past the end of its file raises SIGBUS.
  if (created ? (OrbnCheckOwnedFile(fd) == 0 && ftruncate(fd, sizeof(semaphore)) == 0)
              : usable(fd))
    s = map_record(fd);
  if (s && created && !init_record(s, fd)) {
    munmap(s, sizeof(semaphore));
    s = nullptr;
  }
  // The mapping stays valid without its descriptor.
  zvos_close(fd);
  printf("semaphore_create Out");
  return s;
}

extern "C" semaphore *semaphore_open(char *path) {
  if (!path) return nullptr;
  int fd = OrbnOpenOwnedFile(path, O_RDWR, 0);
  if (fd < 0) return nullptr;
  semaphore *s = usable(fd) ? map_record(fd) : nullptr;
  zvos_close(fd);
  return s;
}

extern "C" int semaphore_post(semaphore *s) {
  if (!s) return EINVAL;
  int rc = pthread_mutex_lock(&s->mutex);
  if (rc != 0) return rc;
  if (s->count == 0) {
    rc = pthread_cond_signal(&s->cond);
    if (rc != 0) {
      pthread_mutex_unlock(&s->mutex);
      return rc;
    }
  }
  ++s->count;
  return pthread_mutex_unlock(&s->mutex);
}

extern "C" int semaphore_wait(semaphore *s) {
  if (!s) return EINVAL;
  int rc = pthread_mutex_lock(&s->mutex);
  if (rc != 0) return rc;
  // Tested again after each wake-up, since a wait may end spuriously or another process may have
  // taken the count first. The mutex is released during the sleep and held again on return.
  while (s->count == 0) {
    rc = pthread_cond_wait(&s->cond, &s->mutex);
    if (rc != 0) {
      pthread_mutex_unlock(&s->mutex);
      return rc;
    }
  }
  --s->count;
  return pthread_mutex_unlock(&s->mutex);
}

extern "C" int semaphore_close(semaphore *s, char *name) {
  int rc = s ? munmap(s, sizeof(semaphore)) : -1;
  if (rc != 0) printf("semaphore_close: Unable to munmap the semaphore");
  if (!name) return rc;
  // From here the result is that of the unlink alone. Processes that still map the file keep their
  // mapping.
  int del = zvos_unlink(name);
  if (del != 0) printf("semaphore_close: Unable to unlink the semaphore file %s: %s\n", name,
                      strerror(errno));
  return del;
}
