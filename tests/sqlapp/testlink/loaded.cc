// A library whose loading leaves a mark: its constructor makes the file that
// QX_TEST_LOADED names. The tests ask SQL statements to load it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_mark() {
    const char* path = getenv("QX_TEST_LOADED");
    if (!path) return;
    const int fd = open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}
