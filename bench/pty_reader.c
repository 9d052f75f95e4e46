/* The benchmark's reader on a pty: it reads the terminal's side (its
 * standard input) as fast as a terminal would, in 64 KiB reads, and does
 * nothing else with the bytes, so the figures time the writer and the pty,
 * never the benchmark's own bookkeeping.
 *
 *   querion_pty_reader BYTES SECONDS        until BYTES bytes have come
 *   querion_pty_reader --until TEXT SECONDS until TEXT has come
 *
 * It writes "ready" on standard output once it reads, and when the bytes
 * are in, the CLOCK_MONOTONIC time at which they were ("SECONDS.NANOS")
 * and how many it read; exit status 0. After SECONDS without them, or when
 * the other side closes first, it exits with status 1. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier): what glibc reads to declare memmem */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const char* until = NULL;
    long long wanted = 0;
    double seconds = 0;
    if (argc == 4 && strcmp(argv[1], "--until") == 0 && argv[2][0] != '\0') {
        until = argv[2];
        seconds = atof(argv[3]);
    } else if (argc == 3) {
        wanted = atoll(argv[1]);
        seconds = atof(argv[2]);
    } else {
        fprintf(stderr, "usage: %s BYTES SECONDS | --until TEXT SECONDS\n", argv[0]);
        return 2;
    }
    const size_t untilLength = until ? strlen(until) : 0;
    /* Room for the end of one read before the next, so a text cut in two
     * by the reads is still found. */
    static char buffer[65536 + 4096];
    size_t carried = 0;
    long long got = 0;
    const double deadline = now() + seconds;
    fputs("ready\n", stdout);
    fflush(stdout);
    for (;;) {
        if (!until && got >= wanted) break;
        const double left = deadline - now();
        if (left <= 0) return 1;
        struct pollfd entry = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&entry, 1, (int)(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 1;
        ssize_t n = read(STDIN_FILENO, buffer + carried, 65536);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return 1;
        got += n;
        if (until) {
            size_t length = carried + (size_t)n;
            if (memmem(buffer, length, until, untilLength) != NULL) break;
            carried = untilLength - 1 < length ? untilLength - 1 : length;
            memmove(buffer, buffer + length - carried, carried);
        }
    }
    const double done = now();
    printf("%.9f %lld\n", done, got);
    return fflush(stdout) == 0 ? 0 : 1;
}
